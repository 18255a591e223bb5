/*
 * Exports one package and everything under it from the model database as an XMI 2.1 document.
 * Exporter walks the plan's packages depth first and writes four scratch files at once: the UML
 * nodes, the stereotype applications, and the extension's element and connector entries. Write
 * then assembles the real file from them, and the namespaces of its root element come from the
 * profiles the applications used along the way. A connector is written once, by the first element
 * that reaches it, which handled_ records by Connector_ID. Associations and dependencies wait in
 * packaged_ until their top-level element is closed, and the primitive types that attributes and
 * operations reference are gathered for a section of their own.
 */
#include "XmiWriter.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "Technologies.h"
#include "XmiExtension.h"
#include "XmiPlan.h"
#include "XmiRules.h"
#include "XmiSource.h"
#include "XmiStereotypes.h"
#include "platform/Text.h"

namespace modelhost {

namespace xmi {
namespace {

// How a connector appears in the UML part.
enum class Kind {
    Association,           // a packaged association, its ends owned by it or by the classes
    Generalization,        // in the specific element
    Dependency,            // a packaged client-supplier relationship of `umlType`
    InterfaceRealization,  // in the realizing element
    PackageImport,         // in the importing package
    PackageMerge,          // in the merging package
    NoteLink,              // the note's annotated element
    None,                  // only in EA's extension
};

// umlType is set only for Kind::Dependency, where it gives the packaged node's xmi:type; it stays
// null for every other kind.
struct ConnectorKind {
    Kind kind;
    const char* umlType = nullptr;
};

// Tests run in order, with case-insensitive comparisons, so association kinds are matched first.
// For example, a Dependency stereotyped "import" between two packages is a PackageImport, but
// between two classes it is a uml:Dependency. A Realisation whose end is an Interface is an
// InterfaceRealization, and any type not listed here is None.
ConnectorKind KindOf(const Row& c) {
    const std::string_view type = c[con::Connector_Type];
    // Only the Dependency case reads this flag.
    const bool packages =
        SameText(c[con::StartType], "Package") && SameText(c[con::EndType], "Package");
    if (IsAssociationKind(type)) return {Kind::Association};
    if (SameText(type, "Generalization")) return {Kind::Generalization};
    if (SameText(type, "NoteLink")) return {Kind::NoteLink};
    // A "Package" connector is a merge only with the "merge" stereotype; any other stereotype, or
    // none, makes it an import.
    if (SameText(type, "Package"))
        return {SameText(c[con::Stereotype], "merge") ? Kind::PackageMerge : Kind::PackageImport};
    if (SameText(type, "Dependency"))
        return packages && SameText(c[con::Stereotype], "import")
                   ? ConnectorKind{Kind::PackageImport}
                   : ConnectorKind{Kind::Dependency, "uml:Dependency"};
    if (SameText(type, "Usage")) return {Kind::Dependency, "uml:Usage"};
    if (SameText(type, "Realisation") || SameText(type, "Realization"))
        return SameText(c[con::EndType], "Interface")
                   ? ConnectorKind{Kind::InterfaceRealization}
                   : ConnectorKind{Kind::Dependency, "uml:Realization"};
    if (SameText(type, "Abstraction")) return {Kind::Dependency, "uml:Abstraction"};
    if (SameText(type, "Substitution")) return {Kind::Dependency, "uml:Substitution"};
    return {Kind::None};
}

// The metaclass a connector's stereotype applications name.
std::string ConnectorMetaclass(const Row& c) {
    const ConnectorKind kind = KindOf(c);
    switch (kind.kind) {
        case Kind::Association:
            return "Association";
        case Kind::Generalization:
            return "Generalization";
        case Kind::Dependency:
            // Strips the four characters of "uml:", so "uml:Usage" gives "Usage". umlType is set
            // for every Dependency that KindOf returns.
            return std::string(kind.umlType).substr(4);
        case Kind::InterfaceRealization:
            return "InterfaceRealization";
        case Kind::PackageImport:
            return "PackageImport";
        case Kind::PackageMerge:
            return "PackageMerge";
        case Kind::NoteLink:
        case Kind::None:
            break;
    }
    // NoteLink and None have no UML metaclass, so the connector type itself, made into an XML
    // name, is used instead.
    return XmlName(c[con::Connector_Type]);
}

// Elements that EA keeps out of the UML part.
bool OnlyInExtension(std::string_view type) {
    for (const char* kind : {"Text", "Boundary", "ProxyConnector"})
        if (SameText(type, kind)) return true;
    return false;
}

// Callers drop the first four characters to get a metaclass, so "Object" yields
// "InstanceSpecification" and "Class" yields "Class".
std::string UmlType(std::string_view type) {
    if (SameText(type, "Object")) return "uml:InstanceSpecification";
    return "uml:" + std::string(type);
}

// The ids of a connector's start and end, built from the end's guid and type. Callers compare them
// with an element's own id to learn which end that element is.
Id StartId(const Row& c) {
    return ObjectId(c[con::StartGuid], c[con::StartType]);
}
Id EndRefId(const Row& c) {
    return ObjectId(c[con::EndGuid], c[con::EndType]);
}

// One primitive type that the UML part references, recorded by PrimitiveRef the first time its id
// is seen.
struct PrimitiveType {
    std::string id;
    std::string name;
    std::string language;
};

// Used once per export. The third XmlOutput argument matches the depth at which each scratch file
// is later included: under uml:Model for u_ and s_, and under elements or connectors in the
// extension for x_ and c_.
class Exporter {
  public:
    // Members are initialised in declaration order, so technologies_ and tagIds_ exist before
    // applications_ and extension_ take references to them, and each scratch file exists before
    // its XmlOutput.
    Exporter(Database& db, int packageId, OutputFile& out, const std::filesystem::path& folder,
             const XmiOptions& options)
        : source_(db),
          plan_(source_, packageId),
          options_(options),
          technologies_(Technologies::Load(options.technologies)),
          applications_(technologies_),
          extension_(tagIds_),
          f_(out, options.indent),
          modelFile_(OutputFile::Scratch(folder)),
          applicationFile_(OutputFile::Scratch(folder)),
          elementFile_(OutputFile::Scratch(folder)),
          connectorFile_(OutputFile::Scratch(folder)),
          u_(modelFile_, options.indent, 2),
          s_(applicationFile_, options.indent, 2),
          x_(elementFile_, options.indent, 3),
          c_(connectorFile_, options.indent, 3) {
        // handled_ is indexed directly by Connector_ID, so it gets the highest id plus one slots.
        // FirstReached skips any id beyond its size.
        Statement last = db.Prepare("SELECT MAX(Connector_ID) FROM t_connector");
        if (last.Step()) handled_.assign(static_cast<std::size_t>(last.Int(0)) + 1, false);
    }

