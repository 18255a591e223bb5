/*
 * Wraps rows of the shared ModelStore as automation objects. Each Make* factory turns a row
 * pointer into a COM object that holds the store and that pointer, or gives nil for a nil row.
 * Every class serves its typed getters through ReturnText, ReturnValue or ReturnObject. It also
 * registers the same properties by name and dispatch id in AddMembers, so both routes read the
 * same row fields. Child lists come from ListOf as Collections over the row pointers picked at the
 * moment of the call. Tag collections instead ask the store on every load, can reread one owner's
 * tags from the file, and can make new unsaved tags.
 */
#include "ModelObjects.h"

#include "Collection.h"
#include "TaggedValue.h"

namespace modelhost {

using com::ComPtr;
using com::DispMember;

namespace {

// Each call builds a new collection object. Two reads of TaggedValues therefore give two
// collections, and both read the same store-held tag rows.
ComPtr<ea::IDualCollection> TagsOf(const StorePtr& store, TagOwner owner, int ownerId) {
    return MakeTagCollection(store, owner, ownerId);
}

}  // namespace

// The loader keeps its own copy of the picked pointers, which point into the store's row vectors.
// The make callbacks shown here capture the StorePtr, which keeps those vectors alive. The bool
// passed on each load is ignored, so every load yields items for exactly the rows picked at
// creation.
template <class Row, class MakeItem>
ComPtr<ea::IDualCollection> ListOf(std::vector<const Row*> rows, MakeItem make) {
    // Model rows other than tags do not change while the file is open; Refresh
    // rebuilds the same list.
    return ComPtr<ea::IDualCollection>(
        com::MakeCom<Collection>([rows = std::move(rows), make](bool) {
            // Items follow the order of rows. For example, attributes keep the Object_ID, Pos, ID
            // order in which the store read them, and each item is keyed by the row's name.
            std::vector<CollectionItem> items;
            items.reserve(rows.size());
            for (const Row* row : rows) items.push_back({row->name, make(row)});
            return items;
        }));
}

// Each factory gives the new object its own reference to the store that owns the row. A nil row
// returns an empty pointer instead of an object that would dereference nil in Row().
ComPtr<ea::IDualPackage> MakePackage(const StorePtr& store, const PackageRow* row) {
    return row ? ComPtr<ea::IDualPackage>(com::MakeCom<Package>(store, row)) : nullptr;
}
ComPtr<ea::IDualElement> MakeElement(const StorePtr& store, const ObjectRow* row) {
    return row ? ComPtr<ea::IDualElement>(com::MakeCom<Element>(store, row)) : nullptr;
}
ComPtr<ea::IDualAttribute> MakeAttribute(const StorePtr& store, const AttributeRow* row) {
    return row ? ComPtr<ea::IDualAttribute>(com::MakeCom<Attribute>(store, row)) : nullptr;
}
ComPtr<ea::IDualMethod> MakeMethod(const StorePtr& store, const OperationRow* row) {
    return row ? ComPtr<ea::IDualMethod>(com::MakeCom<Method>(store, row)) : nullptr;
}
ComPtr<ea::IDualConnector> MakeConnector(const StorePtr& store, const ConnectorRow* row) {
    return row ? ComPtr<ea::IDualConnector>(com::MakeCom<Connector>(store, row)) : nullptr;
}
ComPtr<ea::IDualDiagram> MakeDiagram(const StorePtr& store, const DiagramRow* row) {
    return row ? ComPtr<ea::IDualDiagram>(com::MakeCom<Diagram>(store, row)) : nullptr;
}

// Unlike ListOf, the load lambda fetches the owner's tag list from the store on every call. Tags
// that SaveTag added or changed therefore appear on the next load without rebuilding the
// collection.
ComPtr<ea::IDualCollection> MakeTagCollection(const StorePtr& store, TagOwner owner, int ownerId) {
    auto load = [store, owner, ownerId](bool fromFile) {
        // With fromFile true, ReloadTags first rereads this owner's rows from the database. Known
        // ids are overwritten in place, and the owner's list becomes what the file now holds.
        if (fromFile) store->ReloadTags(owner, ownerId);
        const auto& rows = store->TagsOf(owner, ownerId);
        std::vector<CollectionItem> items;
        items.reserve(rows.size());
        for (const TagRow* row : rows)
            items.push_back(
                {row->name, ComPtr<com::IDispatch>(com::MakeCom<TaggedValue>(store, owner, *row))});
        return items;
    };
    // The second argument is ignored. The new TaggedValue has id 0 and is not written here. When
    // handed to SaveTag, id 0 never matches byId, so it is inserted as a new row for ownerId.
    auto add = [store, owner, ownerId](const std::string& name, const std::string&) {
        TagRow row;
        row.ownerId = ownerId;
        row.name = name;
        return ComPtr<com::IDispatch>(com::MakeCom<TaggedValue>(store, owner, std::move(row)));
    };
    return ComPtr<ea::IDualCollection>(com::MakeCom<Collection>(load, add));
}

// Takes every object row, including rows of type Package that stand for packages. The order is
// Object_ID, as LoadObjects reads them.
ComPtr<ea::IDualCollection> MakeElementSet(const StorePtr& store) {
    std::vector<const ObjectRow*> rows;
    rows.reserve(store->Objects().size());
    for (const ObjectRow& row : store->Objects()) rows.push_back(&row);
    return ListOf(std::move(rows), [store](const ObjectRow* row) {
        return ComPtr<com::IDispatch>(MakeElement(store, row));
    });
}

// ---- Package ---------------------------------------------------------------------------

std::string Package::StereotypeEx() const {
    // A package's stereotypes hang off its element row's guid in the xref list, with that
    // element's Stereotype column as fallback. A package without an element row falls back to an
    // empty column, so its result is empty unless the xref list has an entry.
    const ObjectRow* element = store_->PackageElement(row_->id);
    return store_->StereotypeEx(row_->guid, element ? element->stereotype : std::string());
}

com::HRESULT Package::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Package::get_PackageGUID(com::BSTR* guid) {
    return ReturnText(guid, [&]() -> const std::string& { return row_->guid; });
}
// The element is the object row whose PDATA1 holds this package's id. If there is none,
// MakeElement receives nil and gives nil.
com::HRESULT Package::get_Element(ea::IDualElement** element) {
    return ReturnObject(element,
                        [&] { return MakeElement(store_, store_->PackageElement(row_->id)); });
}
com::HRESULT Package::get_StereotypeEx(com::BSTR* stereotypes) {
    return ReturnText(stereotypes, [&] { return StereotypeEx(); });
}
com::HRESULT Package::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otPackage; });
}
// Dispatch ids are numbered per class from 1. PackageID has no typed getter in this class and is
// served only through this table.
void Package::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(TextMember(u"PackageGUID", 2, [this] { return row_->guid; }));
    table.Add(ObjectMember<ea::IDualElement>(
        u"Element", 3, [this] { return MakeElement(store_, store_->PackageElement(row_->id)); }));
    table.Add(TextMember(u"StereotypeEx", 4, [this] { return StereotypeEx(); }));
    table.Add(IntMember(u"ObjectType", 5, [] { return ea::otPackage; }));
    table.Add(IntMember(u"PackageID", 6, [this] { return row_->id; }));
}

