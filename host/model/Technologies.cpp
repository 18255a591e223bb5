/*
 * Reads technology XML files into UmlProfile records. Load gathers a folder's *.xml files in
 * sorted order and feeds each text to Add. Add recodes Windows-1252 input to UTF-8, parses it with
 * pugixml, finds every Profile element at any depth and reads its name, prefix, version,
 * stereotypes and tag names. Each profile also keeps its own XML, with the uml and xmi namespaces
 * added. Profile and FindTag search profiles_ in the order the profiles were added.
 */
#include "Technologies.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace modelhost {

namespace {

std::string_view LocalName(std::string_view name) {
    // Drops any namespace prefix: "uml:Profile" gives "Profile", and a name without a colon is
    // kept whole.
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// "UML Profile for MIM Version:1.1.1" gives "1.1.1".
std::string VersionOf(const pugi::xml_node& profile) {
    for (const auto& comment : profile.children("ownedComment")) {
        const std::string body = comment.child_value("body");
        // rfind takes the last "Version:" in a body; the 8 skipped characters are that word and
        // its colon.
        const auto at = body.rfind("Version:");
        if (at != std::string::npos) {
            std::string version = body.substr(at + 8);
            // Trailing blanks and line ends are cut; when only blanks follow, find_last_not_of
            // gives npos, npos + 1 is 0, and the version ends up empty.
            version.erase(version.find_last_not_of(" \t\r\n") + 1);
            return version;
        }
    }
    return {};
}

UmlProfile ReadProfile(pugi::xml_node node) {
    UmlProfile profile;
    profile.name = node.attribute("name").value();
    profile.prefix = node.attribute("nsPrefix").value();
    if (profile.prefix.empty()) profile.prefix = profile.name;
    profile.version = VersionOf(node);
    for (const auto& element : node.children("packagedElement")) {
        if (std::string_view(element.attribute("xmi:type").value()) != "uml:Stereotype") continue;
        ProfileStereotype stereotype{element.attribute("name").value(), {}};
        for (const auto& attribute : element.children("ownedAttribute")) {
            const std::string name = attribute.attribute("name").value();
            // rfind from position 0 tests for a prefix, so attributes such as base_Class are not
            // counted as tags.
            if (name.rfind("base_", 0) != 0) stereotype.tags.push_back(name);
        }
        profile.stereotypes.push_back(std::move(stereotype));
    }
    // The profile is written out on its own, so it carries the namespaces it uses.
    if (!node.attribute("xmlns:uml"))
        node.append_attribute("xmlns:uml") = "http://schema.omg.org/spec/UML/2.1/";
    if (!node.attribute("xmlns:xmi"))
        node.append_attribute("xmlns:xmi") = "http://schema.omg.org/spec/XMI/2.1";
    std::ostringstream text;
    // Printing the node alone with tab indentation gives the profile's text; the loop below drops
    // the trailing newlines that print leaves.
    node.print(text, "\t", pugi::format_indent, pugi::encoding_utf8);
    profile.xml = text.str();
    while (!profile.xml.empty() && profile.xml.back() == '\n') profile.xml.pop_back();
    return profile;
}

// EA writes its files in the ANSI code page and says so; the rest is left to pugixml.
bool DeclaresWindows1252(std::string_view text) {
    // Only the first 200 characters are looked at, lowercased; if no "?>" occurs there, end is
    // npos and the whole head is searched.
    const std::string head = zelvanto::platform::AsciiLowerCase(text.substr(0, 200));
    const auto end = head.find("?>");
    const std::string_view declaration = std::string_view(head).substr(0, end);
    return declaration.find("windows-1252") != std::string_view::npos ||
           declaration.find("cp1252") != std::string_view::npos;
}

void CollectProfiles(pugi::xml_node node, std::vector<pugi::xml_node>& found) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text, comments and other non-element nodes are skipped; a Profile's own children are not
        // searched, so a profile nested inside a profile is not collected.
        if (child.type() != pugi::node_element) continue;
        if (LocalName(child.name()) == "Profile")
            found.push_back(child);
        else
            CollectProfiles(child, found);
    }
}

}  // namespace

const ProfileStereotype* UmlProfile::Stereotype(std::string_view name) const {
    for (const ProfileStereotype& stereotype : stereotypes)
        if (stereotype.name == name) return &stereotype;
    return nullptr;
}

std::filesystem::path Technologies::DefaultFolder() {
    const std::string data = zelvanto::platform::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    // No data folder means no default, and Load on an empty path returns no profiles.
    if (data.empty()) return {};
    return std::filesystem::path(data) / "model-host" / "technologies";
}

Technologies Technologies::Load(const std::filesystem::path& folder) {
    Technologies technologies;
    std::error_code ec;
    // Errors go to ec instead of throwing, so a missing or unreadable folder just gives no
    // technologies.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return technologies;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".xml")
            files.push_back(entry.path());
    // Sorting makes the kept profile of two with the same name the one from the file whose name
    // sorts first.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        technologies.Add(text.str());
    }
    return technologies;
}

void Technologies::Add(const std::string& xmlText) {
    const std::string utf8 =
        DeclaresWindows1252(xmlText) ? zelvanto::platform::Windows1252ToUtf8(xmlText) : xmlText;
    pugi::xml_document document;
    // Text that pugixml cannot parse is dropped without an error.
    if (!document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return;
    std::vector<pugi::xml_node> nodes;
    CollectProfiles(document, nodes);
    for (const auto& node : nodes) {
        UmlProfile profile = ReadProfile(node);
        // Unnamed profiles are skipped, and a name already present keeps its earlier profile.
        if (!profile.name.empty() && !Profile(profile.name))
            profiles_.push_back(std::move(profile));
    }
}

const UmlProfile* Technologies::Profile(std::string_view name) const {
    for (const UmlProfile& profile : profiles_)
        if (profile.name == name) return &profile;
    return nullptr;
}

Technologies::TagOwner Technologies::FindTag(std::string_view tag) const {
    // Profiles are searched in load order and stereotypes in file order, so the first definition
    // wins; an unknown tag gives both pointers null.
    for (const UmlProfile& profile : profiles_)
        for (const ProfileStereotype& stereotype : profile.stereotypes)
            if (std::find(stereotype.tags.begin(), stereotype.tags.end(), tag) !=
                stereotype.tags.end())
                return {&profile, &stereotype};
    return {};
}

}  // namespace modelhost
