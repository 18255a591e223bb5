// Serving IDispatch from a type library's description: GetIDsOfNames and Invoke answer
// with the library's names and DISPIDs, and each call reaches the member of the dual
// interface that the library declares (methods, property get, put and put by reference).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeLibrary.h"

namespace zelvanto::platform::com {

// The arguments of one late-bound call in the order of the member's parameters; for a
// property put the one parameter is the value being put.
class CallArgs {
  public:
    CallArgs(const DispArgs& args, const Variant* putValue) : args_(args), putValue_(putValue) {}
    std::size_t Count() const { return putValue_ ? 1 : args_.Count(); }
    Variant Value(std::size_t index) const { return putValue_ ? *putValue_ : args_.Value(index); }
    // Writes a by-reference argument back; an argument passed by value is left alone.
    void WriteBack(std::size_t index, const Variant& value) const;

  private:
    const DispArgs& args_;
    const Variant* putValue_;
};

// A member of a C++ interface bound for late-bound calls; `arity` is its parameter count,
// checked against the library's description.
struct BoundCall {
    std::size_t arity = 0;
    std::function<Variant(const CallArgs&, const FuncDescription&)> invoke;
};

// The handlers of one member, by its name in the library.
struct MemberBinding {
    std::string name;
    std::optional<BoundCall> call;    // method
    std::optional<BoundCall> get;     // property get
    std::optional<BoundCall> put;     // property put
    std::optional<BoundCall> putRef;  // property put by reference
};

// The table for `type` (a dual interface or a dispinterface). Every member of the type is
// in it with its DISPID; a member without a handler answers E_NOTIMPL; a call with the
// wrong number of arguments answers DISP_E_BADPARAMCOUNT. Raises platform::Exception when
// a binding does not match the description (a name, an accessor or a parameter count
// that the library does not have).
// `type` must outlive the table (library descriptions are static data).
DispatchTable MakeDispatchTable(const TypeDescription& type,
                                const std::vector<MemberBinding>& bindings);

// The IID of an interface type. Interfaces of other libraries that are only declared here
// specialise it.
template <class I>
struct InterfaceId {
    static constexpr IID value = I::iid;
};

namespace dispbind {

template <class T>
constexpr bool IsValueType = std::is_arithmetic_v<T> || std::is_enum_v<T>;
template <class T>
constexpr bool IsInterface = std::is_class_v<T> && !std::is_same_v<T, VARIANT>;

template <class T>
T FromVariant(const Variant& v) {
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return v.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
    else if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(v.ToDouble());
    else if constexpr (std::is_same_v<T, double>)
        return v.ToDouble();
    else
        return static_cast<T>(v.ToInt());
}

template <class T>
Variant ToVariant(T value) {
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return Variant::FromBool(value != 0);
    else if constexpr (std::is_same_v<T, float>)
        return Variant::FromR4(value);
    else
        return Variant::FromI4(static_cast<std::int32_t>(value));
}

// An interface pointer of the argument as I*, holding its reference; nil stays nil.
template <class I>
ComPtr<IUnknown> QueryArgument(const Variant& v) {
    ComPtr<IUnknown> given = v.ToUnknown();
    ComPtr<IUnknown> wanted;
    if (given && Failed(given->QueryInterface(InterfaceId<I>::value, wanted.PutVoid())))
        throw DispatchError(DISP_E_TYPEMISMATCH,
                            "The argument does not offer the interface the member needs");
    return wanted;
}

// Takes over a reference handed out through an out-parameter.
inline Variant FromOwnedInterface(IUnknown* object) {
    ComPtr<IUnknown> owned = ComPtr<IUnknown>::Attach(object);
    if (!owned) return Variant::FromDispatch(nullptr);
    if (auto dispatch = owned.As<IDispatch>()) return Variant::FromDispatch(dispatch.Get());
    return Variant::FromUnknown(owned.Get());
}

// The storage of one parameter for the call, converted from and back to VARIANTs.
template <class P, class = void>
class Slot;

// In: a value.
template <class T>
class Slot<T, std::enable_if_t<IsValueType<T>>> {
  public:
    Slot(const CallArgs& args, const FuncDescription&, std::size_t k)
        : value_(FromVariant<T>(args.Value(k))) {}
    T Pass() { return value_; }
    void After(const CallArgs&, Variant&) {}

