/*
 * Implements a small VARIANT and one-dimensional SAFEARRAY runtime, plus the owning Variant
 * wrapper built on it. The free functions keep one ownership rule: a VARIANT without VT_BYREF owns
 * its BSTR, array or interface reference, while a VT_BYREF one only points at storage held
 * elsewhere. So clearing and copying release or duplicate only the owned kinds. Arrays hold BSTR
 * or VARIANT elements only, and copying an array goes element by element through
 * SafeArrayPutElement. Variant creates values through its From and Ref factories and reads them
 * through To conversions, which unwrap references with Deref and WithValue and throw OleException
 * when a kind cannot be converted.
 */
#include "platform/com/Variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"

namespace zelvanto::platform::com {

namespace {

// Builds the message from the numeric VARTYPE, for example "Could not convert variant of type (8)
// into type (Integer)".
[[noreturn]] void TypeMismatch(VARTYPE vt, const char* target) {
    throw OleException(DISP_E_TYPEMISMATCH, "Could not convert variant of type (" +
                                                std::to_string(vt) + ") into type (" + target +
                                                ")");
}

// Arrays store only these two element kinds, so anything other than a BSTR slot is VARIANT-sized.
std::uint32_t ElementSize(VARTYPE vt) {
    return vt == VT_BSTR ? sizeof(BSTR) : sizeof(VARIANT);
}

// The whole text must be a base-10 integer within int32. "12" gives 12, while "12x", "2.5", an
// empty string and "3000000000" all throw a type mismatch. Leading spaces and a sign are accepted
// because strtoll accepts them.
std::int32_t ParseInt(const std::u16string& text, VARTYPE vt) {
    const std::string utf8 = Utf16ToUtf8(text);
    char* end = nullptr;
    // errno is reset so that an ERANGE left over from an earlier call is not mistaken for overflow
    // here.
    errno = 0;
    const long long value = std::strtoll(utf8.c_str(), &end, 10);
    if (utf8.empty() || *end != '\0' || errno || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        TypeMismatch(vt, "Integer");
    return static_cast<std::int32_t>(value);
}

}  // namespace

void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    // A by-ref variant does not own its target, so it is only reset and the target is left alone.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            SafeArrayDestroy(v->parray);
        } else {
            switch (v->vt) {
                case VT_BSTR:
                    SysFreeString(v->bstrVal);
                    break;
                case VT_DISPATCH:
                    if (v->pdispVal) v->pdispVal->Release();
                    break;
                case VT_UNKNOWN:
                    if (v->punkVal) v->punkVal->Release();
                    break;
                default:
                    break;
            }
        }
    }
    // Resetting leaves the variant VT_EMPTY, so clearing it a second time does nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_POINTER;
    // Without this early return, the VariantClear below would free the very resources it is about
    // to copy.
    if (dest == source) return S_OK;
    VariantClear(dest);
    // The copy starts shallow, and the owned kinds are then deepened: an array is copied, a BSTR
    // is reallocated by its stored length (so embedded nulls survive), and an interface gets
    // AddRef. By-ref pointers are copied as they are.
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            // At this point dest has already been cleared, so a failed array copy leaves it empty.
            if (Failed(hr)) return hr;
        } else if (source->vt == VT_BSTR) {
            copy.bstrVal = source->bstrVal
                               ? SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal))
                               : nullptr;
        } else if (source->vt == VT_DISPATCH && source->pdispVal) {
            source->pdispVal->AddRef();
        } else if (source->vt == VT_UNKNOWN && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_POINTER;
    if (!(source->vt & VT_BYREF)) return VariantCopy(dest, source);
    VARIANT value;
    const VARTYPE vt = static_cast<VARTYPE>(source->vt & ~VT_BYREF);
    // Nested variant references are followed until a by-value variant or a by-ref scalar is
    // reached.
    if (vt == VT_VARIANT) return VariantCopyInd(dest, source->pvarVal);
    value.vt = vt;
    if (vt & VT_ARRAY) {
        value.parray = *source->pparray;
    } else {
        switch (vt) {
            case VT_I2:
                value.iVal = *source->piVal;
                break;
            case VT_I4:
                value.lVal = *source->plVal;
                break;
            case VT_R4:
                value.fltVal = *source->pfltVal;
                break;
            case VT_BOOL:
                value.boolVal = *source->pboolVal;
                break;
            case VT_BSTR:
                value.bstrVal = *source->pbstrVal;
                break;
            case VT_DISPATCH:
                value.pdispVal = *source->ppdispVal;
                break;
            case VT_UNKNOWN:
                value.punkVal = *source->ppunkVal;
                break;
            default:
                // Only these element kinds and arrays can be dereferenced; any other by-ref type
                // is rejected without touching dest.
                return DISP_E_BADVARTYPE;
        }
    }
    // `value` borrows the pointed-at storage; VariantCopy makes the owned copy.
    return VariantCopy(dest, &value);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count) {
    // Other element types are refused with nullptr, which SafeArrayCopy reports as E_INVALIDARG.
    if (vt != VT_BSTR && vt != VT_VARIANT) return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array) throw std::bad_alloc();
    array->cDims = 1;
    array->vt = vt;
    array->cbElements = ElementSize(vt);
    array->rgsabound[0] = {count, lowerBound};
    // A zero-length vector still gets one zeroed slot, so pvData is never null for a valid array.
    // calloc also leaves every BSTR slot null.
    array->pvData = std::calloc(count ? count : 1, array->cbElements);
    if (!array->pvData) {
        std::free(array);
        throw std::bad_alloc();
    }
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    // Each element is released according to the array's own vt, and only then are the data block
    // and header freed. A null array counts as success.
    const std::uint32_t count = array->rgsabound[0].cElements;
    if (array->vt == VT_BSTR) {
        auto* items = static_cast<BSTR*>(array->pvData);
        for (std::uint32_t i = 0; i < count; ++i) SysFreeString(items[i]);
    } else {
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (std::uint32_t i = 0; i < count; ++i) VariantClear(&items[i]);
    }
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The upper bound is inclusive: lower bound 1 with 3 elements gives 3, and an empty array gives
// one below the lower bound.
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound =
        array->rgsabound[0].lLbound + static_cast<std::int32_t>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

