/*
 * Checks the value wrappers: Bstr keeps an explicit length and converts between UTF-8 and UTF-16,
 * Variant converts scalars, builds BSTR safe arrays and by-reference forms, and Safecall turns a
 * thrown exception into an HRESULT that OleCheck turns back into an OleException carrying the same
 * description.
 */
#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"

using namespace zelvanto::platform::com;

TEST(Bstr, HoldsLengthAndEmbeddedZeros) {
    // The explicit length keeps the embedded zero, so all three characters survive.
    const std::u16string text(u"a\0b", 3);
    Bstr b(text);
    EXPECT_EQ(b.Length(), 3u);
    EXPECT_EQ(b.ToU16(), text);
    EXPECT_EQ(Bstr().Length(), 0u);
    EXPECT_EQ(Bstr().ToUtf8(), "");
    // The UTF-8 bytes of the last character convert to the single UTF-16 unit on the right.
    EXPECT_EQ(Bstr("Zelvanto \xE2\x82\xAC").ToU16(), u"Zelvanto \u20AC");
}

TEST(Variant, ConvertsTheScalarsTheAddinPasses) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant::FromBool(true).Get().boolVal, VARIANT_TRUE);
    // VARIANT_TRUE reads as -1 when converted to an integer.
    EXPECT_EQ(Variant::FromBool(true).ToInt(), -1);
    EXPECT_EQ(Variant::FromI2(-7).ToInt(), -7);
    EXPECT_EQ(Variant::FromI4(42).ToString(), "42");
    EXPECT_EQ(Variant::FromString("17").ToInt(), 17);
    EXPECT_TRUE(Variant::FromString("true").ToBool());
    EXPECT_FALSE(Variant::FromString("False").ToBool());
    EXPECT_FLOAT_EQ(static_cast<float>(Variant::FromR4(1.5f).ToDouble()), 1.5f);
    // A string that does not parse as a number raises rather than yielding 0.
    EXPECT_THROW(Variant::FromString("x").ToInt(), OleException);
}

TEST(Variant, ArraysOfBstrHaveLowerBoundZeroAndCopyDeeply) {
    Variant a = Variant::FromStrings({"one", "", "three"});
    EXPECT_EQ(a.Type(), VT_ARRAY | VT_BSTR);
    std::int32_t lb = -1, ub = -1;
    SafeArrayGetLBound(a.Get().parray, 1, &lb);
    SafeArrayGetUBound(a.Get().parray, 1, &ub);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(ub, 2);
    // Copying duplicates the safe array, so the two Variants hold different array pointers with
    // equal contents.
    Variant copy = a;
    EXPECT_NE(copy.Get().parray, a.Get().parray);
    EXPECT_EQ(copy.ToStrings(), (std::vector<std::string>{"one", "", "three"}));
}

TEST(Variant, ByReferenceFormsReadThroughToTheTarget) {
    VARIANT_BOOL flag = VARIANT_TRUE;
    std::int32_t number = 5;
    // The by-reference forms only point at these locals; text is freed by hand at the end.
    BSTR text = Bstr("ref").Detach();
    EXPECT_TRUE(Variant::RefBool(&flag).ToBool());
    EXPECT_EQ(Variant::RefI4(&number).ToInt(), 5);
    EXPECT_EQ(Variant::RefBstr(&text).ToString(), "ref");
    Variant inner = Variant::FromI4(9);
    VARIANT raw = inner.Get();
    EXPECT_EQ(Variant::RefVariant(&raw).ToInt(), 9);
    Variant copied;
    VARIANT ref = Variant::RefBstr(&text).Get();
    // VariantCopyInd follows the reference and copies the string, so the copy holds its own BSTR.
    ASSERT_EQ(VariantCopyInd(copied.Put(), &ref), S_OK);
    EXPECT_EQ(copied.Type(), VT_BSTR);
    EXPECT_NE(copied.Get().bstrVal, text);
    SysFreeString(text);
}

TEST(Safecall, ExceptionBecomesFailingResultWithDescriptionAndBack) {
    const HRESULT plain = Safecall([] { throw zelvanto::platform::Exception("plain failure"); });
    // An exception that carries no HRESULT maps to E_UNEXPECTED, and its message is kept for
    // OleCheck to raise again.
    EXPECT_EQ(plain, E_UNEXPECTED);
    try {
        OleCheck(plain);
        FAIL();
    } catch (const OleException& e) {
        EXPECT_EQ(std::string(e.what()), "plain failure");
        EXPECT_EQ(e.Code(), E_UNEXPECTED);
    }
    EXPECT_EQ(Safecall([] { throw OleException(E_INVALIDARG, "bad"); }), E_INVALIDARG);
    // A positive code is not a failure, so it also maps to E_UNEXPECTED.
    EXPECT_EQ(Safecall([] { throw OleException(1, "positive code"); }), E_UNEXPECTED);
    EXPECT_EQ(Safecall([] {}), S_OK);
    // Clears any pending error description, so OleCheck falls back to a generic message built from
    // the hex code.
    TakeErrorInfo();
    try {
        OleCheck(E_FAIL);
    } catch (const OleException& e) {
        EXPECT_EQ(std::string(e.what()), "OLE error 80004005");
    }
}