  private:
    T value_;
};

// In: a text.
template <>
class Slot<BSTR> {
  public:
    Slot(const CallArgs& args, const FuncDescription&, std::size_t k)
        : text_(args.Value(k).ToU16()) {}
    BSTR Pass() { return text_.Get(); }
    void After(const CallArgs&, Variant&) {}

  private:
    Bstr text_;
};

// In: an interface.
template <class I>
class Slot<I*, std::enable_if_t<IsInterface<I>>> {
  public:
    Slot(const CallArgs& args, const FuncDescription&, std::size_t k)
        : object_(QueryArgument<I>(args.Value(k))) {}
    I* Pass() { return reinterpret_cast<I*>(object_.Get()); }
    void After(const CallArgs&, Variant&) {}

  private:
    ComPtr<IUnknown> object_;
};

// Through a pointer: the retval, an in-out value, or (for an interface) an in value
// passed by reference.
template <class T>
class Slot<T*, std::enable_if_t<!IsInterface<T>>> {
  public:
    Slot(const CallArgs& args, const FuncDescription& f, std::size_t k)
        : index_(k), flags_(f.params.at(k).flags), retval_(flags_ & PARAMFLAG_FRETVAL) {
        if (retval_) return;
        if constexpr (std::is_same_v<T, BSTR>) {
            value_ = Bstr(args.Value(k).ToU16()).Detach();
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            OleCheck(VariantCopy(&value_, &args.Value(k).Get()));
        } else if constexpr (std::is_pointer_v<T>) {
            using I = std::remove_pointer_t<T>;
            value_ = reinterpret_cast<T>(QueryArgument<I>(args.Value(k)).Detach());
        } else {
            value_ = FromVariant<T>(args.Value(k));
        }
    }
    Slot(Slot&& other) noexcept
        : index_(other.index_),
          flags_(other.flags_),
          retval_(other.retval_),
          value_(std::exchange(other.value_, T{})) {}
    Slot(const Slot&) = delete;
    ~Slot() { Free(); }
    T* Pass() { return &value_; }
    void After(const CallArgs& args, Variant& result) {
        if (retval_) {
            result = Take();
        } else if (flags_ & PARAMFLAG_FOUT) {
            args.WriteBack(index_, Take());
        }
    }

  private:
    Variant Take() {
        if constexpr (std::is_same_v<T, BSTR>) {
            return Variant::FromBstr(Bstr::Attach(std::exchange(value_, nullptr)));
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            Variant v;
            *v.Put() = std::exchange(value_, VARIANT{});
            return v;
        } else if constexpr (std::is_pointer_v<T>) {
            return FromOwnedInterface(reinterpret_cast<IUnknown*>(std::exchange(value_, nullptr)));
        } else {
            return ToVariant<T>(value_);
        }
    }
    void Free() {
        if constexpr (std::is_same_v<T, BSTR>)
            SysFreeString(std::exchange(value_, nullptr));
        else if constexpr (std::is_same_v<T, VARIANT>)
            VariantClear(&value_);
        else if constexpr (std::is_pointer_v<T>) {
            if (auto* p = std::exchange(value_, nullptr)) reinterpret_cast<IUnknown*>(p)->Release();
        }
    }

    std::size_t index_;
    std::uint16_t flags_;
    bool retval_;
    T value_{};
};

template <class... P, class Call, std::size_t... K>
Variant CallWithSlots(const CallArgs& args, const FuncDescription& f, Call&& call,
                      std::index_sequence<K...>) {
    std::tuple<Slot<P>...> slots{Slot<P>(args, f, K)...};
    OleCheck(call(std::get<K>(slots).Pass()...));
    Variant result;
    (std::get<K>(slots).After(args, result), ...);
    return result;
}

}  // namespace dispbind

// Binds a member of a C++ interface (HRESULT-returning, parameters as the library
// declares them) for late-bound calls on `self`.
template <class I, class Owner, class... P>
BoundCall Bind(I* self, HRESULT (Owner::*member)(P...)) {
    static_assert(std::is_base_of_v<Owner, I>);
    return BoundCall{sizeof...(P), [self, member](const CallArgs& args, const FuncDescription& f) {
                         return dispbind::CallWithSlots<P...>(
                             args, f, [&](auto... pass) { return (self->*member)(pass...); },
                             std::index_sequence_for<P...>{});
                     }};
}

}  // namespace zelvanto::platform::com