// ---- Element ---------------------------------------------------------------------------

ComPtr<ea::IDualCollection> Element::Attributes() const {
    // An element with no attributes gets an empty collection, because Pick returns nothing for an
    // unknown owner.
    return ListOf(store_->AttributesOf(row_->id), [store = store_](const AttributeRow* row) {
        return ComPtr<com::IDispatch>(MakeAttribute(store, row));
    });
}

// Lists the connectors in which this element is either the start or the end, in Connector_ID
// order. A connector from an element to itself appears once.
ComPtr<ea::IDualCollection> Element::Connectors() const {
    return ListOf(store_->ConnectorsOf(row_->id), [store = store_](const ConnectorRow* row) {
        return ComPtr<com::IDispatch>(MakeConnector(store, row));
    });
}

com::HRESULT Element::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Element::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otElement; });
}
// Subtype here is the numeric NType column, unlike Connector's text subtype.
com::HRESULT Element::get_Subtype(ea::LONG* subtype) {
    return ReturnValue(subtype, [&] { return row_->ntype; });
}
com::HRESULT Element::get_StereotypeEx(com::BSTR* stereotypes) {
    return ReturnText(stereotypes,
                      [&] { return store_->StereotypeEx(row_->guid, row_->stereotype); });
}
com::HRESULT Element::get_TaggedValues(ea::IDualCollection** tags) {
    return ReturnObject(tags, [&] { return TagsOf(store_, TagOwner::Element, row_->id); });
}
com::HRESULT Element::get_Attributes(ea::IDualCollection** attributes) {
    return ReturnObject(attributes, [&] { return Attributes(); });
}
com::HRESULT Element::get_Connectors(ea::IDualCollection** connectors) {
    return ReturnObject(connectors, [&] { return Connectors(); });
}
// ElementGUID, Type, Notes and ElementID have no typed getter in this class. They are reached only
// through this table.
void Element::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(IntMember(u"ObjectType", 2, [] { return ea::otElement; }));
    table.Add(IntMember(u"Subtype", 3, [this] { return row_->ntype; }));
    table.Add(TextMember(u"StereotypeEx", 4,
                         [this] { return store_->StereotypeEx(row_->guid, row_->stereotype); }));
    table.Add(ObjectMember<ea::IDualCollection>(
        u"TaggedValues", 5, [this] { return TagsOf(store_, TagOwner::Element, row_->id); }));
    table.Add(ObjectMember<ea::IDualCollection>(u"Attributes", 6, [this] { return Attributes(); }));
    table.Add(ObjectMember<ea::IDualCollection>(u"Connectors", 7, [this] { return Connectors(); }));
    table.Add(TextMember(u"ElementGUID", 8, [this] { return row_->guid; }));
    table.Add(TextMember(u"Type", 9, [this] { return row_->type; }));
    table.Add(TextMember(u"Notes", 10, [this] { return row_->notes; }));
    table.Add(IntMember(u"ElementID", 11, [this] { return row_->id; }));
}

