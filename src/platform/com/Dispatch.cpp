/*
 * Implements late binding in both directions. On the calling side, a name is turned into a DISPID
 * and Invoke is driven with the arguments reversed into DISPPARAMS, and callee errors are raised
 * as OleException. On the serving side, DispatchTable resolves names and IDs over its member list
 * and routes Invoke to a member's putRef, put, call or get handler. DispArgs maps natural argument
 * positions onto the reversed rgvarg array. Handler exceptions come back as DISP_E_EXCEPTION with
 * EXCEPINFO filled, except DispatchError, whose own code is returned.
 */
#include "platform/com/Dispatch.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"

namespace zelvanto::platform::com {

DISPID GetDispId(IDispatch* object, std::string_view name) {
    if (!object)
        throw OleException(E_POINTER, "Late-bound call on a nil object: " + std::string(name));
    const std::u16string wide = Utf8ToUtf16(name);
    // Asks for one name, converted to UTF-16, with locale 0.
    const OLECHAR* names[] = {wide.c_str()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (Failed(hr)) throw OleException(hr, "Unknown name: \"" + std::string(name) + "\"");
    return id;
}

Variant InvokeById(IDispatch* object, DISPID id, std::uint16_t flags, std::vector<Variant> args) {
    if (!object) throw OleException(E_POINTER, "Late-bound call on a nil object");
    std::vector<VARIANT> reversed;
    reversed.reserve(args.size());
    // COM expects the last argument first, so args {a, b, c} become rgvarg {c, b, a}.
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
    // For a property put, the value is the last natural argument, now rgvarg[0], and it is marked
    // as the named DISPID_PROPERTYPUT argument.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info;
    std::uint32_t argErr = 0;
    const HRESULT hr =
        object->Invoke(id, IID_NULL, 0, flags, &params, result.Put(), &info, &argErr);
    // `reversed` only borrowed the arguments' storage; `args` still owns it.
    const std::string description = BstrToUtf8(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (Failed(hr)) {
        if (hr == DISP_E_EXCEPTION)
            throw OleException(Failed(info.scode) ? info.scode : hr,
                               description.empty() ? HResultText(info.scode) : description);
        throw OleException(hr, HResultText(hr));
    }
    return result;
}

Variant InvokeByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                     std::vector<Variant> args) {
    return InvokeById(object, GetDispId(object, name), flags, std::move(args));
}

VARIANT& DispArgs::Raw(std::size_t index) const {
    if (index >= Count()) throw OleException(DISP_E_PARAMNOTFOUND, "Parameter not found");
    // Maps a natural index to its reversed slot. With cArgs 3 and no named args, index 0 reads
    // rgvarg[2]; for a put with cArgs 2 and one named arg, Count is 1 and index 0 reads rgvarg[1].
    return params_->rgvarg[params_->cArgs - 1 - index];
}

Variant DispArgs::Value(std::size_t index) const {
    Variant v;
    // VariantCopyInd follows a by-reference argument, so the copy holds the value, not the
    // pointer.
    OleCheck(VariantCopyInd(v.Put(), &Raw(index)));
    return v;
}

void DispArgs::SetRef(std::size_t index, const Variant& value) const {
    VARIANT& target = Raw(index);
    if (!(target.vt & VT_BYREF))
        throw OleException(DISP_E_TYPEMISMATCH, "Parameter is not by reference");
    const VARTYPE vt = static_cast<VARTYPE>(target.vt & ~VT_BYREF);
    switch (vt) {
        case VT_BOOL:
            *target.pboolVal = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_I4:
            *target.plVal = value.ToInt();
            break;
        case VT_I2:
            *target.piVal = static_cast<std::int16_t>(value.ToInt());
            break;
        case VT_BSTR:
            // The caller's old string is freed before the new one is stored through the pointer.
            SysFreeString(*target.pbstrVal);
            *target.pbstrVal = Bstr(value.ToU16()).Detach();
            break;
        case VT_VARIANT:
            OleCheck(VariantCopy(target.pvarVal, &value.Get()));
            break;
        default:
            throw OleException(DISP_E_TYPEMISMATCH, "Unsupported by-reference parameter");
    }
}

Variant DispArgs::PutValue() const {
    if (!params_ || params_->cArgs == 0)
        throw OleException(DISP_E_PARAMNOTFOUND, "Parameter not found");
    Variant v;
    // The put value sits in rgvarg[0], the slot marked DISPID_PROPERTYPUT; with no arguments at
    // all the check above raises DISP_E_PARAMNOTFOUND.
    OleCheck(VariantCopyInd(v.Put(), &params_->rgvarg[0]));
    return v;
}

const DispMember* DispatchTable::FindByName(std::u16string_view name) const {
    // Both sides are upper-cased, so "caption" finds "Caption"; with duplicate names the first
    // member wins.
    const std::u16string wanted = UpperCase(name);
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const DispMember& m) { return UpperCase(m.name) == wanted; });
    return it == members_.end() ? nullptr : &*it;
}

const DispMember* DispatchTable::FindById(DISPID id) const {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const DispMember& m) { return m.id == id; });
    return it == members_.end() ? nullptr : &*it;
}

HRESULT DispatchTable::GetIDsOfNames(const OLECHAR** names, std::uint32_t count,
                                     DISPID* ids) const {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Only names[0], the member, is looked up. Any further names get DISPID_UNKNOWN and make
        // the result DISP_E_UNKNOWNNAME.
        const DispMember* member = (i == 0 && names[i]) ? FindByName(names[i]) : nullptr;
        ids[i] = member ? member->id : DISPID_UNKNOWN;
        if (!member) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

void FillExcepInfo(EXCEPINFO* info, std::exception_ptr error) {
    // Both calls run before the null check, so the exception is handled even when the caller
    // passed no EXCEPINFO.
    const HRESULT code = HandleSafecallException(error);
    auto described = TakeErrorInfo();
    if (!info) return;
    *info = EXCEPINFO{};
    info->scode = code;
    info->bstrDescription = Bstr(described ? described->description : std::string()).Detach();
}

HRESULT DispatchTable::Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excepInfo, std::uint32_t* /*argErr*/) const {
    const DispMember* member = FindById(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    const DispArgs args(params);
    try {
        Variant answer;
        // Order matters: putRef first, then put (which also serves PUTREF when there is no
        // putRef), method, property get, and last a method read as a property. For example,
        // METHOD|PROPERTYGET on a get-only member runs the get branch.
        if ((flags & DISPATCH_PROPERTYPUTREF) && member->putRef) {
            member->putRef(args, args.PutValue());
        } else if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && member->put) {
            member->put(args, args.PutValue());
        } else if ((flags & DISPATCH_METHOD) && member->call) {
            answer = member->call(args);
        } else if ((flags & DISPATCH_PROPERTYGET) && member->get) {
            answer = member->get(args);
        } else if ((flags & DISPATCH_PROPERTYGET) && member->call) {
            answer = member->call(args);  // a method read as a property, as Automation allows
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Detach hands ownership of the value to the caller; with no result slot, the answer is
        // destroyed.
        if (result) *result = answer.Detach();
        return S_OK;
    } catch (const DispatchError& e) {
        // DispatchError codes are returned directly, without EXCEPINFO.
        return e.Code();
    } catch (...) {
        FillExcepInfo(excepInfo, std::current_exception());
        return DISP_E_EXCEPTION;
    }
}

}  // namespace zelvanto::platform::com
