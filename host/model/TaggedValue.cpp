/*
 * Presents one tagged-value row both as a COM dual interface and through a dispatch table. The
 * getters and setters on either path only read and change the in-memory row_. Only Update, through
 * Save, hands the row and owner_ to the shared ModelStore.
 */
#include "TaggedValue.h"

namespace modelhost {

TaggedValue::TaggedValue(std::shared_ptr<ModelStore> store, TagOwner owner, TagRow row)
    : store_(std::move(store)), owner_(owner), row_(std::move(row)) {}

// Element tags fall through to otTaggedValue, as does any owner value not named here.
ea::ObjectType TaggedValue::Type() const {
    switch (owner_) {
        case TagOwner::Attribute:
            return ea::otAttributeTag;
        case TagOwner::Connector:
            return ea::otConnectorTag;
        case TagOwner::Element:
            break;
    }
    return ea::otTaggedValue;
}

void TaggedValue::Save() {
    // The row SaveTag returns replaces row_, so later Updates work on what the store gave back
    // rather than on the row given at construction.
    row_ = store_->SaveTag(owner_, row_);
}

com::HRESULT TaggedValue::get_Name(com::BSTR* name) {
    return ReturnText(name, [&]() -> const std::string& { return row_.name; });
}

com::HRESULT TaggedValue::get_Value(com::BSTR* value) {
    return ReturnText(value, [&]() -> const std::string& { return row_.value; });
}

com::HRESULT TaggedValue::put_Value(com::BSTR value) {
    return com::Safecall([&] { row_.value = com::BstrToUtf8(value); });
}

com::HRESULT TaggedValue::get_Notes(com::BSTR* notes) {
    return ReturnText(notes, [&]() -> const std::string& { return row_.notes; });
}

com::HRESULT TaggedValue::put_Notes(com::BSTR notes) {
    return com::Safecall([&] { row_.notes = com::BstrToUtf8(notes); });
}

com::HRESULT TaggedValue::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [&] { return Type(); });
}

com::HRESULT TaggedValue::Update(com::VARIANT_BOOL* done) {
    return com::Safecall([&] {
        // Set to false first, so that if Save throws, the caller still sees false.
        if (done) *done = com::VARIANT_FALSE;
        Save();
        if (done) *done = com::VARIANT_TRUE;
    });
}

void TaggedValue::AddMembers(com::DispatchTable& table) {
    using com::DispArgs;
    using com::DispMember;
    using com::Variant;
    // Name is read-only here; Value and Notes take strings through Variant::ToString. The numbers
    // 1 to 5 are the members' dispatch ids.
    table.Add(TextMember(u"Name", 1, [this] { return row_.name; }));
    table.Add(DispMember::Property(
        u"Value", 2, [this](const DispArgs&) { return Variant::FromString(row_.value); },
        [this](const DispArgs&, const Variant& v) { row_.value = v.ToString(); }));
    table.Add(DispMember::Property(
        u"Notes", 3, [this](const DispArgs&) { return Variant::FromString(row_.notes); },
        [this](const DispArgs&, const Variant& v) { row_.notes = v.ToString(); }));
    table.Add(IntMember(u"ObjectType", 4, [this] { return Type(); }));
    table.Add(DispMember::Method(u"Update", 5, [this](const DispArgs&) {
        Save();
        return Variant::FromBool(true);
    }));
}

}  // namespace modelhost