// ---- Attribute -------------------------------------------------------------------------

com::HRESULT Attribute::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Attribute::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otAttribute; });
}
com::HRESULT Attribute::get_StereotypeEx(com::BSTR* stereotypes) {
    return ReturnText(stereotypes,
                      [&] { return store_->StereotypeEx(row_->guid, row_->stereotype); });
}
com::HRESULT Attribute::get_TaggedValues(ea::IDualCollection** tags) {
    return ReturnObject(tags, [&] { return TagsOf(store_, TagOwner::Attribute, row_->id); });
}
// AttributeGUID and Type are served only through this table, not by typed getters.
void Attribute::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(IntMember(u"ObjectType", 2, [] { return ea::otAttribute; }));
    table.Add(TextMember(u"StereotypeEx", 3,
                         [this] { return store_->StereotypeEx(row_->guid, row_->stereotype); }));
    table.Add(ObjectMember<ea::IDualCollection>(
        u"TaggedValues", 4, [this] { return TagsOf(store_, TagOwner::Attribute, row_->id); }));
    table.Add(TextMember(u"AttributeGUID", 5, [this] { return row_->guid; }));
    table.Add(TextMember(u"Type", 6, [this] { return row_->type; }));
}

// ---- Method ----------------------------------------------------------------------------

com::HRESULT Method::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Method::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otMethod; });
}
// StereotypeEx and MethodGUID exist only in this table. Method offers no tagged values in either
// route.
void Method::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(IntMember(u"ObjectType", 2, [] { return ea::otMethod; }));
    table.Add(TextMember(u"StereotypeEx", 3,
                         [this] { return store_->StereotypeEx(row_->guid, row_->stereotype); }));
    table.Add(TextMember(u"MethodGUID", 4, [this] { return row_->guid; }));
}

// ---- Connector -------------------------------------------------------------------------

com::HRESULT Connector::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Connector::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otConnector; });
}
// Returns the text SubType column. Element's Subtype is a number from NType instead.
com::HRESULT Connector::get_Subtype(com::BSTR* subtype) {
    return ReturnText(subtype, [&]() -> const std::string& { return row_->subtype; });
}
com::HRESULT Connector::get_StereotypeEx(com::BSTR* stereotypes) {
    return ReturnText(stereotypes,
                      [&] { return store_->StereotypeEx(row_->guid, row_->stereotype); });
}
com::HRESULT Connector::get_TaggedValues(ea::IDualCollection** tags) {
    return ReturnObject(tags, [&] { return TagsOf(store_, TagOwner::Connector, row_->id); });
}
// Subtype goes through TextMember here, matching the BSTR typed getter. Element registers its
// Subtype as an int.
void Connector::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(IntMember(u"ObjectType", 2, [] { return ea::otConnector; }));
    table.Add(TextMember(u"Subtype", 3, [this] { return row_->subtype; }));
    table.Add(TextMember(u"StereotypeEx", 4,
                         [this] { return store_->StereotypeEx(row_->guid, row_->stereotype); }));
    table.Add(ObjectMember<ea::IDualCollection>(
        u"TaggedValues", 5, [this] { return TagsOf(store_, TagOwner::Connector, row_->id); }));
    table.Add(TextMember(u"ConnectorGUID", 6, [this] { return row_->guid; }));
    table.Add(TextMember(u"Type", 7, [this] { return row_->type; }));
}

// ---- Diagram ---------------------------------------------------------------------------

com::HRESULT Diagram::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_->name; });
}
com::HRESULT Diagram::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otDiagram; });
}
// Diagrams expose only their name, kind and guid, with DiagramGUID reachable only by name.
void Diagram::AddMembers(com::DispatchTable& table) {
    table.Add(TextMember(u"Name", 1, [this] { return row_->name; }));
    table.Add(IntMember(u"ObjectType", 2, [] { return ea::otDiagram; }));
    table.Add(TextMember(u"DiagramGUID", 3, [this] { return row_->guid; }));
}

}  // namespace modelhost
