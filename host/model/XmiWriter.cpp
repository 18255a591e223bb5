#include "XmiWriter.h"

#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "GuidText.h"
#include "platform/Text.h"

namespace modelhost {

namespace {

// Text as XML 1.0 allows it in an attribute: invalid UTF-8 becomes U+FFFD, control
// characters that XML cannot carry become blanks, line breaks and tabs stay as references.
std::string EscapeAttribute(std::string_view text) {
    const std::string valid =
        zelvanto::platform::Utf16ToUtf8(zelvanto::platform::Utf8ToUtf16(text));
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            case '\t':
                out += "&#x9;";
                break;
            default:
                out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return out;
}

// A streaming XML writer: elements with attributes, closed in order.
class XmlStream {
  public:
    XmlStream(std::ostream& out, bool indent) : out_(out), indent_(indent) {
        out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    }
    XmlStream& Open(std::string_view name) {
        FinishStartTag(true);
        Break();
        out_ << '<' << name;
        stack_.emplace_back(name);
        startOpen_ = true;
        return *this;
    }
    XmlStream& Attr(std::string_view name, std::string_view value) {
        out_ << ' ' << name << "=\"" << EscapeAttribute(value) << '"';
        return *this;
    }
    void Close() {
        if (startOpen_) {
            out_ << "/>";
            startOpen_ = false;
        } else {
            const std::string name = stack_.back();
            stack_.pop_back();
            Break();
            out_ << "</" << name << '>';
            return;
        }
        stack_.pop_back();
    }
    // An element without children.
    XmlStream& Leaf(std::string_view name) { return Open(name); }
    void End() {
        while (!stack_.empty()) Close();
        out_ << '\n';
    }

  private:
    void FinishStartTag(bool /*child*/) {
        if (startOpen_) out_ << '>';
        startOpen_ = false;
    }
    void Break() {
        if (!indent_) return;
        out_ << '\n';
        for (std::size_t i = 0; i < stack_.size(); ++i) out_ << '\t';
    }
    std::ostream& out_;
    bool indent_;
    std::vector<std::string> stack_;
    bool startOpen_ = false;
};

bool IsNonModelElement(const ObjectRow& row) {
    using zelvanto::platform::SameText;
    return SameText(row.type, "Note") || SameText(row.type, "Text") ||
           SameText(row.type, "Boundary") || SameText(row.type, "ProxyConnector");
}

bool IsAssociationKind(std::string_view type) {
    using zelvanto::platform::SameText;
    return SameText(type, "Association") || SameText(type, "Aggregation") ||
           SameText(type, "Composition");
}

bool IsDependencyKind(std::string_view type) {
    using zelvanto::platform::SameText;
    return SameText(type, "Dependency") || SameText(type, "Realisation") ||
           SameText(type, "Realization") || SameText(type, "Usage") ||
           SameText(type, "Abstraction");
}

std::string Visibility(const std::string& scope) {
    if (scope.empty()) return "public";
    return zelvanto::platform::LowerCase(scope);
}

class Exporter {
  public:
    Exporter(const ModelStore& store, const PackageRow& root, std::ostream& out,
             const XmiOptions& options)
        : store_(store), root_(root), xml_(out, options.indent), options_(options) {
        Collect(root);
    }

    void Write() {
        xml_.Open("xmi:XMI")
            .Attr("xmi:version", "2.1")
            .Attr("xmlns:uml", "http://schema.omg.org/spec/UML/2.1")
            .Attr("xmlns:xmi", "http://schema.omg.org/spec/XMI/2.1");
        xml_.Leaf("xmi:Documentation")
            .Attr("exporter", "Zelvanto model host")
            .Attr("exporterVersion", "1.0");
        xml_.Close();
        xml_.Open("uml:Model")
            .Attr("xmi:type", "uml:Model")
            .Attr("name", "EA_Model")
            .Attr("visibility", "public");
        WriteUmlPackage(root_);
        xml_.Close();
        WriteExtension();
        xml_.End();
    }

  private:
    void Collect(const PackageRow& package) {
        if (!packageIds_.insert(package.id).second) return;  // a cycle in Parent_ID
        packages_.push_back(&package);
        for (const PackageRow* child : store_.ChildPackages(package.id)) Collect(*child);
    }