    void Write();

  private:
    void WritePackage(int index);
    void PackageConnectors(const ElementData& object, std::string_view packageId);
    // Writes the element's UML node and leaves it open; false when it has none.
    bool WriteElement(const ElementSlot& slot, const PackageNode& package);
    // Returns whether a UML node was opened and left open for the caller to close.
    bool UmlElement(const ElementData& e, const ElementSlot& slot);
    void Comment(const ElementData& e);
    void Property(const Row& attribute, long long counter, std::string_view language);
    void Literal(const Row& attribute, std::string_view language);
    void Operation(const Row& operation, std::string_view language);
    void AssociationEnd(const char* tag, const Row& c, bool sourceEnd, long long counter);
    void PackagedConnector(const Row& c);
    void OwnedConnectors(const ElementData& e);
    // The connectors of `e` that no element before it reached: their extension entries
    // and applications now, their UML nodes when the enclosing element is closed.
    void FirstReached(const ElementData& e, std::vector<Row>& packaged);
    void FlushPackaged();
    std::string PrimitiveRef(std::string_view language, std::string_view type);
    void Values(std::string_view ownerId, long long counter, const std::string& lower,
                const std::string& upper);
    void PrimitiveTypes();
    void Diagrams();

    Source source_;
    Plan plan_;
    XmiOptions options_;
    Technologies technologies_;
    StereotypeApplications applications_;
    TagIds tagIds_;
    ExtensionWriter extension_;
    XmlOutput f_;  // the file itself, written when the sections are complete
    OutputFile modelFile_, applicationFile_, elementFile_, connectorFile_;
    XmlOutput u_, s_, x_, c_;
    // Set once a connector's extension entry and applications have been written, so the
    // connector's other end does not write them again.
    std::vector<bool> handled_;  // by Connector_ID
    std::vector<Row> packaged_;  // connectors to write after the current top element
    // Reused for every element so that its row lists keep their capacity from one element to the
    // next.
    ElementData element_;
    // Scratch lists refilled for each connector, diagram and package instead of being allocated
    // anew.
    RowList connectorTags_, connectorXrefs_, diagramObjects_, diagramLinks_, diagrams_;
    RowList packageRows_;
    // primitives_ keeps the order of first reference, and primitiveIds_ makes each id appear there
    // once.
    std::vector<PrimitiveType> primitives_;
    std::unordered_set<std::string> primitiveIds_;
};

void Exporter::Write() {
    // The model first: the namespaces of the root are those its applications used.
    WritePackage(plan_.Root());
    // Everything after this point goes straight into the final file, which includes the four
    // scratch files whole.
    f_.Declaration();
    f_.Open("xmi:XMI")
        .Attr("xmlns:xmi", "http://schema.omg.org/spec/XMI/2.1")
        .Attr("xmi:version", "2.1")
        .Attr("xmlns:uml", "http://schema.omg.org/spec/UML/2.1");
    for (const ProfileNamespace& space : applications_.Namespaces())
        f_.Attr("xmlns:" + space.prefix, space.uri);
    f_.Open("xmi:Documentation")
        .Attr("exporter", "Enterprise Architect")
        .Attr("exporterVersion", "6.5")
        .Attr("exporterID", "1704");
    f_.Close();
    f_.Open("uml:Model")
        .Attr("xmi:type", "uml:Model")
        .Attr("name", "EA_Model")
        .Attr("visibility", "public");
    f_.Include(modelFile_);
    // The applications follow the whole package tree inside uml:Model, as siblings of the root
    // package.
    f_.Include(applicationFile_);
    f_.Close();
    f_.Open("xmi:Extension").Attr("extender", "Enterprise Architect").Attr("extenderID", "6.5");
    f_.Open("elements");
    f_.Include(elementFile_);
    f_.Close();
    f_.Open("connectors");
    f_.Include(connectorFile_);
    f_.Close();
    // Written after the walk, when primitives_ holds every type that was referenced.
    PrimitiveTypes();
    f_.Open("profiles");
    applications_.WriteProfiles(f_);
    f_.Close();
    if (options_.includeDiagrams) Diagrams();
    // Closes the extension and xmi:XMI that are still open.
    f_.CloseAll();
}

// Opens the package's node and writes its extension entry, its imports and merges, its elements in
// nesting order, its applications and then its child packages. The node is closed only after the
// children, so they nest inside it.
void Exporter::WritePackage(int index) {
    const PackageNode& node = plan_.Packages()[static_cast<std::size_t>(index)];
    const Row& row = node.row;
    const Id id = PackageId(row[pkg::ea_guid]);
    // Null for a package whose parent is not in the plan, such as the root. The extension entry
    // then gets an empty parent id and name.
    const PackageNode* parent = plan_.Find(static_cast<int>(row.Int(pkg::Parent_ID)));
    std::optional<ElementData> object;
    // A negative index means the package has no element row, so it has no tags, connectors or
    // stereotype applications.
    if (node.object >= 0) {
        object.emplace();
        object->object = plan_.PackageObjects()[static_cast<std::size_t>(node.object)];
        const int objectId = static_cast<int>(object->object.Int(obj::Object_ID));
        source_.ElementTags(objectId, object->tags);
        source_.Xrefs(object->object[obj::ea_guid], object->xrefs);
        source_.Connectors(objectId, object->connectors);
    }
    u_.Open("packagedElement")
        .Attr("xmi:type", "uml:Package")
        .Attr("xmi:id", id)
        .Attr("name", row[pkg::Name])
        .Attr("visibility", "public");
    extension_.Package(x_, row, object ? &*object : nullptr,
                       parent ? PackageId(parent->row[pkg::ea_guid]) : Id(),
                       parent ? parent->row[pkg::Name] : std::string_view());
    // Imports and merges come first in the package node, followed by the connectors first reached
    // through the package's own element.
    if (object) PackageConnectors(*object, id);

    // The package's element rows in one read when there are not too many; memory stays
    // flat for a package of any size, as the rows are then read one by one.
    constexpr std::size_t kPackageRows = 2000;
    const int packageId = static_cast<int>(row.Int(pkg::Package_ID));
    source_.KnowObjects(
        source_.PackageElements(packageId, kPackageRows, packageRows_) ? &packageRows_ : nullptr);
    const auto [first, last] = plan_.Elements(packageId);
    // One entry per open ancestor level of the current slot; an entry is false when that ancestor
    // wrote no UML node but still has children.
    std::vector<bool> open;  // per nesting level: whether a UML node is open
    // Closes levels deeper than depth. When the stack empties, a top-level element has just
    // closed, so its deferred associations and dependencies are written as its siblings.
    auto closeTo = [&](std::size_t depth) {
        while (open.size() > depth) {
            if (open.back()) u_.Close();
            open.pop_back();
            if (open.empty()) FlushPackaged();
        }
    };
    for (const ElementSlot* slot = first; slot != last; ++slot) {
        // Slots come in depth-first order. For depths 0, 1, 2, 1 the stack holds two entries at
        // the last slot, and closeTo(1) closes only the first depth-1 node, keeping the top
        // element open.
        closeTo(static_cast<std::size_t>(slot->depth));
        const bool opened = WriteElement(*slot, node);
        // A slot is a parent exactly when the next slot is deeper, so it stays open and is pushed
        // rather than closed.
        const bool parentOfNext = slot + 1 != last && (slot + 1)->depth > slot->depth;
        if (parentOfNext) {
            open.push_back(opened);
        } else {
            if (opened) u_.Close();
            // A top-level element without children flushes here; one with children flushes when
            // closeTo pops its entry.
            if (slot->depth == 0) FlushPackaged();
        }
    }
    // Closes whatever is still open after the last slot and flushes the last top element's
    // connectors.
    closeTo(0);

    // The package's own applications, with loose tags, are written after those of its elements.
    if (object)
        applications_.Write(s_, "Package", id,
                            StereotypesOf(object->xrefs, object->object[obj::Stereotype]),
                            object->tags, true);
    for (int child : node.children) WritePackage(child);
    u_.Close();
}

// Only the importing or merging side, the start of the connector, writes packageImport or
// packageMerge. Associations and dependencies first reached here are written at once, inside the
// package node.
void Exporter::PackageConnectors(const ElementData& object, std::string_view packageId) {
    for (const Row& c : object.connectors) {
        const ConnectorKind kind = KindOf(c);
        const bool importing = StartId(c) == packageId;
        if (importing && (kind.kind == Kind::PackageImport || kind.kind == Kind::PackageMerge)) {
            const bool merge = kind.kind == Kind::PackageMerge;
            u_.Open(merge ? "packageMerge" : "packageImport")
                .Attr("xmi:type", merge ? "uml:PackageMerge" : "uml:PackageImport")
                .Attr("xmi:id", ElementId(c[con::ea_guid]))
                .Attr(merge ? "mergedPackage" : "importedPackage", EndRefId(c));
            u_.Close();
        }
    }
    std::vector<Row> packaged;
    FirstReached(object, packaged);
    for (const Row& c : packaged) PackagedConnector(c);
}

bool Exporter::WriteElement(const ElementSlot& slot, const PackageNode& package) {
    // One element's rows at a time, in lists kept from the element before.
    ElementData& e = element_;
    // Uses the row from the package's bulk read when there is one. A missing object writes nothing
    // and yields false, and its connectors are not marked handled.
    if (const Row* known = source_.Known(slot.id))
        e.object = *known;
    else if (!source_.Object(slot.id, e.object))
        return false;
    source_.Attributes(slot.id, e.attributes);
    // These lists only grow, so entries beyond the current attribute count keep stale rows, but
    // every loop stops at attributes.size().
    if (e.attributeTags.size() < e.attributes.size()) {
        e.attributeTags.resize(e.attributes.size());
        e.attributeXrefs.resize(e.attributes.size());
    }
    for (std::size_t i = 0; i < e.attributes.size(); ++i) {
        const Row& attribute = e.attributes[i];
        source_.AttributeTags(static_cast<int>(attribute.Int(att::ID)), e.attributeTags[i]);
        source_.Xrefs(attribute[att::ea_guid], e.attributeXrefs[i]);
    }
    source_.Operations(slot.id, e.operations);
    source_.Connectors(slot.id, e.connectors);
    source_.ElementTags(slot.id, e.tags);
    source_.Xrefs(e.object[obj::ea_guid], e.xrefs);

    // The UML node goes first and stays open. The extension entry and the applications go to other
    // scratch files, so writing them now does not change the UML nesting.
    const bool opened = UmlElement(e, slot);
    extension_.Element(x_, e, PackageId(package.row[pkg::ea_guid]), package.row.Text(pkg::Name));
    const Id id = ElementId(e.object[obj::ea_guid]);
    // For example, an Object element gives the metaclass "InstanceSpecification".
    const std::string metaclass = UmlType(e.object[obj::Object_Type]).substr(4);
    applications_.Write(s_, metaclass, id, StereotypesOf(e.xrefs, e.object[obj::Stereotype]),
                        e.tags, true);
    // Attributes get no loose-tag applications, and their stereotypes come only from their t_xref
    // rows.
    for (std::size_t i = 0; i < e.attributes.size(); ++i)
        applications_.Write(s_, "Attribute", ElementId(e.attributes[i][att::ea_guid]),
                            StereotypesOf(e.attributeXrefs[i], {}), e.attributeTags[i], false);
    // Associations and dependencies reached here wait in packaged_ until the top-level element
    // closes, because they cannot sit inside a classifier's node.
    FirstReached(e, packaged_);
    return opened;
}

// A connector sits in the connector lists of both its ends, so handled_ lets only the first end
// that is written emit its extension entry and applications.
void Exporter::FirstReached(const ElementData& e, std::vector<Row>& packaged) {
    for (const Row& c : e.connectors) {
        const auto id = static_cast<std::size_t>(c.Int(con::Connector_ID));
        if (id >= handled_.size() || handled_[id]) continue;
        handled_[id] = true;
        RowList& tags = connectorTags_;
        RowList& xrefs = connectorXrefs_;
        source_.ConnectorTags(static_cast<int>(id), tags);
        source_.Xrefs(c[con::ea_guid], xrefs);
        extension_.Connector(c_, c, tags, xrefs);
        applications_.Write(s_, ConnectorMetaclass(c), ElementId(c[con::ea_guid]),
                            StereotypesOf(xrefs, {}), tags, false);
        const Kind kind = KindOf(c).kind;
        // Only these two kinds become packaged elements. Generalizations and interface
        // realizations go inside their element, and imports and merges inside their package.
        if (kind == Kind::Association || kind == Kind::Dependency) packaged.push_back(c);
    }
}

// Writes at u_'s current level, which after a top element has closed is inside the package node.
void Exporter::FlushPackaged() {
    for (const Row& c : packaged_) PackagedConnector(c);
    packaged_.clear();
}

// A Note becomes an ownedComment and an extension-only type writes nothing. Any other type becomes
// a packagedElement, or a nestedClassifier when it is nested in another element.
bool Exporter::UmlElement(const ElementData& e, const ElementSlot& slot) {
    const Row& o = e.object;
    const std::string_view type = o[obj::Object_Type];
    if (SameText(type, "Note")) {
        Comment(e);
        return true;
    }
    if (OnlyInExtension(type)) return false;
    const Id id = ElementId(o[obj::ea_guid]);
    const std::string_view language = o[obj::GenType];
    u_.Open(slot.depth > 0 ? "nestedClassifier" : "packagedElement")
        .Attr("xmi:type", UmlType(type))
        .Attr("xmi:id", id)
        .Attr("name", o[obj::Name])
        .Attr("visibility", Visibility(o[obj::Scope]));
    if (o.Int(obj::Abstract) != 0) u_.Attr("isAbstract", "true");
    // Only the specific element, the start of the connector, writes the generalization.
    for (const Row& c : e.connectors)
        if (KindOf(c).kind == Kind::Generalization && StartId(c) == id) {
            u_.Open("generalization")
                .Attr("xmi:type", "uml:Generalization")
                .Attr("xmi:id", ElementId(c[con::ea_guid]))
                .Attr("general", EndRefId(c));
            u_.Close();
        }
    // Each property uses two LI ids. With slot.counter 10, the first property's bounds get 11 and
    // 12 and the second's 13 and 14, while enumeration literals use none.
    long long counter = slot.counter;
    for (const Row& attribute : e.attributes) {
        if (slot.literals) {
            Literal(attribute, language);
        } else {
            Property(attribute, counter, language);
            counter += 2;
        }
    }
    // Association ends and interface realizations come after the properties and before the
    // operations.
    OwnedConnectors(e);
    for (const Row& operation : e.operations) Operation(operation, language);
    return true;
}

// Leaves the comment open, and UmlElement reports it as opened so that the caller closes it.
void Exporter::Comment(const ElementData& e) {
    const Id id = ElementId(e.object[obj::ea_guid]);
    u_.Open("ownedComment")
        .Attr("xmi:type", "uml:Comment")
        .Attr("xmi:id", id)
        .AttrIf("body", e.object[obj::Note]);
    for (const Row& c : e.connectors) {
        if (KindOf(c).kind != Kind::NoteLink) continue;
        // Names whichever end of the NoteLink is not the note itself.
        u_.Open("annotatedElement").Attr("xmi:idref", StartId(c) == id ? EndRefId(c) : StartId(c));
        u_.Close();
    }
}

void Exporter::OwnedConnectors(const ElementData& e) {
    const auto objectId = e.object.Int(obj::Object_ID);
    const Id id = ElementId(e.object[obj::ea_guid]);
    for (const Row& c : e.connectors) {
        const Kind kind = KindOf(c).kind;
        if (kind == Kind::Association) {
            // The plan's counters give the LI ids for the bounds of each end of this association.
            const auto counters = plan_.Ends(static_cast<int>(c.Int(con::Connector_ID)));
            // A navigable end is a property of the class at the other end.
            if (c.Int(con::Start_Object_ID) == objectId &&
                Navigable(c[con::DestStyle], c[con::Direction], false))
                AssociationEnd("ownedAttribute", c, false, counters.target);
            // A self-association satisfies both tests, so the class owns both of its ends.
            if (c.Int(con::End_Object_ID) == objectId &&
                Navigable(c[con::SourceStyle], c[con::Direction], true))
                AssociationEnd("ownedAttribute", c, true, counters.source);
        } else if (kind == Kind::InterfaceRealization && StartId(c) == id) {
            // Only the realizing element, the start of the connector, writes the realization; the
            // interface at the end is both supplier and contract.
            u_.Open("interfaceRealization")
                .Attr("xmi:type", "uml:InterfaceRealization")
                .Attr("xmi:id", ElementId(c[con::ea_guid]))
                .AttrIf("name", c[con::Name])
                .Attr("visibility", "public")
                .Attr("supplier", EndRefId(c))
                .Attr("client", id)
                .Attr("contract", EndRefId(c));
            u_.Close();
        }
    }
}

// Lower and upper bounds take ids counter and counter + 1 under the owner's id. An upper bound
// that IsUnlimited accepts is written as a LiteralUnlimitedNatural with the value -1.
void Exporter::Values(std::string_view ownerId, long long counter, const std::string& lower,
                      const std::string& upper) {
    u_.Open("lowerValue")
        .Attr("xmi:type", "uml:LiteralInteger")
        .Attr("xmi:id", CountedId("LI", counter, ownerId))
        .Attr("value", lower);
    u_.Close();
    const bool unlimited = IsUnlimited(upper);
    u_.Open("upperValue")
        .Attr("xmi:type", unlimited ? "uml:LiteralUnlimitedNatural" : "uml:LiteralInteger")
        .Attr("xmi:id", CountedId("LI", counter + 1, ownerId))
        .Attr("value", unlimited ? std::string("-1") : upper);
    u_.Close();
}

void Exporter::Property(const Row& a, long long counter, std::string_view language) {
    const Id id = ElementId(a[att::ea_guid]);
    u_.Open("ownedAttribute")
        .Attr("xmi:type", "uml:Property")
        .Attr("xmi:id", id)
        .Attr("name", a[att::Name])
        .Attr("visibility", Visibility(a[att::Scope]))
        .Attr("isStatic", a.Int(att::IsStatic) != 0)
        .Attr("isReadOnly", a.Int(att::Const) != 0)
        .Attr("isDerived", a.Int(att::Derived) != 0)
        .Attr("isOrdered", a.Int(att::IsOrdered) != 0)
        .Attr("isUnique", a.Int(att::AllowDuplicates) == 0)
        .Attr("isDerivedUnion", false);
    // With a classifier guid the type references that element and is written before the bounds.
    // Otherwise the Type text becomes a primitive type reference, written after the bounds.
    const bool classified = !a.Text(att::ClassifierGuid).empty();
    if (classified) {
        u_.Open("type").Attr("xmi:idref", ObjectId(a[att::ClassifierGuid], a[att::ClassifierType]));
        u_.Close();
    }
    // Empty bounds default to 1, so an attribute with no bounds is written with lower 1 and upper
    // 1.
    const std::string lower = a.Text(att::LowerBound).empty() ? "1" : a.Text(att::LowerBound);
    const std::string upper = a.Text(att::UpperBound).empty() ? "1" : a.Text(att::UpperBound);
    Values(id, counter + 1, lower, upper);
    if (!classified && !a.Text(att::Type).empty()) {
        u_.Open("type").Attr("xmi:idref", PrimitiveRef(language, a[att::Type]));
        u_.Close();
    }
    u_.Close();
}

void Exporter::Literal(const Row& a, std::string_view language) {
    u_.Open("ownedLiteral")
        .Attr("xmi:type", "uml:EnumerationLiteral")
        .Attr("xmi:id", ElementId(a[att::ea_guid]))
        .Attr("name", a[att::Name])
        .Attr("visibility", Visibility(a[att::Scope]));
    // A literal with a type text records that type as a primitive, as properties do.
    if (!a.Text(att::Type).empty()) u_.Attr("classifier", PrimitiveRef(language, a[att::Type]));
    u_.Close();
}

void Exporter::Operation(const Row& operation, std::string_view language) {
    const Id id = ElementId(operation[opr::ea_guid]);
    u_.Open("ownedOperation")
        .Attr("xmi:id", id)
        .Attr("name", operation[opr::Name])
        .Attr("visibility", Visibility(operation[opr::Scope]))
        .Attr("concurrency", "sequential");
    const std::string_view type = operation[opr::Type];
    // No return parameter is written for an empty or "void" type, compared case-insensitively.
    // Otherwise its id is counter 0 under the operation's id.
    if (!type.empty() && !SameText(type, "void")) {
        u_.Open("ownedParameter")
            .Attr("xmi:id", CountedId("RT", 0, id))
            .Attr("name", "return")
            .Attr("direction", "return")
            .Attr("type", PrimitiveRef(language, type));
        u_.Close();
    }
    u_.Close();
}

// The source end's type is the start element and the target end's type is the end element. Both
// the class-owned and the association-owned forms of an end share this node.
void Exporter::AssociationEnd(const char* tag, const Row& c, bool sourceEnd, long long counter) {
    const Id association = ElementId(c[con::ea_guid]);
    const std::string_view style = c[sourceEnd ? con::SourceStyle : con::DestStyle];
    const Id id = EndId(association, sourceEnd);
    u_.Open(tag)
        .Attr("xmi:type", "uml:Property")
        .Attr("xmi:id", id)
        .AttrIf("name", c[sourceEnd ? con::SourceRole : con::DestRole])
        .Attr("visibility", Visibility(c[sourceEnd ? con::SourceAccess : con::DestAccess]))
        .Attr("association", association)
        .Attr("isStatic", false)
        .Attr("isReadOnly",
              SameText(c[sourceEnd ? con::SourceChangeable : con::DestChangeable], "frozen"))
        .Attr("isDerived", StyleValue(style, "Derived") == "1")
        .Attr("isOrdered", c.Int(sourceEnd ? con::SourceIsOrdered : con::DestIsOrdered) != 0)
        .Attr("isUnique", StyleValue(style, "AllowDuplicates") != "1")
        .Attr("isDerivedUnion", StyleValue(style, "Union") == "1")
        // The whole's end holds the diamond; UML marks the property that holds the part.
        .Attr("aggregation",
              AggregationKind(c.Int(sourceEnd ? con::DestIsAggregate : con::SourceIsAggregate)));
    u_.Open("type").Attr("xmi:idref", sourceEnd ? StartId(c) : EndRefId(c));
    u_.Close();
    const auto bounds = ParseMultiplicity(c[sourceEnd ? con::SourceCard : con::DestCard]);
    // Bounds are written only when the multiplicity parses and the plan gave the end a positive
    // counter.
    if (bounds && counter > 0) Values(id, counter, bounds->lower, bounds->upper);
    u_.Close();
}

// A dependency is one flat node. An association lists both member ends and owns, as ownedEnd, each
// end that no class takes as a property.
void Exporter::PackagedConnector(const Row& c) {
    const ConnectorKind kind = KindOf(c);
    const Id id = ElementId(c[con::ea_guid]);
    if (kind.kind == Kind::Dependency) {
        u_.Open("packagedElement")
            .Attr("xmi:type", kind.umlType)
            .Attr("xmi:id", id)
            .AttrIf("name", c[con::Name])
            .Attr("visibility", "public")
            .Attr("supplier", EndRefId(c))
            .Attr("client", StartId(c));
        u_.Close();
        return;
    }
    const auto counters = plan_.Ends(static_cast<int>(c.Int(con::Connector_ID)));
    const bool startInside =
        plan_.ObjectInside(c[con::StartType], c.Int(con::StartPackage), c.Int(con::StartPdata1));
    const bool endInside =
        plan_.ObjectInside(c[con::EndType], c.Int(con::EndPackage), c.Int(con::EndPdata1));
    u_.Open("packagedElement")
        .Attr("xmi:type", "uml:Association")
        .Attr("xmi:id", id)
        .AttrIf("name", c[con::Name])
        .Attr("visibility", "public");
    // The target end comes first and then the source end, in both memberEnd and ownedEnd.
    for (const bool sourceEnd : {false, true}) {
        u_.Open("memberEnd").Attr("xmi:idref", EndId(id, sourceEnd));
        u_.Close();
        // The end is a property of the element at the other end when it is navigable and
        // that element is exported; else the association owns it.
        const bool ownedByClass = Navigable(c[sourceEnd ? con::SourceStyle : con::DestStyle],
                                            c[con::Direction], sourceEnd) &&
                                  (sourceEnd ? endInside : startInside) &&
                                  !OnlyInExtension(c[sourceEnd ? con::EndType : con::StartType]);
        if (!ownedByClass)
            AssociationEnd("ownedEnd", c, sourceEnd, sourceEnd ? counters.source : counters.target);
    }
    u_.Close();
}

// Records the type on its first reference and returns its id on every call.
std::string Exporter::PrimitiveRef(std::string_view language, std::string_view type) {
    std::string id = PrimitiveTypeId(language, type);
    if (primitiveIds_.insert(id).second)
        primitives_.push_back(PrimitiveType{id, std::string(type), std::string(language)});
    return id;
}

// Writes nothing when no type was referenced. Otherwise it writes one package per language, in the
// order each language was first used, with each type inside its language's package.
void Exporter::PrimitiveTypes() {
    if (primitives_.empty()) return;
    f_.Open("primitivetypes");
    f_.Open("packagedElement")
        .Attr("xmi:type", "uml:Package")
        .Attr("xmi:id", "EAPrimitiveTypesPackage")
        .Attr("name", "EA_PrimitiveTypes_Package")
        .Attr("visibility", "public");
    std::vector<std::string> languages;
    for (const PrimitiveType& type : primitives_) {
        // The language prefix without its first two characters names the language's package and
        // its id.
        const std::string language = LanguagePrefix(type.language).substr(2);
        if (std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    }
    for (const std::string& language : languages) {
        f_.Open("packagedElement")
            .Attr("xmi:type", "uml:Package")
            .Attr("xmi:id", "EA" + language + "TypesPackage")
            .Attr("name", "EA_" + language + "_Types_Package")
            .Attr("visibility", "public");
        for (const PrimitiveType& type : primitives_) {
            if (LanguagePrefix(type.language).substr(2) != language) continue;
            f_.Open("packagedElement")
                .Attr("xmi:type", "uml:PrimitiveType")
                .Attr("xmi:id", type.id)
                .Attr("name", type.name)
                .Attr("visibility", "public");
            const std::string generic = source_.GenericType(type.language, type.name);
            // A type whose generic type is one of these four UML primitives is made a
            // specialisation of it. At most one name can match.
            for (const char* uml : {"Integer", "Boolean", "String", "UnlimitedNatural"}) {
                if (generic != uml) continue;
                f_.Open("generalization")
                    .Attr("xmi:type", "uml:Generalization")
                    .Attr("xmi:id", type.id + "_General");
                f_.Open("general").Attr(
                    "href", std::string("http://schema.omg.org/spec/UML/2.1/uml.xml#") + uml);
                f_.Close();
                f_.Close();
            }
            f_.Close();
        }
        f_.Close();
    }
    f_.Close();
    f_.Close();
}

// Walks the packages depth first with a stack. Children are pushed in reverse so that they are
// popped in their own order, the same order WritePackage uses.
void Exporter::Diagrams() {
    f_.Open("diagrams");
    std::vector<int> pending{plan_.Root()};
    while (!pending.empty()) {
        const PackageNode& node = plan_.Packages()[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        const Id packageId = PackageId(node.row[pkg::ea_guid]);
        source_.Diagrams(static_cast<int>(node.row.Int(pkg::Package_ID)), diagrams_);
        for (const Row& diagram : diagrams_) {
            const int diagramId = static_cast<int>(diagram.Int(dgm::Diagram_ID));
            source_.DiagramObjects(diagramId, diagramObjects_);
            source_.DiagramLinks(diagramId, diagramLinks_);
            extension_.Diagram(f_, diagram, packageId, diagramObjects_, diagramLinks_);
        }
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            pending.push_back(*it);
    }
    f_.Close();
}

}  // namespace
}  // namespace xmi

// Builds the document under the name plus ".part" and renames it to the real name only once it is
// complete and closed.
void WriteXmi(Database& db, int packageId, const std::filesystem::path& fileName,
              const XmiOptions& options) {
    namespace fs = std::filesystem;
    fs::path partial = fileName;
    partial += ".part";
    // A bare file name uses the current folder, and the scratch files are created in that same
    // folder.
    const fs::path folder = fileName.has_parent_path() ? fileName.parent_path() : fs::path(".");
    // One read transaction: the export sees one state of the model, and SQLite takes its
    // file lock once instead of once per query.
    db.Execute("SAVEPOINT xmi_export");
    try {
        OutputFile out = OutputFile::Create(partial);
        xmi::Exporter(db, packageId, out, folder, options).Write();
        out.Put('\n');
        out.Close();
        std::error_code ec;
        fs::rename(partial, fileName, ec);
        if (ec)
            throw XmiError("Cannot write the XMI file \"" + fileName.string() +
                           "\": " + ec.message());
    } catch (...) {
        // On any failure the partial file is removed and the savepoint released before the
        // exception is rethrown, so a failed export leaves no ".part" file.
        std::error_code ignored;
        fs::remove(partial, ignored);
        db.Execute("RELEASE xmi_export");
        throw;
    }
    db.Execute("RELEASE xmi_export");
}

}  // namespace modelhost
