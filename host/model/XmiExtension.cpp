/*
 * Writes EA's extension section of an XMI export from model rows, covering packages, elements with
 * their attributes and operations, connectors and diagrams. Each writer method opens an XML
 * element on XmlOutput, adds attributes read through the column constants of XmiRules, nests child
 * elements and closes what it opened, so Open and Close must stay balanced within each method.
 * Empty columns get defaults through Or, and flags are spelled out by TrueFalse. Tag ids come from
 * the writer's TagIds, so a tag guid serves as an id only once per writer.
 */
#include "XmiExtension.h"

#include "XmiRules.h"
#include "platform/Text.h"

namespace modelhost::xmi {

namespace {

// A flag column as EA's extension writes it.
const char* TrueFalse(const Row& row, int column) {
    // Any nonzero integer counts as true, so 1 and -1 both give "true".
    return row.Int(column) != 0 ? "true" : "false";
}

// The column's text, or `fallback` when it is NULL or empty.
std::string_view Or(const Row& row, int column, std::string_view fallback) {
    // For example, BorderStyle empty with fallback "0" gives "0", while "2" is passed through.
    return row.Text(column).empty() ? fallback : row[column];
}

// Decides which element types get the isRoot, isLeaf and isAbstract properties in Element.
bool IsClassifier(std::string_view type) {
    for (const char* kind : {"Class", "DataType", "Enumeration", "Interface", "PrimitiveType",
                             "Component", "Actor", "UseCase", "Signal"})
        if (SameText(type, kind)) return true;
    return false;
}

std::string TagValue(const Row& tag) {
    // A tag's notes are joined after the value with a #NOTES# marker: value "a" and notes "b" give
    // "a#NOTES#b"; empty notes leave the value alone.
    std::string value = tag.Text(tag::Value);
    if (!tag.Text(tag::Notes).empty()) value += "#NOTES#" + tag.Text(tag::Notes);
    return value;
}

// 64-bit FNV-1a over the guid, with ASCII lowercase letters raised to upper case, so guids that
// differ only in letter case hash alike.
std::uint64_t GuidHash(std::string_view guid) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : guid) {
        const auto upper = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        hash = (hash ^ upper) * 1099511628211ull;
    }
    // Zero marks an empty slot in TagIds, so a hash of zero is moved to 1.
    return hash == 0 ? 1 : hash;
}

}  // namespace

