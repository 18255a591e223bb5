// EA's Collection: a list of model objects indexed from 0, loaded from the model again
// on Refresh. Tagged-value collections also create members (AddNew).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AutomationObject.h"

namespace modelhost {

struct CollectionItem {
    std::string name;
    com::ComPtr<com::IDispatch> object;
};

class Collection : public AutomationObject<ea::IDualCollection> {
  public:
    // `fromFile` is true on Refresh: the members are read from the file again.
    using Loader = std::function<std::vector<CollectionItem>(bool fromFile)>;
    using Adder = std::function<com::ComPtr<com::IDispatch>(const std::string& name,
                                                            const std::string& type)>;
    explicit Collection(Loader load, Adder add = {});

    com::HRESULT get_Count(ea::SHORT* count) override;
    com::HRESULT GetAt(ea::SHORT index, com::IDispatch** item) override;
    com::HRESULT GetByName(com::BSTR name, com::IDispatch** item) override;
    com::HRESULT AddNew(com::BSTR name, com::BSTR type, com::IDispatch** item) override;
    com::HRESULT Refresh() override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;

    ea::SHORT Count() const;
    com::ComPtr<com::IDispatch> At(ea::SHORT index) const;
    com::ComPtr<com::IDispatch> ByName(const std::string& name) const;  // nil when none
    com::ComPtr<com::IDispatch> New(const std::string& name, const std::string& type);

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    Loader load_;
    Adder add_;
    std::vector<CollectionItem> items_;
};

}  // namespace modelhost