namespace {
bool ElementIndex(const SAFEARRAY* array, const std::int32_t* index, std::uint32_t& slot) {
    if (!array || !index) return false;
    // Computing in 64 bits keeps an index far from the lower bound from overflowing. With lower
    // bound 1 and 3 elements, index 3 maps to slot 2, while index 4 gives offset 3 and is
    // rejected.
    const std::int64_t offset = std::int64_t{*index} - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= array->rgsabound[0].cElements) return false;
    slot = static_cast<std::uint32_t>(offset);
    return true;
}
}  // namespace

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const void* value) {
    std::uint32_t slot = 0;
    if (!ElementIndex(array, index, slot)) return DISP_E_BADINDEX;
    // For BSTR arrays, value is the BSTR itself rather than a pointer to one. The string is
    // copied, so the caller keeps ownership of its own.
    if (array->vt == VT_BSTR) {
        auto& item = static_cast<BSTR*>(array->pvData)[slot];
        const auto source = static_cast<BSTR>(const_cast<void*>(value));
        SysFreeString(item);
        item = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        return S_OK;
    }
    // VariantCopy clears the slot's old value before storing the copy.
    return VariantCopy(&static_cast<VARIANT*>(array->pvData)[slot],
                       static_cast<const VARIANT*>(value));
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, void* out) {
    std::uint32_t slot = 0;
    if (!ElementIndex(array, index, slot)) return DISP_E_BADINDEX;
    if (array->vt == VT_BSTR) {
        const BSTR item = static_cast<BSTR*>(array->pvData)[slot];
        *static_cast<BSTR*>(out) = item ? SysAllocStringLen(item, SysStringLen(item)) : nullptr;
        return S_OK;
    }
    auto* target = static_cast<VARIANT*>(out);
    // Initialising out first keeps VariantCopy from releasing whatever undefined content the
    // caller's VARIANT held.
    VariantInit(target);
    return VariantCopy(target, &static_cast<VARIANT*>(array->pvData)[slot]);
}

HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    // A null source yields a null copy and S_OK.
    if (!source) return S_OK;
    // The copy keeps the source's lower bound and element type.
    SAFEARRAY* result = SafeArrayCreateVector(source->vt, source->rgsabound[0].lLbound,
                                              source->rgsabound[0].cElements);
    if (!result) return E_INVALIDARG;
    for (std::uint32_t i = 0; i < source->rgsabound[0].cElements; ++i) {
        const std::int32_t index = source->rgsabound[0].lLbound + static_cast<std::int32_t>(i);
        const void* item = source->vt == VT_BSTR
                               ? static_cast<const void*>(static_cast<BSTR*>(source->pvData)[i])
                               : &static_cast<VARIANT*>(source->pvData)[i];
        SafeArrayPutElement(result, &index, item);
    }
    *copy = result;
    return S_OK;
}

// ---- Variant -------------------------------------------------------------------------

Variant::Variant(const Variant& other) {
    VariantCopy(&v_, &other.v_);
}
// The source is left VT_EMPTY, so its destructor releases nothing.
Variant::Variant(Variant&& other) noexcept : v_(other.Detach()) {}
// Taking the argument by value serves both copy and move assignment; the old value is released
// when the parameter is destroyed.
Variant& Variant::operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
}
Variant::Variant(const VARIANT& source) {
    // Makes an owned deep copy of a raw VARIANT, with the result checked through OleCheck.
    OleCheck(VariantCopy(&v_, &source));
}

Variant Variant::Null() {
    Variant v;
    v.v_.vt = VT_NULL;
    return v;
}
Variant Variant::FromBool(bool value) {
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
Variant Variant::FromI2(std::int16_t value) {
    Variant v;
    v.v_.vt = VT_I2;
    v.v_.iVal = value;
    return v;
}
Variant Variant::FromI4(std::int32_t value) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}
Variant Variant::FromR4(float value) {
    Variant v;
    v.v_.vt = VT_R4;
    v.v_.fltVal = value;
    return v;
}
Variant Variant::FromString(std::string_view utf8) {
    return FromBstr(Bstr(utf8));
}
Variant Variant::FromU16(std::u16string_view text) {
    return FromBstr(Bstr(text));
}
// Takes over the string from text, so no copy is made and text ends up empty.
Variant Variant::FromBstr(Bstr text) {
    Variant v;
    v.v_.vt = VT_BSTR;
    v.v_.bstrVal = text.Detach();
    return v;
}
Variant Variant::FromDispatch(IDispatch* object) {
    Variant v;
    v.v_.vt = VT_DISPATCH;
    // The Variant keeps its own reference; the caller's reference is left untouched.
    v.v_.pdispVal = object;
    if (object) object->AddRef();
    return v;
}
Variant Variant::FromUnknown(IUnknown* object) {
    Variant v;
    v.v_.vt = VT_UNKNOWN;
    v.v_.punkVal = object;
    if (object) object->AddRef();
    return v;
}
Variant Variant::FromStrings(const std::vector<std::string>& texts) {
    // The array is zero-based and typed VT_BSTR; each slot takes over a freshly converted string.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        static_cast<BSTR*>(array->pvData)[i] = Bstr(texts[i]).Detach();
    }
    Variant v;
    v.v_.vt = VT_ARRAY | VT_BSTR;
    v.v_.parray = array;
    return v;
}
// The Ref factories only point at caller storage, which must outlive the Variant because clearing
// a by-ref variant never touches its target.
Variant Variant::RefBool(VARIANT_BOOL* target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_BOOL;
    v.v_.pboolVal = target;
    return v;
}
Variant Variant::RefI4(std::int32_t* target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_I4;
    v.v_.plVal = target;
    return v;
}
Variant Variant::RefBstr(BSTR* target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_BSTR;
    v.v_.pbstrVal = target;
    return v;
}
Variant Variant::RefVariant(VARIANT* target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_VARIANT;
    v.v_.pvarVal = target;
    return v;
}
Variant Variant::RefDispatch(IDispatch** target) {
    Variant v;
    v.v_.vt = VT_BYREF | VT_DISPATCH;
    v.v_.ppdispVal = target;
    return v;
}