// Open-addressing set of guid hashes with linear probing; returns false when the hash is already
// present.
bool TagIds::Insert(std::uint64_t hash) {
    // The table doubles before it would be more than half full, and every kept hash is inserted
    // again because its slot depends on the table size. Masking with size - 1 needs the size to be
    // a power of two, which doubling keeps.
    if ((used_ + 1) * 2 > slots_.size()) {
        std::vector<std::uint64_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        used_ = 0;
        for (std::uint64_t h : old)
            if (h != 0) Insert(h);
    }
    std::size_t i = hash & (slots_.size() - 1);
    // Probing wraps from the last slot to the first; the half-full limit leaves empty slots to end
    // the probe.
    while (slots_[i] != 0) {
        if (slots_[i] == hash) return false;
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = hash;
    ++used_;
    return true;
}

// The first tag seen with a given guid takes that guid as its id. An empty guid, a repeat of the
// guid, or a different guid with the same hash falls back to an id built from EAID_TG, the table
// letter ('E', 'A' or 'C' in this file) and the tag's PropertyID.
Id TagIds::Of(char table, const Row& tag) {
    const std::string& guid = tag.Text(tag::ea_guid);
    if (!guid.empty() && Insert(GuidHash(guid))) return ElementId(guid);
    return Id("EAID_TG").Append(std::string_view(&table, 1)).Append(tag[tag::PropertyID]);
}

// Packs all cross references into one string, each record between $XREFPROP= and $ENDXREF;.
std::string XrefsValue(const RowList& xrefs) {
    std::string value;
    auto field = [&](std::string_view key, std::string_view text) {
        // Each field is wrapped with its key on both sides: field("NAM", "x") appends
        // "$NAM=x$NAM;".
        value.append("$").append(key).append("=").append(text).append("$").append(key).append(";");
    };
    for (const Row& xref : xrefs) {
        value.append("$XREFPROP=");
        field("XID", xref[xrf::XrefID]);
        field("NAM", xref[xrf::Name]);
        field("TYP", xref[xrf::Type]);
        field("VIS", xref[xrf::Visibility]);
        field("PAR", xref[xrf::Partition]);
        field("DES", xref[xrf::Description]);
        field("CLT", xref[xrf::Client]);
        // Supplier is the only field left out when empty; the others are written even when blank.
        if (!xref.Text(xrf::Supplier).empty()) field("SUP", xref[xrf::Supplier]);
        value.append("$ENDXREF;");
    }
    return value;
}

void ExtensionWriter::Tags(XmlOutput& out, char table, const RowList& tags,
                           std::string_view modelElement) {
    // The tags element is written even when there are no tags.
    out.Open("tags");
    for (const Row& tag : tags) {
        out.Open("tag")
            .Attr("xmi:id", tagIds_.Of(table, tag))
            .Attr("name", tag[tag::Property])
            .AttrIf("value", TagValue(tag))
            .AttrIf("modelElement", modelElement);
        out.Close();
    }
    out.Close();
}

void ExtensionWriter::Xrefs(XmlOutput& out, const RowList& xrefs) {
    out.Open("xrefs").AttrIf("value", XrefsValue(xrefs));
    out.Close();
}

// Writes the project, code and style children shared by packages and elements.
void ExtensionWriter::Common(XmlOutput& out, const Row& object) {
    out.Open("project")
        .Attr("author", object[obj::Author])
        .Attr("version", object[obj::Version])
        .Attr("phase", object[obj::Phase])
        .Attr("created", object[obj::CreatedDate])
        .Attr("modified", object[obj::ModifiedDate])
        .Attr("complexity", object[obj::Complexity])
        .AttrIf("status", object[obj::Status]);
    out.Close();
    out.Open("code");
    // product_name is written only for Class objects.
    if (SameText(object[obj::Object_Type], "Class"))
        out.AttrIf("product_name", object[obj::PDATA2]);
    out.Attr("gentype", object[obj::GenType]);
    out.Close();
    // Empty colour and width columns become -1 and an empty border style becomes 0: Backcolor
    // empty and Bordercolor "255" give "BackColor=-1;BorderColor=255;...". The swimlane values are
    // fixed.
    out.Open("style").Attr("appearance",
                           "BackColor=" + std::string(Or(object, obj::Backcolor, "-1")) +
                               ";BorderColor=" + std::string(Or(object, obj::Bordercolor, "-1")) +
                               ";BorderWidth=" + std::string(Or(object, obj::BorderWidth, "-1")) +
                               ";FontColor=" + std::string(Or(object, obj::Fontcolor, "-1")) +
                               ";VSwimLanes=1;HSwimLanes=1;BorderStyle=" +
                               std::string(Or(object, obj::BorderStyle, "0")) + ";");
    out.Close();
}

void ExtensionWriter::Links(XmlOutput& out, const RowList& connectors) {
    // No connectors means no links element at all, unlike tags, which always get one.
    if (connectors.empty()) return;
    out.Open("links");
    for (const Row& connector : connectors) {
        // The child element is named after the connector type, passed through XmlName.
        out.Open(XmlName(connector[con::Connector_Type]))
            .Attr("xmi:id", ElementId(connector[con::ea_guid]))
            .Attr("start", ObjectId(connector[con::StartGuid], connector[con::StartType]))
            .Attr("end", ObjectId(connector[con::EndGuid], connector[con::EndType]));
        out.Close();
    }
    out.Close();
}

// object is null when the package has no object row; then only the package's own properties,
// paths, times and flags are written, and parentId and parentName go unused.
void ExtensionWriter::Package(XmlOutput& out, const Row& package, const ElementData* object,
                              std::string_view parentId, std::string_view parentName) {
    const std::string& guid = package.Text(pkg::ea_guid);
    out.Open("element").Attr("xmi:idref", PackageId(guid));
    if (object) {
        const Row& o = object->object;
        out.Attr("xmi:type", "uml:Package")
            .Attr("name", package[pkg::Name])
            .Attr("scope", Visibility(o[obj::Scope]));
        out.Open("model")
            .Attr("package2", ElementId(guid))
            .Attr("package", parentId)
            .Attr("tpos", Or(package, pkg::TPos, "0"))
            .Attr("ea_localid", package[pkg::Package_ID])
            .Attr("ea_eleType", "package");
        out.Close();
        out.Open("properties")
            .AttrIf("documentation", o[obj::Note])
            .Attr("isSpecification", TrueFalse(o, obj::IsSpec))
            .Attr("sType", "Package")
            .Attr("nType", Or(o, obj::NType, "0"))
            .AttrIf("alias", o[obj::Alias])
            .Attr("scope", Visibility(o[obj::Scope]))
            .AttrIf("stereotype", o[obj::Stereotype]);
        out.Close();
        Common(out, o);
        // Package tags point through modelElement to ElementId of the package guid, not to
        // PackageId.
        Tags(out, 'E', object->tags, ElementId(guid));
        Xrefs(out, object->xrefs);
        out.Open("extendedProperties")
            .Attr("tagged", Or(o, obj::Tagged, "0"))
            .Attr("package_name", parentName);
        out.Close();
        Links(out, object->connectors);
    }
    out.Open("packageproperties")
        .Attr("version", package[pkg::Version])
        .AttrIf("owner", package[pkg::PkgOwner])
        .AttrIf("xmiver", package[pkg::UMLVersion]);
    // tpos is written here only when the column is not NULL, whereas the model element above falls
    // back to "0".
    if (!package.Null(pkg::TPos)) out.Attr("tpos", package[pkg::TPos]);
    out.Close();
    out.Empty("paths");
    out.Open("times")
        .Attr("created", package[pkg::CreatedDate])
        .Attr("modified", package[pkg::ModifiedDate])
        .AttrIf("lastloaddate", package[pkg::LastLoadDate])
        .AttrIf("lastsavedate", package[pkg::LastSaveDate]);
    out.Close();
    // PackageFlags is told whether the package's Parent_ID is 0.
    out.Open("flags")
        .Attr("iscontrolled", Or(package, pkg::IsControlled, "0"))
        .Attr("isprotected", Or(package, pkg::Protected, "0"))
        .AttrIf("batchsave", package[pkg::BatchSave])
        .AttrIf("batchload", package[pkg::BatchLoad])
        .Attr("usedtd", Or(package, pkg::UseDTD, "0"))
        .Attr("logxml", Or(package, pkg::LogXML, "0"))
        .AttrIf("packageFlags",
                PackageFlags(package[pkg::PackageFlags], package.Int(pkg::Parent_ID) == 0));
    out.Close();
    // This second Close ends the element opened at the top of the method.
    out.Close();
}

void ExtensionWriter::Element(XmlOutput& out, const ElementData& element,
                              std::string_view packageId, std::string_view packageName) {
    const Row& o = element.object;
    // The type both names the uml: type and decides which properties follow.
    const std::string_view type = o[obj::Object_Type];
    const Id id = ElementId(o[obj::ea_guid]);
    out.Open("element")
        .Attr("xmi:idref", id)
        .Attr("xmi:type", "uml:" + std::string(type))
        .AttrIf("name", o[obj::Name])
        .Attr("scope", Visibility(o[obj::Scope]));
    out.Open("model")
        .Attr("package", packageId)
        .Attr("tpos", Or(o, obj::TPos, "0"))
        .Attr("ea_localid", o[obj::Object_ID])
        .Attr("ea_eleType", "element");
    out.Close();
    out.Open("properties")
        .AttrIf("documentation", o[obj::Note])
        .Attr("isSpecification", TrueFalse(o, obj::IsSpec))
        .Attr("sType", type)
        .Attr("nType", Or(o, obj::NType, "0"))
        .AttrIf("alias", o[obj::Alias])
        .Attr("scope", Visibility(o[obj::Scope]))
        .AttrIf("stereotype", o[obj::Stereotype]);
    // Classifier types add the isRoot, isLeaf and isAbstract flags to the still-open properties
    // element, and Class adds isActive; these must come before properties is closed.
    if (IsClassifier(type)) {
        out.Attr("isRoot", TrueFalse(o, obj::IsRoot))
            .Attr("isLeaf", TrueFalse(o, obj::IsLeaf))
            .Attr("isAbstract", TrueFalse(o, obj::Abstract));
        if (SameText(type, "Class")) out.Attr("isActive", TrueFalse(o, obj::IsActive));
    }
    out.Close();
    Common(out, o);
    Tags(out, 'E', element.tags, id);
    Xrefs(out, element.xrefs);
    out.Open("extendedProperties")
        .Attr("tagged", Or(o, obj::Tagged, "0"))
        .Attr("package_name", packageName);
    out.Close();
    if (!element.attributes.empty()) {
        out.Open("attributes");
        // attributeTags and attributeXrefs are read in step with attributes, so each must hold at
        // least one entry per attribute at the same index.
        for (std::size_t i = 0; i < element.attributes.size(); ++i)
            Attribute(out, element.attributes[i], element.attributeTags[i],
                      element.attributeXrefs[i]);
        out.Close();
    }
    if (!element.operations.empty()) {
        out.Open("operations");
        for (const Row& operation : element.operations) Operation(out, operation);
        out.Close();
    }
    Links(out, element.connectors);
    out.Close();
}

// Writes an attribute's children in a fixed order, with its tags before its xrefs, the reverse of
// Connector.
void ExtensionWriter::Attribute(XmlOutput& out, const Row& attribute, const RowList& tags,
                                const RowList& xrefs) {
    const Id id = ElementId(attribute[att::ea_guid]);
    out.Open("attribute")
        .Attr("xmi:idref", id)
        .Attr("name", attribute[att::Name])
        .Attr("scope", attribute[att::Scope]);
    out.Open("initial").AttrIf("body", attribute[att::Default]);
    out.Close();
    out.Open("documentation").AttrIf("value", attribute[att::Notes]);
    out.Close();
    out.Open("model")
        .Attr("ea_localid", attribute[att::ID])
        .Attr("ea_guid", attribute[att::ea_guid]);
    out.Close();
    // changeability is "frozen" for any nonzero Const and "changeable" otherwise.
    out.Open("properties")
        .Attr("type", attribute[att::Type])
        .Attr("derived", Or(attribute, att::Derived, "0"))
        .Attr("precision", Or(attribute, att::Precision, "0"))
        .Attr("collection", TrueFalse(attribute, att::IsCollection))
        .Attr("length", Or(attribute, att::Length, "0"))
        .Attr("static", Or(attribute, att::IsStatic, "0"))
        .Attr("duplicates", Or(attribute, att::AllowDuplicates, "0"))
        .Attr("changeability", attribute.Int(att::Const) != 0 ? "frozen" : "changeable");
    out.Close();
    out.Open("coords")
        .Attr("ordered", Or(attribute, att::IsOrdered, "0"))
        .Attr("scale", Or(attribute, att::Scale, "0"));
    out.Close();
    // An empty containment becomes "Not Specified".
    out.Open("containment")
        .Attr("containment", Or(attribute, att::Containment, "Not Specified"))
        .Attr("position", Or(attribute, att::Pos, "0"));
    out.Close();
    out.Open("stereotype").AttrIf("stereotype", attribute[att::Stereotype]);
    out.Close();
    out.Open("bounds")
        .Attr("lower", attribute[att::LowerBound])
        .Attr("upper", attribute[att::UpperBound]);
    out.Close();
    out.Empty("options");
    out.Open("style").AttrIf("value", attribute[att::Style]);
    out.Close();
    out.Open("styleex").AttrIf("value", attribute[att::StyleEx]);
    out.Close();
    Tags(out, 'A', tags, id);
    Xrefs(out, xrefs);
    out.Close();
}

// Operations get empty tags, parameters and xrefs elements; nothing beyond the one operation row
// is read.
void ExtensionWriter::Operation(XmlOutput& out, const Row& operation) {
    out.Open("operation")
        .Attr("xmi:idref", ElementId(operation[opr::ea_guid]))
        .Attr("name", operation[opr::Name])
        .Attr("scope", operation[opr::Scope]);
    out.Open("properties").Attr("position", Or(operation, opr::Pos, "0"));
    out.Close();
    out.Open("stereotype").AttrIf("stereotype", operation[opr::Stereotype]);
    out.Close();
    out.Open("model")
        .Attr("ea_guid", operation[opr::ea_guid])
        .Attr("ea_localid", operation[opr::OperationID]);
    out.Close();
    out.Open("type").Attr("type", operation[opr::Type]);
    out.Close();
    out.Open("documentation").AttrIf("value", operation[opr::Notes]);
    out.Close();
    out.Empty("tags");
    out.Empty("parameters");
    out.Empty("xrefs");
    out.Close();
}

void ExtensionWriter::End(XmlOutput& out, const char* name, const Row& c, bool source) {
    // source picks the Start and Source columns, otherwise the End and Dest ones, so the same code
    // writes both ends.
    const int guid = source ? con::StartGuid : con::EndGuid;
    const int type = source ? con::StartType : con::EndType;
    out.Open(name).Attr("xmi:idref", ObjectId(c[guid], c[type]));
    out.Open("model")
        .Attr("ea_localid", c[source ? con::Start_Object_ID : con::End_Object_ID])
        .Attr("type", c[type])
        .AttrIf("name", c[source ? con::StartName : con::EndName]);
    out.Close();
    // An empty access column is written as Public.
    out.Open("role")
        .AttrIf("name", c[source ? con::SourceRole : con::DestRole])
        .Attr("visibility", Or(c, source ? con::SourceAccess : con::DestAccess, "Public"))
        .AttrIf("targetScope", c[source ? con::SourceTS : con::DestTS]);
    out.Close();
    // AggregationKind turns the integer aggregate column into the written aggregation value.
    out.Open("type")
        .AttrIf("multiplicity", c[source ? con::SourceCard : con::DestCard])
        .Attr("aggregation",
              AggregationKind(c.Int(source ? con::SourceIsAggregate : con::DestIsAggregate)))
        .AttrIf("containment", c[source ? con::SourceContainment : con::DestContainment]);
    out.Close();
    out.Empty("constraints");
    out.Open("modifiers")
        .Attr("isOrdered", TrueFalse(c, source ? con::SourceIsOrdered : con::DestIsOrdered))
        .AttrIf("changeable", c[source ? con::SourceChangeable : con::DestChangeable])
        .Attr("isNavigable", TrueFalse(c, source ? con::SourceIsNavigable : con::DestIsNavigable));
    out.Close();
    out.Open("style").AttrIf("value", c[source ? con::SourceStyle : con::DestStyle]);
    out.Close();
    out.Open("documentation").AttrIf("value", c[source ? con::SourceRoleNote : con::DestRoleNote]);
    out.Close();
    out.Empty("xrefs");
    out.Empty("tags");
    out.Close();
}

// Writes a connector with its source and target ends, then its own properties, appearance, labels
// and style, then xrefs and, last, its tags.
void ExtensionWriter::Connector(XmlOutput& out, const Row& c, const RowList& tags,
                                const RowList& xrefs) {
    const std::string_view type = c[con::Connector_Type];
    out.Open("connector")
        .Attr("xmi:idref", ElementId(c[con::ea_guid]))
        .AttrIf("name", c[con::Name]);
    End(out, "source", c, true);
    End(out, "target", c, false);
    out.Open("model").Attr("ea_localid", c[con::Connector_ID]);
    out.Close();
    out.Open("properties")
        .Attr("ea_type", type)
        .AttrIf("subtype", c[con::SubType])
        .AttrIf("stereotype", c[con::Stereotype])
        .Attr("direction", c[con::Direction]);
    out.Close();
    out.Open("modifiers")
        .Attr("isRoot", TrueFalse(c, con::IsRoot))
        .Attr("isLeaf", TrueFalse(c, con::IsLeaf));
    out.Close();
    // Only these three types get an empty parameterSubstitutions element.
    if (SameText(type, "Association") || SameText(type, "Aggregation") ||
        SameText(type, "Composition"))
        out.Empty("parameterSubstitutions");
    out.Open("documentation").AttrIf("value", c[con::Notes]);
    out.Close();
    // linewidth is always written as 0, whatever the row holds.
    out.Open("appearance")
        .Attr("linemode", Or(c, con::RouteStyle, "0"))
        .Attr("linecolor", Or(c, con::LineColor, "-1"))
        .Attr("linewidth", "0")
        .Attr("seqno", Or(c, con::SeqNo, "0"))
        .Attr("headStyle", Or(c, con::HeadStyle, "0"))
        .Attr("lineStyle", Or(c, con::LineStyle, "0"));
    out.Close();
    out.Open("labels")
        .AttrIf("lb", c[con::Btm_Start_Label])
        .AttrIf("lt", c[con::Top_Start_Label])
        .AttrIf("mb", c[con::Btm_Mid_Label])
        .AttrIf("mt", c[con::Top_Mid_Label])
        .AttrIf("rb", c[con::Btm_End_Label])
        .AttrIf("rt", c[con::Top_End_Label]);
    out.Close();
    out.Open("extendedProperties").Attr("virtualInheritance", Or(c, con::VirtualInheritance, "0"));
    out.Close();
    out.Open("style").AttrIf("value", c[con::StyleEx]);
    out.Close();
    Xrefs(out, xrefs);
    // Connector tags are passed an empty modelElement and use the letter 'C' for fallback ids.
    Tags(out, 'C', tags, {});
    out.Close();
}

void ExtensionWriter::Diagram(XmlOutput& out, const Row& d, std::string_view packageId,
                              const RowList& objects, const RowList& links) {
    // A diagram's own id goes in xmi:id, where the other writers use xmi:idref.
    out.Open("diagram").Attr("xmi:id", ElementId(d[dgm::ea_guid]));
    out.Open("model")
        .Attr("package", packageId)
        .Attr("localID", d[dgm::Diagram_ID])
        .Attr("owner", packageId);
    out.Close();
    out.Open("properties")
        .Attr("name", d[dgm::Name])
        .Attr("type", d[dgm::Diagram_Type])
        .AttrIf("documentation", d[dgm::Notes])
        .AttrIf("stereotype", d[dgm::Stereotype]);
    out.Close();
    out.Open("project")
        .Attr("author", d[dgm::Author])
        .Attr("version", d[dgm::Version])
        .Attr("created", d[dgm::CreatedDate])
        .Attr("modified", d[dgm::ModifiedDate]);
    out.Close();
    out.Open("style1").Attr("value", d[dgm::PDATA]);
    out.Close();
    out.Open("style2").Attr("value", d[dgm::StyleEx]);
    out.Close();
    out.Open("swimlanes").Attr("value", d[dgm::Swimlanes]);
    out.Close();
    out.Empty("extendedProperties");
    out.Empty("xrefs");
    // The elements wrapper is written only when the diagram shows at least one object or link.
    if (!objects.empty() || !links.empty()) {
        out.Open("elements");
        for (const Row& shown : objects) {
            // Top and bottom are negated while left and right are copied: RectTop -120 and
            // RectBottom -200 give Top=120 and Bottom=200.
            out.Open("element")
                .Attr("geometry", "Left=" + shown.Text(dob::RectLeft) +
                                      ";Top=" + std::to_string(-shown.Int(dob::RectTop)) +
                                      ";Right=" + shown.Text(dob::RectRight) + ";Bottom=" +
                                      std::to_string(-shown.Int(dob::RectBottom)) + ";")
                .Attr("subject", ObjectId(shown[dob::Guid], shown[dob::Type]))
                .Attr("seqno", Or(shown, dob::Sequence, "0"))
                .AttrIf("style", shown[dob::ObjectStyle]);
            out.Close();
        }
        // Links carry their geometry string as stored, and their subject is an ElementId, not an
        // ObjectId.
        for (const Row& link : links) {
            out.Open("element")
                .Attr("geometry", link[dln::Geometry])
                .Attr("subject", ElementId(link[dln::Guid]))
                .AttrIf("style", link[dln::Style]);
            out.Close();
        }
        out.Close();
    }
    out.Close();
}

}  // namespace modelhost::xmi
