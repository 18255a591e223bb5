// The stereotype applications of an XMI export, written after the model as EA writes them:
// one element per applied stereotype, <Profile:Stereotype base_Class="id" Tag="value"/>,
// carrying the tagged values that the stereotype's profile defines. A tagged value that no
// applied stereotype defines becomes an application of its own: of the installed profile
// stereotype that defines a tagged value of that name, else of EA's "thecustomprofile".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Technologies.h"
#include "XmiSource.h"
#include "XmlOutput.h"

namespace modelhost::xmi {

struct ProfileNamespace {
    std::string prefix;
    std::string uri;
};

struct AppliedStereotype {
    std::string name;
    std::string profile;  // empty when the model names none
};

// The stereotypes of a t_xref "Stereotypes" description
// ("@STEREO;Name=A;FQName=P::A;@ENDSTEREO;..."), in their order.
std::vector<AppliedStereotype> ParseAppliedStereotypes(std::string_view description);
// The stereotypes of an owner from its t_xref rows; the Stereotype column when they list none.
std::vector<AppliedStereotype> StereotypesOf(const RowList& xrefs,
                                             std::string_view stereotypeColumn);

// The value a tagged value gives its application: its notes for a "<memo>" value.
std::string ApplicationValue(const Row& tag);

inline constexpr const char* kCustomProfile = "thecustomprofile";

class StereotypeApplications {
  public:
    explicit StereotypeApplications(const Technologies& technologies)
        : technologies_(technologies) {}

    // Writes the applications of one model element. `looseTags`: tagged values that no
    // applied stereotype defines get applications of their own (EA does so for elements
    // and packages, not for attributes and connectors).
    void Write(XmlOutput& out, std::string_view metaclass, std::string_view id,
               const std::vector<AppliedStereotype>& stereotypes, const RowList& tags,
               bool looseTags);

    // The XML prefix of a profile's applications.
    std::string Prefix(std::string_view profile) const;
    // The profiles section: EA's custom profile for what this export applied without a
    // profile, then each installed profile it applied, as installed.
    void WriteProfiles(XmlOutput& out) const;
    // The namespaces of the profiles applied so far: EA's custom profile, the installed
    // profiles in their order, then those the model names without their being installed.
    std::vector<ProfileNamespace> Namespaces() const;

  private:
    struct CustomStereotype {
        std::string name;
        std::string metaclass;
        bool tagged;  // stands for a tagged value, which it carries as its attribute
    };
    void UseCustom(std::string_view name, std::string_view metaclass, bool tagged);
    void UseProfile(const UmlProfile* profile);

    const Technologies& technologies_;
    std::vector<CustomStereotype> custom_;
    std::vector<const UmlProfile*> usedProfiles_;
    std::vector<std::string> uninstalled_;  // prefixes of named profiles not installed
};

}  // namespace modelhost::xmi