const VARIANT& Variant::Deref() const {
    // Unwraps exactly one VT_BYREF VT_VARIANT level, and only when its pointer is not null.
    if (v_.vt == (VT_BYREF | VT_VARIANT) && v_.pvarVal) return *v_.pvarVal;
    return v_;
}

namespace {
// Reads a scalar through one level of reference without copying owned values.
template <class Fn>
auto WithValue(const VARIANT& v, Fn&& fn) {
    // By-value variants go straight to fn. A by-ref one is turned into a temporary by-value
    // VARIANT that borrows the pointed-at value with no AddRef or string copy, so fn must not
    // clear it.
    if (!(v.vt & VT_BYREF)) return fn(v);
    VARIANT value;
    value.vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    switch (value.vt) {
        case VT_I2:
            value.iVal = *v.piVal;
            break;
        case VT_I4:
            value.lVal = *v.plVal;
            break;
        case VT_R4:
            value.fltVal = *v.pfltVal;
            break;
        case VT_BOOL:
            value.boolVal = *v.pboolVal;
            break;
        case VT_BSTR:
            value.bstrVal = *v.pbstrVal;
            break;
        case VT_DISPATCH:
            value.pdispVal = *v.ppdispVal;
            break;
        case VT_UNKNOWN:
            value.punkVal = *v.ppunkVal;
            break;
        case VT_VARIANT:
            // Nested variant references recurse until a scalar or by-value variant is reached.
            return WithValue(*v.pvarVal, fn);
        default:
            if (value.vt & VT_ARRAY)
                value.parray = *v.pparray;
            else
                TypeMismatch(v.vt, "value");
    }
    return fn(value);
}
}  // namespace

std::u16string Variant::ToU16() const {
    return WithValue(Deref(), [](const VARIANT& v) -> std::u16string {
        switch (v.vt) {
            case VT_EMPTY:
                return {};
            case VT_BSTR:
                return BstrToU16(v.bstrVal);
            case VT_I2:
                return Utf8ToUtf16(std::to_string(v.iVal));
            case VT_I4:
            case VT_INT:
                return Utf8ToUtf16(std::to_string(v.lVal));
            case VT_UI1:
                return Utf8ToUtf16(std::to_string(v.bVal));
            case VT_I8:
                return Utf8ToUtf16(std::to_string(v.llVal));
            case VT_BOOL:
                // Any nonzero VARIANT_BOOL counts as true here.
                return v.boolVal ? u"True" : u"False";
            case VT_R4:
            case VT_R8: {
                char buf[64];
                // "%.15g" shows a float widened to double with all its binary error: 0.1f prints
                // as 0.100000001490116.
                std::snprintf(buf, sizeof buf, "%.15g",
                              v.vt == VT_R4 ? double{v.fltVal} : v.dblVal);
                return Utf8ToUtf16(buf);
            }
            default:
                // VT_NULL and every other kind not listed throw rather than giving an empty
                // string.
                TypeMismatch(v.vt, "String");
        }
    });
}

std::string Variant::ToString() const {
    return Utf16ToUtf8(ToU16());
}

std::int32_t Variant::ToInt() const {
    return WithValue(Deref(), [](const VARIANT& v) -> std::int32_t {
        switch (v.vt) {
            case VT_EMPTY:
                return 0;
            case VT_I2:
                return v.iVal;
            case VT_I4:
            case VT_INT:
                return v.lVal;
            case VT_UI1:
                return v.bVal;
            case VT_I8:
                if (v.llVal < std::numeric_limits<std::int32_t>::min() ||
                    v.llVal > std::numeric_limits<std::int32_t>::max())
                    throw OleException(DISP_E_OVERFLOW, "Integer overflow");
                return static_cast<std::int32_t>(v.llVal);
            case VT_BOOL:
                // True maps to -1, matching VARIANT_TRUE.
                return v.boolVal ? -1 : 0;
            case VT_R4:
            case VT_R8:
                // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
                return static_cast<std::int32_t>(std::lround(v.vt == VT_R4 ? v.fltVal : v.dblVal));
            case VT_BSTR:
                return ParseInt(BstrToU16(v.bstrVal), v.vt);
            default:
                TypeMismatch(v.vt, "Integer");
        }
    });
}

