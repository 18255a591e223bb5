// Compares two XMI files node by node, as a service reading EA's XMI would see them:
// - the UML part: every node with an xmi:id, keyed by it: its element name, all its
//   attributes (type, name, visibility, abstractness, a generalization's general, ...),
//   its owner's id and the references it holds (a property's type, an association's
//   member ends, a comment's annotated elements);
// - the stereotype applications after the model, keyed by element and base_ reference;
// - EA's extension: each element and connector entry, keyed by the id it refers to, with
//   every attribute of every node below it (tags keyed by their ids, attributes and links
//   by the ids they name).
// Sibling order is not compared.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace modelhost::testing {

struct XmiNode {
    std::string element;
    std::map<std::string, std::string> attributes;
    std::string owner;
    std::vector<std::string> references;  // "memberEnd=EAID_...", sorted
};

struct XmiContent {
    std::map<std::string, XmiNode> uml;
    std::map<std::string, std::map<std::string, std::string>> applications;
    std::map<std::string, std::map<std::string, std::string>> elements;
    std::map<std::string, std::map<std::string, std::string>> connectors;
    std::size_t tags = 0;
};

// Reads an XMI file in the encoding it declares (EA writes windows-1252); raises when it is
// no XML.
XmiContent ReadXmi(const std::filesystem::path& file);

// What differs, one line per difference; `expected` is EA's.
std::vector<std::string> CompareXmi(const XmiContent& expected, const XmiContent& actual);

// Installs in `folder` the technologies that EA had where it made `eaExport`: the UML
// profiles of its profiles section, but for EA's custom profile, which an export makes.
void InstallTechnologiesOf(const std::filesystem::path& eaExport,
                           const std::filesystem::path& folder);

}  // namespace modelhost::testing