    // XMI ids from GUIDs; rows without a GUID get one from their kind and id, which no
    // GUID text can take (GUIDs hold hexadecimal digits only).
    static std::string IdOf(const std::string& guid, std::string_view kind, int id) {
        if (!guid.empty()) return GuidToXml(guid);
        return "EAID_" + std::string(kind) + std::to_string(id);
    }
    // Tag GUIDs repeat in real files, so a tag's id comes from its table and row.
    static std::string TagId(TagOwner owner, const TagRow& tag) {
        static constexpr const char* kinds[] = {"TGE", "TGA", "TGC"};
        return "EAID_" + std::string(kinds[static_cast<int>(owner)]) + std::to_string(tag.id);
    }
    static std::string Id(const PackageRow& r) {
        return r.guid.empty() ? "EAPK_PK" + std::to_string(r.id) : GuidToXmlPackage(r.guid);
    }
    static std::string Id(const ObjectRow& r) { return IdOf(r.guid, "OB", r.id); }
    static std::string Id(const AttributeRow& r) { return IdOf(r.guid, "AT", r.id); }
    static std::string Id(const OperationRow& r) { return IdOf(r.guid, "OP", r.id); }
    static std::string Id(const ConnectorRow& r) { return IdOf(r.guid, "CN", r.id); }
    static std::string Id(const DiagramRow& r) { return IdOf(r.guid, "DG", r.id); }
    // The XMI id of the element that a connector end or a type points at.
    std::string ObjectRef(int objectId) const {
        const ObjectRow* row = store_.ObjectById(objectId);
        if (!row) return "EAID_unknown_" + std::to_string(objectId);
        if (zelvanto::platform::SameText(row->type, "Package")) {
            if (const PackageRow* p = store_.PackageById(std::atoi(row->pdata1.c_str())))
                return Id(*p);
        }
        return Id(*row);
    }
    std::string NextId(std::string_view kind) {
        return "EAID_" + std::string(kind) + std::to_string(++counter_);
    }

    // ---- UML content ----

    void WriteUmlPackage(const PackageRow& package) {
        xml_.Open("packagedElement")
            .Attr("xmi:type", "uml:Package")
            .Attr("xmi:id", Id(package))
            .Attr("name", package.name)
            .Attr("visibility", "public");
        for (const ObjectRow* element : store_.ElementsOfPackage(package.id))
            if (!IsNonModelElement(*element)) WriteUmlElement(*element);
        for (const ObjectRow* element : store_.ElementsOfPackage(package.id))
            for (const ConnectorRow* c : store_.ConnectorsOf(element->id))
                if (c->startObjectId == element->id) WritePackagedConnector(*c);
        for (const PackageRow* child : store_.ChildPackages(package.id))
            if (packageIds_.count(child->id)) WriteUmlPackage(*child);
        xml_.Close();
    }

    void WriteUmlElement(const ObjectRow& element) {
        const bool enumeration = zelvanto::platform::SameText(element.type, "Enumeration");
        xml_.Open("packagedElement")
            .Attr("xmi:type", "uml:" + element.type)
            .Attr("xmi:id", Id(element))
            .Attr("name", element.name)
            .Attr("visibility", "public");
        if (element.abstract == "1") xml_.Attr("isAbstract", "true");
        for (const AttributeRow* attribute : store_.AttributesOf(element.id))
            enumeration ? WriteLiteral(*attribute) : WriteProperty(*attribute);
        for (const OperationRow* operation : store_.OperationsOf(element.id)) {
            xml_.Leaf("ownedOperation")
                .Attr("xmi:id", Id(*operation))
                .Attr("name", operation->name)
                .Attr("visibility", Visibility(operation->scope));
            xml_.Close();
        }
        for (const ConnectorRow* c : store_.ConnectorsOf(element.id)) {
            if (c->startObjectId != element.id ||
                !zelvanto::platform::SameText(c->type, "Generalization"))
                continue;
            xml_.Leaf("generalization")
                .Attr("xmi:type", "uml:Generalization")
                .Attr("xmi:id", Id(*c))
                .Attr("general", ObjectRef(c->endObjectId));
            xml_.Close();
        }
        xml_.Close();
    }

