/*
 * Reads two XMI files into keyed maps and lists how they differ, so that the order of siblings
 * never matters. Load parses a file and first converts it to UTF-8 when its opening bytes declare
 * windows-1252. ReadXmi walks the children of uml:Model: it sends packagedElement subtrees through
 * CollectUml and keys every other child as a stereotype application. It then flattens each
 * extension entry with Flatten. CompareXmi goes over both XmiContent values, using CompareKeys for
 * keys found on one side only and CompareAttributes for values that differ. InstallTechnologiesOf
 * works apart from the rest: it copies an export's profiles into an installed.xml file.
 */
#include "XmiComparison.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/Text.h"

namespace modelhost::testing {

namespace {

using Attributes = std::map<std::string, std::string>;

// Later assignments overwrite earlier ones, so the map holds one value per attribute name.
Attributes AttributesOf(const pugi::xml_node& node) {
    Attributes attributes;
    for (const auto& attribute : node.attributes())
        attributes[attribute.name()] = attribute.value();
    return attributes;
}

// Records each element that has an xmi:id under that id, with the id of its nearest identified
// ancestor as owner (empty at the top). Children that carry xmi:idref become "childName=id"
// references. An element without an id is not recorded, but its descendants still are. A repeated
// id replaces the earlier entry.
void CollectUml(const pugi::xml_node& node, const std::string& owner, XmiContent& content) {
    const std::string id = node.attribute("xmi:id").value();
    if (!id.empty()) {
        XmiNode entry{node.name(), AttributesOf(node), owner, {}};
        for (const auto& child : node.children())
            if (const auto ref = child.attribute("xmi:idref"))
                entry.references.push_back(std::string(child.name()) + "=" + ref.value());
        // Sorting makes the comparison blind to child order: memberEnd children naming B then A
        // both give ["memberEnd=A", "memberEnd=B"].
        std::sort(entry.references.begin(), entry.references.end());
        content.uml[id] = std::move(entry);
    }
    // Unidentified nodes pass their own owner down, so ownership skips over them to the nearest
    // identified ancestor.
    for (const auto& child : node.children())
        if (child.type() == pugi::node_element) CollectUml(child, id.empty() ? owner : id, content);
}

// Every attribute below an extension entry, keyed by its path; a child is named by the id
// it has or names, else by its place among its namesakes.
void Flatten(const pugi::xml_node& node, const std::string& path, Attributes& out,
             std::size_t& tags) {
    for (const auto& attribute : node.attributes())
        out[path + "@" + attribute.name()] = attribute.value();
    // Counts per element name, so unnamed siblings get positions: the first unnamed "tag" is [0],
    // the second [1].
    std::map<std::string, int> seen;
    for (const auto& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        // One counter is shared across every entry of both extension sections, so it ends as a
        // total for the file.
        if (std::string_view(child.name()) == "tag") ++tags;
        std::string key = child.attribute("xmi:idref").value();
        if (key.empty()) key = child.attribute("xmi:id").value();
        // Example: a "properties" child with neither id is keyed "properties[0]/", and its ea_type
        // attribute becomes "properties[0]/@ea_type".
        if (key.empty()) key = std::to_string(seen[child.name()]++);
        const std::string childPath = path + child.name() + "[" + key + "]/";
        // The empty marker records that the child exists, so a child with no attributes still
        // shows up as missing or extra.
        out[childPath] = "";
        Flatten(child, childPath, out, tags);
    }
}

// Reports only keys present on one side; the values of shared keys are left to the callers.
template <class Map>
void CompareKeys(const char* part, const Map& expected, const Map& actual,
                 std::vector<std::string>& differences) {
    for (const auto& [key, value] : expected)
        if (!actual.count(key)) differences.push_back(std::string(part) + " " + key + ": missing");
    for (const auto& [key, value] : actual)
        if (!expected.count(key))
            differences.push_back(std::string(part) + " " + key + ": not in EA's export");
}

// Takes the union of names so that attributes missing on either side are caught.
void CompareAttributes(const std::string& what, const Attributes& expected,
                       const Attributes& actual, std::vector<std::string>& differences) {
    std::set<std::string> names;
    for (const auto& [name, value] : expected) names.insert(name);
    for (const auto& [name, value] : actual) names.insert(name);
    for (const std::string& name : names) {
        const auto e = expected.find(name);
        const auto a = actual.find(name);
        // A missing attribute renders as (none) and an empty one as "", so these two cases count
        // as different.
        const std::string want = e == expected.end() ? "(none)" : "\"" + e->second + "\"";
        const std::string got = a == actual.end() ? "(none)" : "\"" + a->second + "\"";
        if (want != got)
            differences.push_back(what + " " + name + ": EA " + want + ", ours " + got);
    }
}

// Joins the items with single spaces.
std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    return joined;
}

// The file parsed in the encoding it declares (EA writes windows-1252).
void Load(const std::filesystem::path& file, pugi::xml_document& document) {
    // Binary mode keeps the bytes unchanged until the encoding is known.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // Searches only the first 100 bytes, lower-cased, where the XML declaration stands; the match
    // ignores case.
    const std::string head = zelvanto::platform::AsciiLowerCase(text.substr(0, 100));
    if (head.find("windows-1252") != std::string::npos)
        text = zelvanto::platform::Windows1252ToUtf8(text);
    // The buffer is declared UTF-8 because any windows-1252 text has already been converted.
    const auto parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw std::runtime_error(file.string() + " is no XML: " + parsed.description());
}

}  // namespace