bool Variant::ToBool() const {
    return WithValue(Deref(), [](const VARIANT& v) -> bool {
        switch (v.vt) {
            case VT_EMPTY:
                return false;
            case VT_BOOL:
                return v.boolVal != 0;
            case VT_BSTR: {
                // "true" and "False" match in any letter case. Any other text must parse as an
                // integer, with nonzero meaning true, so "yes" throws.
                const std::u16string text = UpperCase(BstrToU16(v.bstrVal));
                if (text == u"TRUE") return true;
                if (text == u"FALSE") return false;
                return ParseInt(text, v.vt) != 0;
            }
            default:
                // Other kinds go through ToInt on a copy, so an R8 of 0.4 rounds to 0 and gives
                // false, while 0.6 gives true.
                return Variant(v).ToInt() != 0;
        }
    });
}

double Variant::ToDouble() const {
    return WithValue(Deref(), [](const VARIANT& v) -> double {
        switch (v.vt) {
            case VT_R4:
                return v.fltVal;
            case VT_R8:
                return v.dblVal;
            default:
                // Everything else goes through ToInt, so a string such as "2.5" throws instead of
                // parsing as a double.
                return Variant(v).ToInt();
        }
    });
}

ComPtr<IDispatch> Variant::ToDispatch() const {
    return WithValue(Deref(), [](const VARIANT& v) -> ComPtr<IDispatch> {
        switch (v.vt) {
            case VT_EMPTY:
            case VT_NULL:
                return {};
            case VT_DISPATCH:
                // Constructing ComPtr from the raw pointer adds a reference, so the Variant keeps
                // its own.
                return ComPtr<IDispatch>(v.pdispVal);
            case VT_UNKNOWN: {
                ComPtr<IDispatch> d;
                // A null IUnknown gives an empty pointer. A non-null one that does not offer
                // IDispatch throws a type mismatch.
                if (v.punkVal && Failed(v.punkVal->QueryInterface(IDispatch::iid, d.PutVoid())))
                    TypeMismatch(v.vt, "IDispatch");
                return d;
            }
            default:
                TypeMismatch(v.vt, "IDispatch");
        }
    });
}

ComPtr<IUnknown> Variant::ToUnknown() const {
    return WithValue(Deref(), [](const VARIANT& v) -> ComPtr<IUnknown> {
        switch (v.vt) {
            case VT_EMPTY:
            case VT_NULL:
                return {};
            case VT_DISPATCH:
                // IDispatch derives from IUnknown, so the pointer is used directly, without
                // QueryInterface.
                return ComPtr<IUnknown>(v.pdispVal);
            case VT_UNKNOWN:
                return ComPtr<IUnknown>(v.punkVal);
            default:
                TypeMismatch(v.vt, "IUnknown");
        }
    });
}

std::vector<std::string> Variant::ToStrings() const {
    return WithValue(Deref(), [](const VARIANT& v) -> std::vector<std::string> {
        // Accepts an array of any element type; a null array or a non-array value throws.
        if (!(v.vt & VT_ARRAY) || !v.parray) TypeMismatch(v.vt, "array");
        const SAFEARRAY& a = *v.parray;
        std::vector<std::string> texts;
        for (std::uint32_t i = 0; i < a.rgsabound[0].cElements; ++i) {
            if (a.vt == VT_BSTR)
                texts.push_back(BstrToUtf8(static_cast<BSTR*>(a.pvData)[i]));
            else
                texts.push_back(Variant(static_cast<VARIANT*>(a.pvData)[i]).ToString());
        }
        return texts;
    });
}

// Releases the current value and hands out the slot for use as an out-parameter.
VARIANT* Variant::Put() {
    VariantClear(&v_);
    return &v_;
}

// Hands ownership of the held value to the caller and leaves this Variant empty.
VARIANT Variant::Detach() noexcept {
    VARIANT v = v_;
    VariantInit(&v_);
    return v;
}

}  // namespace zelvanto::platform::com
