/*
 * Each operation (Count, At, ByName, New, Refresh) is reachable two ways: the dual-interface
 * methods run it through the safecall helpers from AutomationObject.h, and AddMembers registers it
 * for late-bound calls under ids 1 to 6. The item list is loaded once at construction with
 * fromFile false. Refresh replaces the whole list with fromFile true. Both paths share items_, so
 * a Refresh made through one interface is seen through the other.
 */
#include "Collection.h"

#include <limits>

#include "platform/Text.h"

namespace modelhost {

// items_ is declared after load_, so load_ has already been moved in when this initializer calls
// it; declaring items_ first would call an empty function.
Collection::Collection(Loader load, Adder add)
    : load_(std::move(load)), add_(std::move(add)), items_(load_(false)) {}

ea::SHORT Collection::Count() const {
    // Count is a 16-bit number: a larger list cannot be walked through it.
    if (items_.size() > static_cast<std::size_t>(std::numeric_limits<ea::SHORT>::max()))
        throw com::OleException(com::DISP_E_OVERFLOW,
                                "The collection holds more items than it can count");
    return static_cast<ea::SHORT>(items_.size());
}

com::ComPtr<com::IDispatch> Collection::At(ea::SHORT index) const {
    // Negative and too-large indices both fail with DISP_E_BADINDEX: with 3 items only 0, 1 and 2
    // are valid.
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        throw com::OleException(com::DISP_E_BADINDEX,
                                "Index " + std::to_string(index) + " is out of bounds");
    return items_[static_cast<std::size_t>(index)].object;
}

com::ComPtr<com::IDispatch> Collection::ByName(const std::string& name) const {
    // Names are compared with SameText and the first match wins when names repeat; no match
    // answers nil rather than throwing.
    for (const CollectionItem& item : items_)
        if (zelvanto::platform::SameText(item.name, name)) return item.object;
    return nullptr;
}

com::ComPtr<com::IDispatch> Collection::New(const std::string& name, const std::string& type) {
    // Without an Adder the call fails with E_NOTIMPL instead of calling an empty function.
    if (!add_)
        throw com::OleException(com::E_NOTIMPL, "AddNew is not supported by this collection");
    return add_(name, type);
}

com::HRESULT Collection::get_Count(ea::SHORT* count) {
    return ReturnValue(count, [&] { return Count(); });
}

com::HRESULT Collection::GetAt(ea::SHORT index, com::IDispatch** item) {
    return ReturnObject(item, [&] { return At(index); });
}

com::HRESULT Collection::GetByName(com::BSTR name, com::IDispatch** item) {
    return ReturnObject(item, [&] { return ByName(com::BstrToUtf8(name)); });
}

com::HRESULT Collection::AddNew(com::BSTR name, com::BSTR type, com::IDispatch** item) {
    return ReturnObject(item, [&] { return New(com::BstrToUtf8(name), com::BstrToUtf8(type)); });
}

com::HRESULT Collection::Refresh() {
    return com::Safecall([&] { items_ = load_(true); });
}

com::HRESULT Collection::get_ObjectType(ea::ObjectType* type) {
    return ReturnValue(type, [] { return ea::otCollection; });
}

void Collection::AddMembers(com::DispatchTable& table) {
    using com::DispArgs;
    using com::DispMember;
    using com::Variant;
    table.Add(DispMember::Property(u"Count", 1,
                                   [this](const DispArgs&) { return Variant::FromI2(Count()); }));
    table.Add(DispMember::Method(u"GetAt", 2, [this](const DispArgs& args) {
        return Variant::FromDispatch(At(static_cast<ea::SHORT>(args.Value(0).ToInt())).Get());
    }));
    // A missing name answers an empty variant, which callers test as "no such member".
    table.Add(DispMember::Method(u"GetByName", 3, [this](const DispArgs& args) {
        const auto found = ByName(args.Value(0).ToString());
        return found ? Variant::FromDispatch(found.Get()) : Variant();
    }));
    table.Add(DispMember::Method(u"AddNew", 4, [this](const DispArgs& args) {
        // The type argument may be left out late-bound; the Adder then gets an empty type.
        const std::string type = args.Count() > 1 ? args.Value(1).ToString() : std::string();
        return Variant::FromDispatch(New(args.Value(0).ToString(), type).Get());
    }));
    table.Add(DispMember::Method(u"Refresh", 5, [this](const DispArgs&) {
        // The same reload as Refresh(), answering an empty variant since the method has no result.
        items_ = load_(true);
        return Variant();
    }));
    table.Add(IntMember(u"ObjectType", 6, [] { return ea::otCollection; }));
}

}  // namespace modelhost
