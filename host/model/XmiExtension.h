// EA's extension of an XMI export: an entry per package and element with EA's own
// properties, attributes, operations, tagged values and links, an entry per connector, and
// the diagrams, written as EA writes them from the rows of its tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "XmiRules.h"
#include "XmiSource.h"
#include "XmlOutput.h"

namespace modelhost::xmi {

// What the export reads of one element; the UML part, the extension and the stereotype
// applications are written from it.
struct ElementData {
    Row object;
    RowList attributes;
    std::vector<RowList> attributeTags;   // per attribute, as many as there are attributes
    std::vector<RowList> attributeXrefs;  // per attribute
    RowList operations;
    RowList connectors;  // every connector at the element
    RowList tags;
    RowList xrefs;
};

// Tagged values' ids: "EAID_" and the tag's GUID, as EA writes them. Real files repeat
// tag GUIDs (tools copy tagged values with them); a GUID that an earlier tag of the export
// used gives an id from the tag's table and row instead, so that ids stay unique.
class TagIds {
  public:
    // The tag's id.
    xmi::Id Of(char table, const Row& tag);

  private:
    bool Insert(std::uint64_t hash);
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(1024, 0);
    std::size_t used_ = 0;
};

// EA's serialisation of an owner's t_xref rows ("$XREFPROP=$XID=...$ENDXREF;").
std::string XrefsValue(const RowList& xrefs);

class ExtensionWriter {
  public:
    explicit ExtensionWriter(TagIds& tagIds) : tagIds_(tagIds) {}

    // The entry of a package: `object` is its element row, nil for a model root.
    void Package(XmlOutput& out, const Row& package, const ElementData* object,
                 std::string_view parentId, std::string_view parentName);
    void Element(XmlOutput& out, const ElementData& element, std::string_view packageId,
                 std::string_view packageName);
    void Connector(XmlOutput& out, const Row& connector, const RowList& tags, const RowList& xrefs);
    void Diagram(XmlOutput& out, const Row& diagram, std::string_view packageId,
                 const RowList& objects, const RowList& links);

  private:
    void Tags(XmlOutput& out, char table, const RowList& tags, std::string_view modelElement);
    void Xrefs(XmlOutput& out, const RowList& xrefs);
    void Common(XmlOutput& out, const Row& object);
    void Links(XmlOutput& out, const RowList& connectors);
    void Attribute(XmlOutput& out, const Row& attribute, const RowList& tags, const RowList& xrefs);
    void Operation(XmlOutput& out, const Row& operation);
    void End(XmlOutput& out, const char* name, const Row& connector, bool source);

    TagIds& tagIds_;
};

}  // namespace modelhost::xmi
