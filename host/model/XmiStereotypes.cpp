/*
 * Turns model elements' stereotypes and tagged values into XMI stereotype applications and
 * collects the profiles those applications need. ParseAppliedStereotypes and StereotypesOf read
 * the stereotype groups stored in an element's "Stereotypes" xref descriptions. Write emits one
 * element per stereotype, plus one per tag no stereotype claimed, and records in custom_,
 * usedProfiles_ and uninstalled_ which profiles it referred to. WriteProfiles and Namespaces read
 * only that record, so they cover just the Write calls made before them.
 */
#include "XmiStereotypes.h"

#include <algorithm>
#include <set>

#include "XmiRules.h"

namespace modelhost::xmi {

namespace {

constexpr std::string_view kProfilesUri = "http://www.sparxsystems.com/profiles/";

// The value of "Key=" among a group's ";"-separated fields.
std::string GroupField(std::string_view group, std::string_view key) {
    while (!group.empty()) {
        const std::size_t semi = std::min(group.find(';'), group.size());
        const std::string_view field = group.substr(0, semi);
        if (field.size() > key.size() && field.substr(0, key.size()) == key &&
            field[key.size()] == '=')
            return std::string(field.substr(key.size() + 1));
        // min keeps remove_prefix in range when the last field has no trailing ';'.
        group.remove_prefix(std::min(semi + 1, group.size()));
    }
    return {};
}

// An empty version falls back to "1.0", so prefix "X" with no version gives the profiles URI
// followed by "X/1.0".
std::string Uri(std::string_view prefix, std::string_view version) {
    return std::string(kProfilesUri) + std::string(prefix) + "/" +
           std::string(version.empty() ? "1.0" : version);
}

}  // namespace

// Each group runs from "@STEREO;" to the next "@ENDSTEREO;", or to the end of the text when that
// marker is missing. The profile is the FQName part before the first "::"; an FQName without "::"
// leaves it empty, which Write treats as a stereotype outside any profile. Groups with no Name are
// dropped.
std::vector<AppliedStereotype> ParseAppliedStereotypes(std::string_view description) {
    static constexpr std::string_view kStart = "@STEREO;", kEnd = "@ENDSTEREO;";
    std::vector<AppliedStereotype> stereotypes;
    std::size_t pos = 0;
    while ((pos = description.find(kStart, pos)) != std::string_view::npos) {
        pos += kStart.size();
        const std::size_t end = std::min(description.find(kEnd, pos), description.size());
        const std::string_view group = description.substr(pos, end - pos);
        AppliedStereotype stereotype{GroupField(group, "Name"), {}};
        const std::string full = GroupField(group, "FQName");
        const auto colons = full.find("::");
        if (colons != std::string::npos) stereotype.profile = full.substr(0, colons);
        if (!stereotype.name.empty()) stereotypes.push_back(std::move(stereotype));
        // The search resumes at the end marker, so groups are read in order and never overlap.
        pos = end;
    }
    return stereotypes;
}

// Groups from every "Stereotypes" xref are concatenated in row order. The plain Stereotype column
// is used, as a profile-less stereotype, only when no xref yields one.
std::vector<AppliedStereotype> StereotypesOf(const RowList& xrefs,
                                             std::string_view stereotypeColumn) {
    std::vector<AppliedStereotype> stereotypes;
    for (const Row& xref : xrefs) {
        if (xref[xrf::Name] != "Stereotypes") continue;
        auto more = ParseAppliedStereotypes(xref[xrf::Description]);
        stereotypes.insert(stereotypes.end(), more.begin(), more.end());
    }
    if (stereotypes.empty() && !stereotypeColumn.empty())
        stereotypes.push_back({std::string(stereotypeColumn), {}});
    return stereotypes;
}

std::string ApplicationValue(const Row& tag) {
    // A value of "<memo>" marks text held in Notes, which is returned instead.
    if (tag[tag::Value] == "<memo>") return tag.Text(tag::Notes);
    return tag.Text(tag::Value);
}

// An installed profile's own prefix wins; otherwise the profile name passed through XmlName serves
// as prefix.
std::string StereotypeApplications::Prefix(std::string_view profile) const {
    if (const UmlProfile* installed = technologies_.Profile(profile)) return installed->prefix;
    return XmlName(profile);
}

// Entries are deduplicated by name alone, so the first use fixes metaclass and tagged. A name
// first applied untagged to a Class stays untagged and Class-based even when later used as a loose
// tag.
void StereotypeApplications::UseCustom(std::string_view name, std::string_view metaclass,
                                       bool tagged) {
    for (const CustomStereotype& known : custom_)
        if (known.name == name) return;
    custom_.push_back({std::string(name), std::string(metaclass), tagged});
}

// Null is ignored, and profiles are compared by address, so each is recorded once.
void StereotypeApplications::UseProfile(const UmlProfile* profile) {
    if (profile &&
        std::find(usedProfiles_.begin(), usedProfiles_.end(), profile) == usedProfiles_.end())
        usedProfiles_.push_back(profile);
}

// Each tag row is claimed at most once: each tag name a stereotype's definition lists takes the
// first unclaimed row with that Property, and an empty value is claimed but not written. With
// looseTags, unclaimed non-empty rows are written first, each as its own element. Each stereotype
// application then follows with its claimed values, and every element carries base_<metaclass> set
// to id.
void StereotypeApplications::Write(XmlOutput& out, std::string_view metaclass, std::string_view id,
                                   const std::vector<AppliedStereotype>& stereotypes,
                                   const RowList& tags, bool looseTags) {
    const std::string base = "base_" + std::string(metaclass);
    std::vector<bool> claimed(tags.size(), false);
    struct Application {
        std::string element;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Application> applied;
    for (const AppliedStereotype& stereotype : stereotypes) {
        Application application;
        const UmlProfile* profile =
            stereotype.profile.empty() ? nullptr : technologies_.Profile(stereotype.profile);
        if (stereotype.profile.empty()) {
            application.element = std::string(kCustomProfile) + ":" + XmlName(stereotype.name);
            UseCustom(stereotype.name, metaclass, false);
        } else {
            application.element = Prefix(stereotype.profile) + ":" + XmlName(stereotype.name);
            // A profile that is named but not installed still gives the element a prefix. That
            // prefix is remembered once so Namespaces can declare it.
            if (profile) {
                UseProfile(profile);
            } else if (const std::string prefix = Prefix(stereotype.profile);
                       std::find(uninstalled_.begin(), uninstalled_.end(), prefix) ==
                       uninstalled_.end()) {
                uninstalled_.push_back(prefix);
            }
        }
        const ProfileStereotype* definition =
            profile ? profile->Stereotype(stereotype.name) : nullptr;
        // Only an installed profile's definition can claim tags; any other stereotype gets an
        // element with no tag values.
        if (definition) {
            for (const std::string& name : definition->tags) {
                for (std::size_t i = 0; i < tags.size(); ++i) {
                    if (claimed[i] || tags[i][tag::Property] != name) continue;
                    claimed[i] = true;
                    std::string value = ApplicationValue(tags[i]);
                    if (!value.empty()) application.values.emplace_back(XmlName(name), value);
                    break;
                }
            }
        }
        applied.push_back(std::move(application));
    }
    if (looseTags) {
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (claimed[i]) continue;
            std::string value = ApplicationValue(tags[i]);
            if (value.empty()) continue;
            const std::string& name = tags[i].Text(tag::Property);
            // A tag that an installed profile's stereotype defines is written under that
            // stereotype's element. Any other tag becomes a custom stereotype of its own name,
            // marked tagged so WriteProfiles gives it a String attribute.
            const auto owner = technologies_.FindTag(name);
            std::string element;
            if (owner.profile) {
                element = owner.profile->prefix + ":" + XmlName(owner.stereotype->name);
                UseProfile(owner.profile);
            } else {
                element = std::string(kCustomProfile) + ":" + XmlName(name);
                UseCustom(name, metaclass, true);
            }
            out.Open(element).Attr(base, id).Attr(XmlName(name), value);
            out.Close();
        }
    }
    for (const Application& application : applied) {
        out.Open(application.element).Attr(base, id);
        for (const auto& [name, value] : application.values) out.Attr(name, value);
        out.Close();
    }
}

// The custom profile is written only when some custom stereotype was used. Ids are built from
// names: stereotype "Foo" on metaclass "Class" gives attribute id "Foo-base_Class", extension id
// "Class_Foo", and memberEnd "extension_Foo Foo-base_Class".
void StereotypeApplications::WriteProfiles(XmlOutput& out) const {
    if (!custom_.empty()) {
        out.Open("uml:Profile")
            .Attr("xmlns:uml", "http://schema.omg.org/spec/UML/2.1/")
            .Attr("xmlns:xmi", "http://schema.omg.org/spec/XMI/2.1")
            .Attr("xmi:version", "2.1")
            .Attr("xmi:id", kCustomProfile)
            .Attr("nsPrefix", kCustomProfile)
            .Attr("name", kCustomProfile)
            .Attr("metamodelReference", "mmref01");
        out.Open("ownedComment")
            .Attr("xmi:type", "uml:Comment")
            .Attr("xmi:id", "comment01")
            .Attr("annotatedElement", kCustomProfile);
        out.Element("body", " Version:1.0");
        out.Close();
        out.Open("packageImport").Attr("xmi:id", "mmref01");
        out.Open("importedPackage").Attr("href", "http://schema.omg.org/spec/UML/2.1/");
        out.Close();
        out.Close();
        for (const CustomStereotype& stereotype : custom_) {
            const std::string name = XmlName(stereotype.name);
            const std::string baseId = name + "-base_" + stereotype.metaclass;
            const std::string extension = stereotype.metaclass + "_" + name;
            out.Open("packagedElement")
                .Attr("xmi:type", "uml:Stereotype")
                .Attr("xmi:id", name)
                .Attr("name", name);
            out.Open("ownedAttribute")
                .Attr("xmi:type", "uml:Property")
                .Attr("xmi:id", baseId)
                .Attr("name", "base_" + stereotype.metaclass)
                .Attr("association", extension);
            out.Open("type").Attr("href",
                                  "http://schema.omg.org/spec/UML/2.1/" + stereotype.metaclass);
            out.Close();
            out.Close();
            // A tagged stereotype also gets a String attribute named after itself, matching the
            // attribute Write puts on its loose-tag element.
            if (stereotype.tagged) {
                out.Open("ownedAttribute")
                    .Attr("xmi:type", "uml:Property")
                    .Attr("xmi:id", name + "-" + name)
                    .Attr("name", name);
                out.Open("type").Attr("href", "http://schema.omg.org/spec/UML/2.1/String");
                out.Close();
                out.Close();
            }
            out.Close();
            const std::string ends = "extension_" + name + " " + baseId;
            out.Open("packagedElement")
                .Attr("xmi:type", "uml:Extension")
                .Attr("xmi:id", extension)
                .Attr("name", "A_" + extension)
                .Attr("memberEnd", ends);
            out.Open("ownedEnd")
                .Attr("xmi:type", "uml:ExtensionEnd")
                .Attr("xmi:id", "extension_" + name)
                .Attr("name", "extension_" + name)
                .Attr("type", name)
                .Attr("isComposite", "true")
                .Attr("lower", "0")
                .Attr("upper", "1")
                .Attr("memberEnd", ends);
            out.Close();
            out.Close();
        }
        out.Close();
    }
    // Used installed profiles are copied as their stored XML, in the order technologies_ lists
    // them rather than the order of use.
    for (const UmlProfile& profile : technologies_.Profiles())
        if (std::find(usedProfiles_.begin(), usedProfiles_.end(), &profile) != usedProfiles_.end())
            out.Fragment(profile.xml);
}

// Namespaces come in a fixed order: first the custom profile, then used installed profiles with
// their version (empty meaning "1.0"), then the prefixes of profiles that were named but not
// installed, each with "1.0".
std::vector<ProfileNamespace> StereotypeApplications::Namespaces() const {
    std::vector<ProfileNamespace> namespaces;
    if (!custom_.empty()) namespaces.push_back({kCustomProfile, Uri(kCustomProfile, "1.0")});
    for (const UmlProfile& profile : technologies_.Profiles())
        if (std::find(usedProfiles_.begin(), usedProfiles_.end(), &profile) != usedProfiles_.end())
            namespaces.push_back({profile.prefix, Uri(profile.prefix, profile.version)});
    for (const std::string& prefix : uninstalled_)
        namespaces.push_back({prefix, Uri(prefix, "1.0")});
    return namespaces;
}

}  // namespace modelhost::xmi