    void WriteLiteral(const AttributeRow& attribute) {
        xml_.Leaf("ownedLiteral")
            .Attr("xmi:type", "uml:EnumerationLiteral")
            .Attr("xmi:id", Id(attribute))
            .Attr("name", attribute.name);
        xml_.Close();
    }

    void WriteProperty(const AttributeRow& attribute) {
        xml_.Open("ownedAttribute")
            .Attr("xmi:type", "uml:Property")
            .Attr("xmi:id", Id(attribute))
            .Attr("name", attribute.name)
            .Attr("visibility", Visibility(attribute.scope));
        const int classifier = std::atoi(attribute.classifier.c_str());
        if (classifier != 0 && store_.ObjectById(classifier)) {
            xml_.Leaf("type").Attr("xmi:idref", ObjectRef(classifier));
            xml_.Close();
        }
        WriteBound("lowerValue", attribute.lowerBound);
        WriteBound("upperValue", attribute.upperBound);
        xml_.Close();
    }

    void WriteBound(std::string_view name, const std::string& value) {
        if (value.empty()) return;
        const bool unlimited = value == "*" || value == "-1";
        xml_.Leaf(name)
            .Attr("xmi:type", unlimited ? "uml:LiteralUnlimitedNatural" : "uml:LiteralInteger")
            .Attr("xmi:id", NextId("LI"))
            .Attr("value", unlimited ? "*" : value);
        xml_.Close();
    }

    void WritePackagedConnector(const ConnectorRow& c) {
        if (IsAssociationKind(c.type)) {
            const std::string id = Id(c);
            const std::string body = id.substr(5);
            xml_.Open("packagedElement")
                .Attr("xmi:type", "uml:Association")
                .Attr("xmi:id", id)
                .Attr("name", c.name)
                .Attr("visibility", "public");
            xml_.Leaf("memberEnd").Attr("xmi:idref", "EAID_dst" + body);
            xml_.Close();
            xml_.Leaf("memberEnd").Attr("xmi:idref", "EAID_src" + body);
            xml_.Close();
            WriteEnd("EAID_src" + body, id, c.sourceRole, c.startObjectId);
            WriteEnd("EAID_dst" + body, id, c.destRole, c.endObjectId);
            xml_.Close();
        } else if (IsDependencyKind(c.type)) {
            const bool realization = zelvanto::platform::ContainsText(c.type, "Reali");
            xml_.Leaf("packagedElement")
                .Attr("xmi:type", realization ? "uml:Realization" : "uml:Dependency")
                .Attr("xmi:id", Id(c))
                .Attr("name", c.name)
                .Attr("visibility", "public")
                .Attr("client", ObjectRef(c.startObjectId))
                .Attr("supplier", ObjectRef(c.endObjectId));
            xml_.Close();
        }
    }

    void WriteEnd(const std::string& id, const std::string& association, const std::string& role,
                  int objectId) {
        xml_.Open("ownedEnd")
            .Attr("xmi:type", "uml:Property")
            .Attr("xmi:id", id)
            .Attr("name", role)
            .Attr("visibility", "public")
            .Attr("association", association);
        xml_.Leaf("type").Attr("xmi:idref", ObjectRef(objectId));
        xml_.Close();
        xml_.Close();
    }

    // ---- EA's extension ----

    void WriteExtension() {
        xml_.Open("xmi:Extension")
            .Attr("extender", "Enterprise Architect")
            .Attr("extenderID", "6.5");
        xml_.Open("elements");
        for (const PackageRow* package : packages_) {
            WriteExtensionPackage(*package);
            for (const ObjectRow* element : store_.ElementsOfPackage(package->id))
                WriteExtensionElement(*element, *package);
        }
        xml_.Close();
        xml_.Open("connectors");
        for (const PackageRow* package : packages_)
            for (const ObjectRow* element : store_.ElementsOfPackage(package->id))
                for (const ConnectorRow* c : store_.ConnectorsOf(element->id))
                    if (c->startObjectId == element->id) WriteExtensionConnector(*c);
        xml_.Close();
        if (options_.includeDiagrams) WriteDiagrams();
        xml_.Close();
    }