// Copies each uml:Profile under xmi:Extension/profiles into a new "profiles" root, except the one
// whose nsPrefix is "thecustomprofile". It creates the folder if needed. If the export has no such
// section, the chain of child lookups gives empty nodes and an empty profiles file is written.
void InstallTechnologiesOf(const std::filesystem::path& eaExport,
                           const std::filesystem::path& folder) {
    pugi::xml_document source;
    Load(eaExport, source);
    pugi::xml_document technologies;
    auto profiles = technologies.append_child("profiles");
    for (const auto& profile :
         source.child("xmi:XMI").child("xmi:Extension").child("profiles").children("uml:Profile"))
        if (std::string_view(profile.attribute("nsPrefix").value()) != "thecustomprofile")
            profiles.append_copy(profile);
    std::filesystem::create_directories(folder);
    technologies.save_file((folder / "installed.xml").c_str());
}

XmiContent ReadXmi(const std::filesystem::path& file) {
    pugi::xml_document document;
    Load(file, document);

    XmiContent content;
    const auto root = document.child("xmi:XMI");
    // Only direct children of uml:Model are read; nested packages are reached through CollectUml.
    for (const auto& child : root.child("uml:Model").children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string_view(child.name()) == "packagedElement") {
            CollectUml(child, "", content);
            continue;
        }
        // An application's key is its element name plus the last base_ attribute, for example "X:Y
        // base_Class=id". With no base_ attribute the key ends in a space. Applications that share
        // a key end up in one entry, and the later one is kept.
        std::string base;
        for (const auto& attribute : child.attributes())
            if (std::string_view(attribute.name()).substr(0, 5) == "base_")
                base = std::string(attribute.name()) + "=" + attribute.value();
        content.applications[std::string(child.name()) + " " + base] = AttributesOf(child);
    }
    const auto extension = root.child("xmi:Extension");
    for (const auto& [section, map] :
         {std::pair{"elements", &content.elements}, std::pair{"connectors", &content.connectors}})
        for (const auto& entry : extension.child(section).children()) {
            if (entry.type() != pugi::node_element) continue;
            // Entries are keyed by their xmi:idref, so entries naming the same id merge into one
            // map. The entry's own attributes are stored under "@name".
            Flatten(entry, "", (*map)[entry.attribute("xmi:idref").value()], content.tags);
        }
    return content;
}

// Differences come in a fixed order: UML keys, UML nodes, applications, elements, connectors. The
// tags total is not compared.
std::vector<std::string> CompareXmi(const XmiContent& expected, const XmiContent& actual) {
    std::vector<std::string> differences;
    CompareKeys("UML node", expected.uml, actual.uml, differences);
    // Only ids present on both sides are compared in detail, because CompareKeys has already
    // reported the ones that are missing.
    for (const auto& [id, node] : expected.uml) {
        const auto found = actual.uml.find(id);
        if (found == actual.uml.end()) continue;
        const XmiNode& ours = found->second;
        const std::string what = "UML node " + id;
        if (node.element != ours.element)
            differences.push_back(what + " is a " + node.element + " in EA's, " + ours.element +
                                  " in ours");
        if (node.owner != ours.owner)
            differences.push_back(what + " owner: EA " + node.owner + ", ours " + ours.owner);
        if (node.references != ours.references)
            differences.push_back(what + " references: EA [" + Join(node.references) + "], ours [" +
                                  Join(ours.references) + "]");
        CompareAttributes(what, node.attributes, ours.attributes, differences);
    }
    CompareKeys("application", expected.applications, actual.applications, differences);
    for (const auto& [key, attributes] : expected.applications)
        if (const auto found = actual.applications.find(key); found != actual.applications.end())
            CompareAttributes("application " + key, attributes, found->second, differences);
    // "mine" is the expected side and "theirs" the actual one, matching the argument order of
    // CompareKeys and CompareAttributes.
    for (const auto& [part, mine, theirs] :
         {std::tuple{"element", &expected.elements, &actual.elements},
          std::tuple{"connector", &expected.connectors, &actual.connectors}}) {
        CompareKeys(part, *mine, *theirs, differences);
        for (const auto& [id, attributes] : *mine)
            if (const auto found = theirs->find(id); found != theirs->end())
                CompareAttributes(std::string(part) + " " + id, attributes, found->second,
                                  differences);
    }
    return differences;
}

}  // namespace modelhost::testing
