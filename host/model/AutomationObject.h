// Base of the host's automation objects: one implementation serves a dual interface and
// its members late-bound by name. The member table is built on the first late-bound
// call, so objects used only through their dual interface never pay for it.
#pragma once

#include <memory>
#include <string>

#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ea/Interfaces.h"

namespace modelhost {

namespace com = zelvanto::platform::com;
namespace ea = zelvanto::platform::ea;

template <class I>
class AutomationObject : public com::ComObject<I> {
  public:
    com::HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return com::E_POINTER;
        *count = 0;
        return com::S_OK;
    }
    com::HRESULT GetTypeInfo(std::uint32_t, com::LCID, void**) override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(const com::IID&, const com::OLECHAR** names, std::uint32_t count,
                               com::LCID, com::DISPID* ids) override {
        return Table().GetIDsOfNames(names, count, ids);
    }
    com::HRESULT Invoke(com::DISPID id, const com::IID&, com::LCID, std::uint16_t flags,
                        com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                        std::uint32_t* argErr) override {
        return Table().Invoke(id, flags, params, result, excepInfo, argErr);
    }

  protected:
    // Adds the late-bound members; handlers may capture `this`, the table dies with it.
    virtual void AddMembers(com::DispatchTable& table) = 0;

  private:
    const com::DispatchTable& Table() {
        if (!table_) {
            auto table = std::make_unique<com::DispatchTable>();
            AddMembers(*table);
            table_ = std::move(table);
        }
        return *table_;
    }
    std::unique_ptr<com::DispatchTable> table_;
};

// ---- helpers for the members' bodies ---------------------------------------------------

template <class T>
void RequireOut(T* out) {
    if (!out) throw com::OleException(com::E_POINTER, "A result parameter is nil");
}

// Runs `body` under the safecall convention and stores its text in `out`.
template <class Body>
com::HRESULT ReturnText(com::BSTR* out, Body&& body) {
    return com::Safecall([&] {
        RequireOut(out);
        *out = nullptr;
        *out = com::Bstr(std::string_view(body())).Detach();
    });
}

template <class T, class Body>
com::HRESULT ReturnValue(T* out, Body&& body) {
    return com::Safecall([&] {
        RequireOut(out);
        *out = body();
    });
}

// Hands out a reference to an interface: the caller owns it.
template <class I, class Body>
com::HRESULT ReturnObject(I** out, Body&& body) {
    return com::Safecall([&] {
        RequireOut(out);
        *out = nullptr;
        com::ComPtr<I> object = body();
        *out = object.Detach();
    });
}

inline com::DispMember TextMember(std::u16string name, com::DISPID id,
                                  std::function<std::string()> get) {
    return com::DispMember::Property(
        std::move(name), id,
        [get = std::move(get)](const com::DispArgs&) { return com::Variant::FromString(get()); });
}

inline com::DispMember IntMember(std::u16string name, com::DISPID id,
                                 std::function<std::int32_t()> get) {
    return com::DispMember::Property(
        std::move(name), id,
        [get = std::move(get)](const com::DispArgs&) { return com::Variant::FromI4(get()); });
}

template <class I>
com::DispMember ObjectMember(std::u16string name, com::DISPID id,
                             std::function<com::ComPtr<I>()> get) {
    return com::DispMember::Property(std::move(name), id,
                                     [get = std::move(get)](const com::DispArgs&) {
                                         com::ComPtr<I> object = get();
                                         return com::Variant::FromDispatch(object.Get());
                                     });
}

}  // namespace modelhost
