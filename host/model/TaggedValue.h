// A tagged value of an element, attribute or connector. Changes stay in the object until
// Update writes them to the file, as EA's tagged values behave.
#pragma once

#include <memory>

#include "AutomationObject.h"
#include "ModelStore.h"

namespace modelhost {

class TaggedValue : public AutomationObject<ea::IDualTaggedValue> {
  public:
    // A row with id 0 is a new tagged value, written by its first Update.
    TaggedValue(std::shared_ptr<ModelStore> store, TagOwner owner, TagRow row);

    com::HRESULT get_Name(com::BSTR* name) override;
    com::HRESULT get_Value(com::BSTR* value) override;
    com::HRESULT put_Value(com::BSTR value) override;
    com::HRESULT get_Notes(com::BSTR* notes) override;
    com::HRESULT put_Notes(com::BSTR notes) override;
    com::HRESULT get_ObjectType(ea::ObjectType* type) override;
    com::HRESULT Update(com::VARIANT_BOOL* done) override;

    const TagRow& Row() const { return row_; }
    ea::ObjectType Type() const;
    void Save();

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    std::shared_ptr<ModelStore> store_;
    TagOwner owner_;
    TagRow row_;
};

}  // namespace modelhost
