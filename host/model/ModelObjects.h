// The model objects of an open project file: packages, elements, attributes, methods,
// connectors and diagrams, each a view on its row in the ModelStore.
#pragma once

#include <memory>

#include "AutomationObject.h"
#include "ModelStore.h"

namespace modelhost {

using StorePtr = std::shared_ptr<ModelStore>;

// Each answers nil for a nil row.
com::ComPtr<ea::IDualPackage> MakePackage(const StorePtr& store, const PackageRow* row);
// Like MakePackage, each returns an empty pointer when row is nil.
com::ComPtr<ea::IDualElement> MakeElement(const StorePtr& store, const ObjectRow* row);
com::ComPtr<ea::IDualAttribute> MakeAttribute(const StorePtr& store, const AttributeRow* row);
com::ComPtr<ea::IDualMethod> MakeMethod(const StorePtr& store, const OperationRow* row);
com::ComPtr<ea::IDualConnector> MakeConnector(const StorePtr& store, const ConnectorRow* row);
com::ComPtr<ea::IDualDiagram> MakeDiagram(const StorePtr& store, const DiagramRow* row);
// The result rereads the store on each load and can create new tags that are not yet saved.
com::ComPtr<ea::IDualCollection> MakeTagCollection(const StorePtr& store, TagOwner owner,
                                                   int ownerId);
// Every element of the model, in the order of their ids.
com::ComPtr<ea::IDualCollection> MakeElementSet(const StorePtr& store);

// Holds a shared reference to the store and a pointer into its package rows. The pointer stays
// valid while the store keeps those rows.
class Package : public AutomationObject<ea::IDualPackage> {
  public:
    // The constructor takes row as given. The factories avoid passing nil, which Row() would
    // dereference.
    Package(StorePtr store, const PackageRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_PackageGUID(com::BSTR* guid) override;
    com::HRESULT get_Element(ea::IDualElement** element) override;
    com::HRESULT get_StereotypeEx(com::BSTR* stereotypes) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    const PackageRow& Row() const { return *row_; }
    // Comma-joined stereotype names, shared by get_StereotypeEx and the dispatch table entry.
    std::string StereotypeEx() const;

  protected:
    // Fills the table with name, dispatch id and a getter lambda for each property. The lambdas
    // capture this, so they read the current row.
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const PackageRow* row_;
};

// Wraps one t_object row. Its lists and tags are built on demand from the store.
class Element : public AutomationObject<ea::IDualElement> {
  public:
    Element(StorePtr store, const ObjectRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    // Numeric NType value.
    com::HRESULT get_Subtype(ea::LONG* subtype) override;
    com::HRESULT get_StereotypeEx(com::BSTR* stereotypes) override;
    com::HRESULT get_TaggedValues(ea::IDualCollection** tags) override;
    com::HRESULT get_Attributes(ea::IDualCollection** attributes) override;
    com::HRESULT get_Connectors(ea::IDualCollection** connectors) override;
    const ObjectRow& Row() const { return *row_; }
    // Both return a new collection on every call. They back the typed getters and the dispatch
    // table alike.
    com::ComPtr<ea::IDualCollection> Attributes() const;
    com::ComPtr<ea::IDualCollection> Connectors() const;

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const ObjectRow* row_;
};

// Wraps one t_attribute row. Tagged values come from the attribute tag table keyed by the
// attribute id.
class Attribute : public AutomationObject<ea::IDualAttribute> {
  public:
    Attribute(StorePtr store, const AttributeRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    com::HRESULT get_StereotypeEx(com::BSTR* stereotypes) override;
    com::HRESULT get_TaggedValues(ea::IDualCollection** tags) override;
    const AttributeRow& Row() const { return *row_; }

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const AttributeRow* row_;
};

// Wraps one t_operation row. Only the name and object type have typed getters.
class Method : public AutomationObject<ea::IDualMethod> {
  public:
    Method(StorePtr store, const OperationRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    const OperationRow& Row() const { return *row_; }

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const OperationRow* row_;
};

// Wraps one t_connector row. Tagged values are keyed by Connector_ID.
class Connector : public AutomationObject<ea::IDualConnector> {
  public:
    Connector(StorePtr store, const ConnectorRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    // The subtype is text here, taken from the SubType column.
    com::HRESULT get_Subtype(com::BSTR* subtype) override;
    com::HRESULT get_StereotypeEx(com::BSTR* stereotypes) override;
    com::HRESULT get_TaggedValues(ea::IDualCollection** tags) override;
    const ConnectorRow& Row() const { return *row_; }

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const ConnectorRow* row_;
};

// Wraps one t_diagram row. Only the name and object type have typed getters.
class Diagram : public AutomationObject<ea::IDualDiagram> {
  public:
    Diagram(StorePtr store, const DiagramRow* row) : store_(std::move(store)), row_(row) {}
    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    const DiagramRow& Row() const { return *row_; }

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    StorePtr store_;
    const DiagramRow* row_;
};

}  // namespace modelhost
