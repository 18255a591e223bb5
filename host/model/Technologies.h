// The UML profiles installed in the host, as EA has its MDG technologies: each profile's
// stereotypes with the tagged values they define. The XMI export needs them to tell which
// tagged values a stereotype application carries, and writes the profiles it used.
//
// A technology file is XML holding one or more uml:Profile elements in the form EA writes
// them in an export's profiles section. The files of a folder are read in name order; a
// profile whose name came before is left out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace modelhost {

struct ProfileStereotype {
    std::string name;
    std::vector<std::string> tags;  // the stereotype's own tagged values, in its order
};

struct UmlProfile {
    std::string name;     // as a stereotype's full name gives it: "MIM" in "MIM::Objecttype"
    std::string prefix;   // the XML name prefix of its stereotype applications
    std::string version;  // from the profile's comment "... Version:1.1.1"
    std::vector<ProfileStereotype> stereotypes;
    std::string xml;  // the uml:Profile element itself

    const ProfileStereotype* Stereotype(std::string_view name) const;
};

class Technologies {
  public:
    Technologies() = default;
    // Every *.xml file of the folder; a folder that is not there holds none. A file that is
    // no XML is skipped: a broken technology must not stop an export.
    static Technologies Load(const std::filesystem::path& folder);
    // The folder the host reads when nothing else is asked for:
    // $XDG_DATA_HOME/model-host/technologies (~/.local/share when unset); empty when the user
    // has no home folder.
    static std::filesystem::path DefaultFolder();

    void Add(const std::string& xmlText);
    const std::vector<UmlProfile>& Profiles() const { return profiles_; }
    const UmlProfile* Profile(std::string_view name) const;

    struct TagOwner {
        const UmlProfile* profile = nullptr;
        const ProfileStereotype* stereotype = nullptr;
    };
    // The first stereotype of any profile that defines a tagged value of that name.
    TagOwner FindTag(std::string_view tag) const;

  private:
    std::vector<UmlProfile> profiles_;
};

}  // namespace modelhost