    void WriteStereotypes(const std::string& guid, const std::string& column) {
        const auto names = store_.StereotypeList(guid, column);
        if (names.empty()) return;
        xml_.Open("stereotypes");
        for (const std::string& name : names) {
            xml_.Leaf("stereotype").Attr("name", name);
            xml_.Close();
        }
        xml_.Close();
    }

    void WriteTags(TagOwner owner, int ownerId, const std::string& ownerXmiId) {
        const auto& tags = store_.TagsOf(owner, ownerId);
        if (tags.empty()) return;
        xml_.Open("tags");
        for (const TagRow* tag : tags) {
            xml_.Leaf("tag")
                .Attr("xmi:id", TagId(owner, *tag))
                .Attr("name", tag->name)
                .Attr("value", tag->value);
            if (!tag->notes.empty()) xml_.Attr("notes", tag->notes);
            xml_.Attr("modelElement", ownerXmiId);
            xml_.Close();
        }
        xml_.Close();
    }

    void WriteExtensionPackage(const PackageRow& package) {
        const std::string id = Id(package);
        const ObjectRow* element = store_.PackageElement(package.id);
        const std::string stereotypes =
            store_.StereotypeEx(package.guid, element ? element->stereotype : std::string());
        xml_.Open("element")
            .Attr("xmi:idref", id)
            .Attr("xmi:type", "uml:Package")
            .Attr("name", package.name)
            .Attr("scope", "public");
        const PackageRow* parent = store_.PackageById(package.parentId);
        xml_.Leaf("model")
            .Attr("package", parent ? Id(*parent) : std::string())
            .Attr("ea_eleType", "package");
        xml_.Close();
        xml_.Leaf("properties").Attr("isSpecification", "false").Attr("sType", "Package");
        if (!stereotypes.empty())
            xml_.Attr("stereotype", stereotypes.substr(0, stereotypes.find(',')));
        if (!package.notes.empty()) xml_.Attr("documentation", package.notes);
        xml_.Close();
        WriteStereotypes(package.guid, element ? element->stereotype : std::string());
        if (element) WriteTags(TagOwner::Element, element->id, id);
        xml_.Close();
    }

    void WriteExtensionElement(const ObjectRow& element, const PackageRow& package) {
        const std::string id = Id(element);
        xml_.Open("element")
            .Attr("xmi:idref", id)
            .Attr("xmi:type", "uml:" + element.type)
            .Attr("name", element.name)
            .Attr("scope", "public");
        xml_.Leaf("model").Attr("package", Id(package)).Attr("ea_eleType", "element");
        xml_.Close();
        xml_.Leaf("properties")
            .Attr("sType", element.type)
            .Attr("nType", std::to_string(element.ntype));
        if (!element.stereotype.empty()) xml_.Attr("stereotype", element.stereotype);
        if (!element.notes.empty()) xml_.Attr("documentation", element.notes);
        xml_.Close();
        WriteStereotypes(element.guid, element.stereotype);
        WriteTags(TagOwner::Element, element.id, id);
        const auto attributes = store_.AttributesOf(element.id);
        if (!attributes.empty()) {
            xml_.Open("attributes");
            for (const AttributeRow* attribute : attributes) WriteExtensionAttribute(*attribute);
            xml_.Close();
        }
        const auto operations = store_.OperationsOf(element.id);
        if (!operations.empty()) {
            xml_.Open("operations");
            for (const OperationRow* operation : operations) {
                xml_.Open("operation")
                    .Attr("xmi:idref", Id(*operation))
                    .Attr("name", operation->name);
                xml_.Leaf("type").Attr("type", operation->type);
                if (!operation->stereotype.empty()) xml_.Attr("stereotype", operation->stereotype);
                xml_.Close();
                if (!operation->notes.empty()) {
                    xml_.Leaf("documentation").Attr("value", operation->notes);
                    xml_.Close();
                }
                xml_.Close();
            }
            xml_.Close();
        }
        xml_.Close();
    }

