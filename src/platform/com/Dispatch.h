// Late binding both ways: calling a member of an IDispatch by name, and serving
// GetIDsOfNames and Invoke from a table of members.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace zelvanto::platform::com {

// ---- calling ----------------------------------------------------------------------

// The DISPID of a member name (case-insensitive, as Automation resolves names).
DISPID GetDispId(IDispatch* object, std::string_view name);

// Invokes `name` with the arguments in their natural order; raises OleException with the
// callee's description on failure. `flags` is DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT...
Variant InvokeByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                     std::vector<Variant> args = {});
Variant InvokeById(IDispatch* object, DISPID id, std::uint16_t flags,
                   std::vector<Variant> args = {});

inline Variant GetProperty(IDispatch* object, std::string_view name) {
    return InvokeByName(object, name, DISPATCH_PROPERTYGET);
}
inline void SetProperty(IDispatch* object, std::string_view name, Variant value) {
    InvokeByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)});
}
inline Variant CallMethod(IDispatch* object, std::string_view name,
                          std::vector<Variant> args = {}) {
    return InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}

// ---- serving ----------------------------------------------------------------------

// The arguments of one Invoke, in natural order (COM passes them reversed).
class DispArgs {
  public:
    explicit DispArgs(DISPPARAMS* params) : params_(params) {}
    std::size_t Count() const { return params_ ? params_->cArgs - params_->cNamedArgs : 0; }
    // The raw argument as passed (by reference forms included).
    VARIANT& Raw(std::size_t index) const;
    // A copy of the argument's value; raises DISP_E_PARAMNOTFOUND when it is missing.
    Variant Value(std::size_t index) const;
    // Writes back through a by-reference argument; raises DISP_E_TYPEMISMATCH otherwise.
    void SetRef(std::size_t index, const Variant& value) const;
    // For property puts: the value in the DISPID_PROPERTYPUT slot.
    Variant PutValue() const;

  private:
    DISPPARAMS* params_;
};

// Raised by a member handler to make Invoke answer this code itself (a wrong argument
// count or type, a member that is not implemented) rather than DISP_E_EXCEPTION.
class DispatchError : public OleException {
  public:
    using OleException::OleException;
};

// One member: a method (call), a readable property (get) and/or a writable one (put),
// and for object properties a by-reference put (putRef; without one, put serves it too).
// Handlers raise exceptions; Invoke turns them into DISP_E_EXCEPTION with EXCEPINFO.
struct DispMember {
    std::u16string name;
    DISPID id = 0;
    std::function<Variant(const DispArgs&)> call;
    std::function<Variant(const DispArgs&)> get;
    std::function<void(const DispArgs&, const Variant&)> put;
    std::function<void(const DispArgs&, const Variant&)> putRef = {};

    using Handler = std::function<Variant(const DispArgs&)>;
    using Setter = std::function<void(const DispArgs&, const Variant&)>;
    static DispMember Method(std::u16string name, DISPID id, Handler call) {
        return DispMember{std::move(name), id, std::move(call), {}, {}};
    }
    static DispMember Property(std::u16string name, DISPID id, Handler get, Setter put = {}) {
        return DispMember{std::move(name), id, {}, std::move(get), std::move(put)};
    }
};

class DispatchTable {
  public:
    DispatchTable() = default;
    DispatchTable(std::initializer_list<DispMember> members) : members_(members) {}

    void Add(DispMember member) { members_.push_back(std::move(member)); }
    const DispMember* FindByName(std::u16string_view name) const;  // case-insensitive
    const DispMember* FindById(DISPID id) const;
    std::size_t Size() const { return members_.size(); }

    HRESULT GetIDsOfNames(const OLECHAR** names, std::uint32_t count, DISPID* ids) const;
    HRESULT Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) const;

  private:
    std::vector<DispMember> members_;
};

// Writes an exception into EXCEPINFO as Invoke reports it.
void FillExcepInfo(EXCEPINFO* info, std::exception_ptr error);

}  // namespace zelvanto::platform::com
