// VARIANT, VARIANT_BOOL and one-dimensional safe arrays, with an owning Variant wrapper.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_I8 = 20,
    VT_INT = 22,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::uint16_t wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::int64_t llVal;
        std::uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::int16_t* piVal;
        std::int32_t* plVal;
        float* pfltVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
    VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (texts, references, arrays) and leaves it empty.
HRESULT VariantClear(VARIANT* v);
// Deep copy; by-reference variants are copied as references.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Deep copy of the value a by-reference variant points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source);

struct SAFEARRAYBOUND {
    std::uint32_t cElements = 0;
    std::int32_t lLbound = 0;
};

// One-dimensional arrays of BSTR or VARIANT, which is all the add-in passes.
struct SAFEARRAY {
    std::uint16_t cDims = 1;
    std::uint16_t fFeatures = 0;
    std::uint32_t cbElements = 0;
    std::uint32_t cLocks = 0;
    void* pvData = nullptr;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt = VT_EMPTY;
};

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
// Copies `value` (a BSTR or a VARIANT*) into the element.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const void* value);
// Copies the element out into `out` (a BSTR* or a VARIANT*), which the caller then owns.
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, void* out);
HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy);

// Owns one VARIANT. Conversions follow Automation's rules for the types the add-in uses
// and raise OleException(DISP_E_TYPEMISMATCH) when a value cannot be converted.
class Variant {
  public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;
    ~Variant() { VariantClear(&v_); }

    explicit Variant(const VARIANT& source);  // deep copy
    static Variant Null();
    static Variant FromBool(bool value);
    static Variant FromI2(std::int16_t value);
    static Variant FromI4(std::int32_t value);
    static Variant FromR4(float value);
    static Variant FromString(std::string_view utf8);
    static Variant FromU16(std::u16string_view text);
    static Variant FromBstr(Bstr text);
    static Variant FromDispatch(IDispatch* object);  // takes a new reference
    static Variant FromUnknown(IUnknown* object);    // takes a new reference
    // A safe array of BSTR with lower bound 0.
    static Variant FromStrings(const std::vector<std::string>& texts);
    // By-reference forms: the variant points at storage the caller keeps alive.
    static Variant RefBool(VARIANT_BOOL* target);
    static Variant RefI4(std::int32_t* target);
    static Variant RefBstr(BSTR* target);
    static Variant RefVariant(VARIANT* target);
    static Variant RefDispatch(IDispatch** target);

    VARTYPE Type() const { return v_.vt; }
    bool IsEmpty() const { return Deref().vt == VT_EMPTY; }
    bool IsNull() const { return Deref().vt == VT_NULL; }
    // The value the variant points at when it is by reference, else the variant itself.
    const VARIANT& Deref() const;

    std::string ToString() const;  // UTF-8
    std::u16string ToU16() const;
    std::int32_t ToInt() const;
    bool ToBool() const;
    double ToDouble() const;
    ComPtr<IDispatch> ToDispatch() const;  // empty for VT_EMPTY/VT_NULL/nil
    ComPtr<IUnknown> ToUnknown() const;
    std::vector<std::string> ToStrings() const;  // an array of BSTR or VARIANT texts

    const VARIANT& Get() const { return v_; }
    VARIANT* Put();  // clears and hands out the slot for an out-parameter
    VARIANT Detach() noexcept;

  private:
    VARIANT v_;
};

}  // namespace zelvanto::platform::com