    void WriteExtensionAttribute(const AttributeRow& attribute) {
        const std::string id = Id(attribute);
        xml_.Open("attribute")
            .Attr("xmi:idref", id)
            .Attr("name", attribute.name)
            .Attr("scope", attribute.scope);
        if (!attribute.notes.empty()) {
            xml_.Leaf("documentation").Attr("value", attribute.notes);
            xml_.Close();
        }
        xml_.Leaf("properties").Attr("type", attribute.type);
        xml_.Close();
        xml_.Leaf("bounds").Attr("lower", attribute.lowerBound).Attr("upper", attribute.upperBound);
        xml_.Close();
        if (!attribute.defaultValue.empty()) {
            xml_.Leaf("initial").Attr("body", attribute.defaultValue);
            xml_.Close();
        }
        if (!attribute.stereotype.empty()) {
            xml_.Leaf("stereotype").Attr("stereotype", attribute.stereotype);
            xml_.Close();
        }
        WriteStereotypes(attribute.guid, attribute.stereotype);
        WriteTags(TagOwner::Attribute, attribute.id, id);
        xml_.Close();
    }

    void WriteExtensionConnector(const ConnectorRow& c) {
        const std::string id = Id(c);
        xml_.Open("connector").Attr("xmi:idref", id).Attr("name", c.name);
        xml_.Leaf("source")
            .Attr("xmi:idref", ObjectRef(c.startObjectId))
            .Attr("role", c.sourceRole)
            .Attr("multiplicity", c.sourceCard);
        xml_.Close();
        xml_.Leaf("target")
            .Attr("xmi:idref", ObjectRef(c.endObjectId))
            .Attr("role", c.destRole)
            .Attr("multiplicity", c.destCard);
        xml_.Close();
        xml_.Leaf("properties").Attr("ea_type", c.type).Attr("direction", c.direction);
        if (!c.subtype.empty()) xml_.Attr("subtype", c.subtype);
        if (!c.stereotype.empty()) xml_.Attr("stereotype", c.stereotype);
        if (!c.notes.empty()) xml_.Attr("documentation", c.notes);
        xml_.Close();
        WriteStereotypes(c.guid, c.stereotype);
        WriteTags(TagOwner::Connector, c.id, id);
        xml_.Close();
    }

    void WriteDiagrams() {
        xml_.Open("diagrams");
        for (const PackageRow* package : packages_) {
            for (const DiagramRow* diagram : store_.DiagramsOfPackage(package->id)) {
                xml_.Open("diagram").Attr("xmi:id", Id(*diagram));
                xml_.Leaf("model").Attr("package", Id(*package));
                xml_.Close();
                xml_.Leaf("properties").Attr("name", diagram->name).Attr("type", diagram->type);
                if (!diagram->notes.empty()) xml_.Attr("documentation", diagram->notes);
                xml_.Close();
                xml_.Open("elements");
                for (const DiagramObjectRow* shown : store_.ObjectsOfDiagram(diagram->id)) {
                    const std::string geometry = "Left=" + std::to_string(shown->left) +
                                                 ";Top=" + std::to_string(shown->top) +
                                                 ";Right=" + std::to_string(shown->right) +
                                                 ";Bottom=" + std::to_string(shown->bottom) + ";";
                    xml_.Leaf("element")
                        .Attr("geometry", geometry)
                        .Attr("subject", ObjectRef(shown->objectId))
                        .Attr("seqno", std::to_string(shown->sequence));
                    xml_.Close();
                }
                xml_.Close();
                xml_.Close();
            }
        }
        xml_.Close();
    }

    const ModelStore& store_;
    const PackageRow& root_;
    XmlStream xml_;
    XmiOptions options_;
    std::vector<const PackageRow*> packages_;
    std::set<int> packageIds_;
    long counter_ = 0;
};

}  // namespace

void WriteXmi(const ModelStore& store, const PackageRow& package, const std::string& fileName,
              const XmiOptions& options) {
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    fs::path partial = target;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw XmiError("Cannot write the XMI file \"" + fileName + "\"");
        bool written = false;
        try {
            Exporter(store, package, out, options).Write();
            out.flush();
            written = static_cast<bool>(out);
        } catch (...) {
            out.close();
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw;
        }
        if (!written) {
            out.close();
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw XmiError("Cannot write the XMI file \"" + fileName + "\"");
        }
    }
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw XmiError("Cannot write the XMI file \"" + fileName + "\"");
    }
}

}  // namespace modelhost
