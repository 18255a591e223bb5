// The windows' shared part reached as a container reaches it: the dual interface and
// IDispatch of the control, the events connection point and the form behind them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QTest>
#include <thread>

#include "ActiveFormTestWindows.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/TypeInfo.h"
#include "platform/ui/ScriptedUserInterface.h"

namespace zelvanto::testing {
namespace {

using namespace platform::com;
using platform::ui::TActiveForm;
using platform::ui::TActiveFormControl;
using platform::ui::TScriptedUserInterface;

// Installs a scripted user interface for the test and gives back the silent one after.
class ActiveFormWindowTest : public ::testing::Test {
  protected:
    // The scripted interface is handed over to SetUserInterface while UI keeps a plain pointer to
    // it, so tests can read the messages it recorded. Switching the non-main-thread check off here
    // matters because that switch is one process-wide value (see the RaiseOnNonMainThreadUsage
    // tests), and a value left on by an earlier test would fail calls in this one.
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedUserInterface>();
        UI = scripted.get();
        FPrevious = platform::ui::SetUserInterface(std::move(scripted));
        platform::ui::SetRaiseOnNonMainThreadUsage(false);
    }
    // Restores the interface that was in place before SetUp, and switches the thread check off
    // again so a test that turned it on through a window does not leak it into the next test.
    void TearDown() override {
        platform::ui::SetUserInterface(std::move(FPrevious));
        platform::ui::SetRaiseOnNonMainThreadUsage(false);
    }
    // Non-owning: the unique_ptr made in SetUp was moved into SetUserInterface, so this fixture
    // never deletes it.
    TScriptedUserInterface* UI = nullptr;

  private:
    // Whatever SetUserInterface gave back when the scripted interface went in. It is only held
    // here until TearDown puts it back.
    std::unique_ptr<platform::ui::TUserInterface> FPrevious;
};

// Reads the description of the error information left by the last failing call. When there is none
// it returns a fixed text, so a comparison against an expected message fails with a readable value
// instead of dereferencing an empty result. Some tests call it and drop the result after an
// expected failure.
std::string TakeDescription() {
    auto info = TakeErrorInfo();
    return info ? info->description : std::string("(no error information)");
}

// ---- VARIANT_BOOL --------------------------------------------------------------------

using BoolGet = HRESULT (IZelvantoFrm::*)(VARIANT_BOOL*);
using BoolSet = HRESULT (IZelvantoFrm::*)(VARIANT_BOOL);
// Pairs the late-bound name of a boolean property with pointers to its early-bound getter and
// setter, so one table drives both the dual-interface and the IDispatch tests.
struct BoolProperty {
    const char* name;
    BoolGet get;
    BoolSet set;
};
// Fourteen properties. Each name must be the name IDispatch resolves, because the late-bound test
// passes it to SetProperty and GetProperty as it stands.
const BoolProperty kBoolProperties[] = {
    {"Visible", &IZelvantoFrm::Get_Visible, &IZelvantoFrm::Set_Visible},
    {"AutoScroll", &IZelvantoFrm::Get_AutoScroll, &IZelvantoFrm::Set_AutoScroll},
    {"AutoSize", &IZelvantoFrm::Get_AutoSize, &IZelvantoFrm::Set_AutoSize},
    {"KeyPreview", &IZelvantoFrm::Get_KeyPreview, &IZelvantoFrm::Set_KeyPreview},
    {"Scaled", &IZelvantoFrm::Get_Scaled, &IZelvantoFrm::Set_Scaled},
    {"DropTarget", &IZelvantoFrm::Get_DropTarget, &IZelvantoFrm::Set_DropTarget},
    {"ScreenSnap", &IZelvantoFrm::Get_ScreenSnap, &IZelvantoFrm::Set_ScreenSnap},
    {"DockSite", &IZelvantoFrm::Get_DockSite, &IZelvantoFrm::Set_DockSite},
    {"DoubleBuffered", &IZelvantoFrm::Get_DoubleBuffered, &IZelvantoFrm::Set_DoubleBuffered},
    {"ParentDoubleBuffered", &IZelvantoFrm::Get_ParentDoubleBuffered,
     &IZelvantoFrm::Set_ParentDoubleBuffered},
    {"UseDockManager", &IZelvantoFrm::Get_UseDockManager, &IZelvantoFrm::Set_UseDockManager},
    {"Enabled", &IZelvantoFrm::Get_Enabled, &IZelvantoFrm::Set_Enabled},
    {"AlignWithMargins", &IZelvantoFrm::Get_AlignWithMargins, &IZelvantoFrm::Set_AlignWithMargins},
    {"ParentCustomHint", &IZelvantoFrm::Get_ParentCustomHint, &IZelvantoFrm::Set_ParentCustomHint},
};

// Checks the VARIANT_BOOL rule on the dual interface: a getter only ever yields 0 or -1, and a
// setter treats every non-zero value as true. For example, writing 2 or 0x7FFF must read back as
// -1.
TEST_F(ActiveFormWindowTest, TrueReadsAsMinusOneAndAnyNonZeroWriteIsTrue) {
    TTestWindow<TTestPanelFrm> window;
    for (const BoolProperty& property : kBoolProperties) {
        SCOPED_TRACE(property.name);
        // 1, 2 and 0x7FFF are non-canonical trues, -1 is the canonical one, and 0 comes last so
        // each property is left false before the next one is tried.
        for (VARIANT_BOOL written : {VARIANT_BOOL{1}, VARIANT_BOOL{-1}, VARIANT_BOOL{2},
                                     VARIANT_BOOL{0x7FFF}, VARIANT_BOOL{0}}) {
            SCOPED_TRACE(written);
            // Calls the setter through the member-function pointer on the object behind the dual
            // interface pointer.
            ASSERT_EQ(((*window.Dual).*property.set)(written), S_OK);
            // 77 is neither 0 nor -1, so a getter that returns S_OK without writing its out
            // parameter fails the check below.
            VARIANT_BOOL read = 77;
            ASSERT_EQ(((*window.Dual).*property.get)(&read), S_OK);
            // Expected value: 0 stays 0, and any other written value becomes -1.
            EXPECT_EQ(read, written == 0 ? 0 : -1);
        }
    }
}

// On the late-bound path, a VT_I4 value of 2 must be coerced on the way in and come back as a
// VT_BOOL holding -1 rather than as the integer that was put.
TEST_F(ActiveFormWindowTest, LateBoundBooleansAreVariantBoolsOfMinusOne) {
    TTestWindow<TTestPanelFrm> window;
    for (const BoolProperty& property : kBoolProperties) {
        SCOPED_TRACE(property.name);
        SetProperty(window.Dispatch.Get(), property.name, Variant::FromI4(2));
        Variant read = GetProperty(window.Dispatch.Get(), property.name);
        ASSERT_EQ(read.Type(), VT_BOOL);
        EXPECT_EQ(read.Get().boolVal, -1);
        // Putting a real VT_BOOL false must bring the property back to 0.
        SetProperty(window.Dispatch.Get(), property.name, Variant::FromBool(false));
        EXPECT_EQ(GetProperty(window.Dispatch.Get(), property.name).Get().boolVal, 0);
    }
}

// Visible and Enabled are not only stored: they reach the QWidget, so Qt's own isVisible, isHidden
// and isEnabled follow each write.
TEST_F(ActiveFormWindowTest, VisibleAndEnabledActOnTheWidget) {
    TTestWindow<TTestPanelFrm> window;
    ASSERT_EQ(window.Dual->Set_Visible(1), S_OK);
    EXPECT_TRUE(window.Form.isVisible());
    ASSERT_EQ(window.Dual->Set_Visible(0), S_OK);
    EXPECT_TRUE(window.Form.isHidden());
    ASSERT_EQ(window.Dual->Set_Enabled(0), S_OK);
    EXPECT_FALSE(window.Form.isEnabled());
    // -1 is the canonical true; the earlier write of 1 to Visible shows non-canonical values are
    // accepted too.
    ASSERT_EQ(window.Dual->Set_Enabled(-1), S_OK);
    EXPECT_TRUE(window.Form.isEnabled());
}

// DropTarget is forwarded to QWidget::acceptDrops, not just kept.
TEST_F(ActiveFormWindowTest, DropTargetActsOnTheWidget) {
    TTestWindow<TTestPanelFrm> window;
    ASSERT_EQ(window.Dual->Set_DropTarget(-1), S_OK);
    EXPECT_TRUE(window.Form.acceptDrops());
}

// ---- Color, Caption, texts and numbers -----------------------------------------------

TEST_F(ActiveFormWindowTest, ColorRoundTripsBitForBit) {
    // The colour must come back unchanged on both paths, including values with the high bits set,
    // so any masking of the top byte or sign loss would show here.
    TTestWindow<TTestPanelFrm> window;
    // Covers zero, all bits set, mixed high and low bytes, and one value with only the top bit of
    // the top byte set.
    for (OLE_COLOR colour : {0x00000000u, 0x00FF8040u, 0x8000000Fu, 0xFFFFFFFFu, 0x12345678u}) {
        SCOPED_TRACE(colour);
        ASSERT_EQ(window.Dual->Set_Color(colour), S_OK);
        OLE_COLOR read = 0;
        ASSERT_EQ(window.Dual->Get_Color(&read), S_OK);
        EXPECT_EQ(read, colour);
        SetProperty(window.Dispatch.Get(), "Color",
                    Variant::FromI4(static_cast<std::int32_t>(colour)));
        EXPECT_EQ(static_cast<OLE_COLOR>(GetProperty(window.Dispatch.Get(), "Color").ToInt()),
                  colour);
    }
}

TEST_F(ActiveFormWindowTest, AnRgbColourPaintsTheBackground) {
    TTestWindow<TTestPanelFrm> window;
    ASSERT_EQ(window.Dual->Set_Color(0x00FF8040u), S_OK);  // blue FF, green 80, red 40
    // QColor takes red, green, blue in that order, the reverse of the byte order in the OLE_COLOR
    // value. The check reads the palette entry for the form's background role, which is where the
    // colour must land.
    EXPECT_EQ(window.Form.palette().color(window.Form.backgroundRole()), QColor(0x40, 0x80, 0xFF));
}

TEST_F(ActiveFormWindowTest, CaptionRoundTripsAndIsTheWindowTitle) {
    TTestWindow<TTestPanelFrm> window;
    // Cases: plain ASCII, text with non-Latin characters including one outside the Basic
    // Multilingual Plane that needs a UTF-16 surrogate pair, and the empty string. Each must
    // round-trip exactly and also become the window title.
    for (std::u16string caption :
         {std::u16string(u"Zelvanto SaaS (Tessivar)"),
          std::u16string(u"Berichten \u2013 \u00e9\u00e8 \U0001F600"), std::u16string()}) {
        ASSERT_EQ(window.Dual->Set_Caption(Bstr(caption).Get()), S_OK);
        Bstr read;
        ASSERT_EQ(window.Dual->Get_Caption(read.Out()), S_OK);
        EXPECT_EQ(read.ToU16(), caption);
        EXPECT_EQ(window.Form.windowTitle().toStdU16String(), caption);
    }
    // A late-bound put of Caption must reach the window title as well, and read back as the same
    // text.
    SetProperty(window.Dispatch.Get(), "Caption", Variant::FromString("Late bound"));
    EXPECT_EQ(window.Form.windowTitle(), QString("Late bound"));
    EXPECT_EQ(GetProperty(window.Dispatch.Get(), "Caption").ToString(), "Late bound");
}

// These properties are kept and handed back as given, with no checks in the way: a negative
// SnapBuffer is accepted, for instance.
TEST_F(ActiveFormWindowTest, PropertiesWithoutQtCounterpartKeepTheValueGiven) {
    TTestWindow<TTestJobListFrm> window;
    auto& dual = *window.Dual;
    ASSERT_EQ(dual.Set_HelpFile(Bstr("help.chm").Get()), S_OK);
    ASSERT_EQ(dual.Set_StyleName(Bstr("Windows10 Dark").Get()), S_OK);
    ASSERT_EQ(dual.Set_SnapBuffer(-12), S_OK);
    ASSERT_EQ(dual.Set_PixelsPerInch(120), S_OK);
    ASSERT_EQ(dual.Set_BorderWidth(4), S_OK);
    Bstr text;
    ASSERT_EQ(dual.Get_HelpFile(text.Out()), S_OK);
    EXPECT_EQ(text.ToUtf8(), "help.chm");
    ASSERT_EQ(dual.Get_StyleName(text.Out()), S_OK);
    EXPECT_EQ(text.ToUtf8(), "Windows10 Dark");
    std::int32_t number = 0;
    ASSERT_EQ(dual.Get_SnapBuffer(&number), S_OK);
    EXPECT_EQ(number, -12);
    ASSERT_EQ(dual.Get_PixelsPerInch(&number), S_OK);
    EXPECT_EQ(number, 120);
    ASSERT_EQ(dual.Get_BorderWidth(&number), S_OK);
    EXPECT_EQ(number, 4);
    // BorderWidth is the exception: besides being kept, a width of 4 sets contents margins of 4 on
    // every side.
    EXPECT_EQ(window.Form.contentsMargins(), QMargins(4, 4, 4, 4));
}

// The Explicit bounds have no setters of their own; they are read back from the widget's geometry,
// so setGeometry with x 12, y 34, width 321 and height 123 must give exactly those four numbers.
TEST_F(ActiveFormWindowTest, ExplicitBoundsFollowTheWidgetsGeometry) {
    TTestWindow<TTestReportFrm> window;
    window.Form.setGeometry(12, 34, 321, 123);
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(window.Dual->Get_ExplicitLeft(&left), S_OK);
    ASSERT_EQ(window.Dual->Get_ExplicitTop(&top), S_OK);
    ASSERT_EQ(window.Dual->Get_ExplicitWidth(&width), S_OK);
    ASSERT_EQ(window.Dual->Get_ExplicitHeight(&height), S_OK);
    EXPECT_EQ((std::vector<std::int32_t>{left, top, width, height}),
              (std::vector<std::int32_t>{12, 34, 321, 123}));
}

// Each of these names is read-only on the late-bound path: a put must raise OleException, while a
// get must still succeed, so the name itself resolves.
TEST_F(ActiveFormWindowTest, ReadOnlyPropertiesCannotBeWrittenLateBound) {
    TTestWindow<TTestPanelFrm> window;
    for (const char* name : {"Active", "AlignDisabled", "MouseInClient", "VisibleDockClientCount",
                             "CurrentPPI", "ExplicitWidth", "ScaleFactor"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(SetProperty(window.Dispatch.Get(), name, Variant::FromI4(1)), OleException);
        EXPECT_NO_THROW(GetProperty(window.Dispatch.Get(), name));
    }
}

// ---- enumerations --------------------------------------------------------------------

TEST_F(ActiveFormWindowTest, EnumerationsStoreTheLowEightBitsAndRejectOtherOrdinals) {
    // The enumeration setters keep only the low eight bits before checking the range.
    TTestWindow<TTestPanelFrm> window;
    auto& dual = *window.Dual;
    ASSERT_EQ(dual.Set_AxBorderStyle(afbRaised), S_OK);
    TxActiveFormBorderStyle border{};
    ASSERT_EQ(dual.Get_AxBorderStyle(&border), S_OK);
    EXPECT_EQ(border, afbRaised);
    // 0x102 has low byte 0x02, so it is stored as ordinal 2, which the next check expects to be
    // afbSunken.
    ASSERT_EQ(dual.Set_AxBorderStyle(static_cast<TxActiveFormBorderStyle>(0x102)), S_OK);
    ASSERT_EQ(dual.Get_AxBorderStyle(&border), S_OK);
    EXPECT_EQ(border, afbSunken);

    // 7 is outside 0 to 3, so the setter returns E_INVALIDARG with a message naming the value and
    // the range.
    EXPECT_EQ(dual.Set_AxBorderStyle(static_cast<TxActiveFormBorderStyle>(7)), E_INVALIDARG);
    EXPECT_EQ(TakeDescription(), "7 is not a valid border style (0 to 3)");
    // The rejected write leaves the stored value as it was, still afbSunken.
    ASSERT_EQ(dual.Get_AxBorderStyle(&border), S_OK);
    EXPECT_EQ(border, afbSunken);

    ASSERT_EQ(dual.Set_PopupMode(pmExplicit), S_OK);
    TxPopupMode popup{};
    ASSERT_EQ(dual.Get_PopupMode(&popup), S_OK);
    EXPECT_EQ(popup, pmExplicit);
    // For the popup mode, 3 is already out of range, so its valid ordinals end below 3.
    EXPECT_EQ(dual.Set_PopupMode(static_cast<TxPopupMode>(3)), E_INVALIDARG);
    TakeDescription();

    // The same storing and range check applies to a late-bound put: a valid ordinal reads back,
    // and 9 raises OleException.
    SetProperty(window.Dispatch.Get(), "PrintScale", Variant::FromI4(poPrintToFit));
    EXPECT_EQ(GetProperty(window.Dispatch.Get(), "PrintScale").ToInt(), poPrintToFit);
    EXPECT_THROW(SetProperty(window.Dispatch.Get(), "PrintScale", Variant::FromI4(9)),
                 OleException);
}

// ---- Font ----------------------------------------------------------------------------

ComPtr<IFontDisp> NewFont(const platform::ui::TOleFontAttributes& attributes) {
    // Makes a standalone font object from the given attributes. It is a separate object from the
    // font the form hands out, so tests can see whether Set_Font copies attributes or swaps
    // objects.
    return MakeCom<platform::ui::TOleFont>(attributes);
}

// Get_Font hands out one kept object: two early-bound reads, and the late-bound Font property,
// must all give the same pointer. Its Name must match the family of the form's QFont.
TEST_F(ActiveFormWindowTest, TwoReadsOfFontGiveTheSameObject) {
    TTestWindow<TTestPanelFrm> window;
    ComPtr<IFontDisp> first, second;
    ASSERT_EQ(window.Dual->Get_Font(first.Put()), S_OK);
    ASSERT_EQ(window.Dual->Get_Font(second.Put()), S_OK);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    ComPtr<IDispatch> lateBound = GetProperty(window.Dispatch.Get(), "Font").ToDispatch();
    EXPECT_EQ(lateBound.Get(), static_cast<IDispatch*>(first.Get()));
    EXPECT_EQ(BstrToU16(Bstr(GetProperty(first.Get(), "Name").ToU16()).Get()),
              window.Form.font().family().toStdU16String());
}

// Putting a font does not replace the kept object. Its attributes are copied into the form's QFont
// and into the object the form already handed out, so earlier holders see the change.
TEST_F(ActiveFormWindowTest, PuttingAFontCopiesItsAttributesToTheFormsFont) {
    TTestWindow<TTestPanelFrm> window;
    ComPtr<IFontDisp> kept;
    ASSERT_EQ(window.Dual->Get_Font(kept.Put()), S_OK);
    platform::ui::TOleFontAttributes wanted;
    wanted.Name = u"DejaVu Serif";
    wanted.Size = 14;
    // Weight 700 must come out as a bold QFont.
    wanted.Weight = 700;
    wanted.Italic = true;
    wanted.Underline = true;
    wanted.Charset = 238;
    ASSERT_EQ(window.Dual->Set_Font(NewFont(wanted).Get()), S_OK);
    const QFont font = window.Form.font();
    EXPECT_EQ(font.family(), QString("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    // Strikethrough was left at its default in the attributes, so the copy must not switch
    // strike-out on.
    EXPECT_FALSE(font.strikeOut());
    // The kept object is still the one handed out, now with the new attributes.
    ComPtr<IFontDisp> again;
    ASSERT_EQ(window.Dual->Get_Font(again.Put()), S_OK);
    EXPECT_EQ(again.Get(), kept.Get());
    EXPECT_EQ(GetProperty(kept.Get(), "Name").ToString(), "DejaVu Serif");
    EXPECT_TRUE(GetProperty(kept.Get(), "Bold").ToBool());
    // The Charset of 238 is checked only on the kept object; the checks on the QFont above do not
    // include it.
    EXPECT_EQ(GetProperty(kept.Get(), "Charset").ToInt(), 238);

    wanted.Name = u"DejaVu Sans";
    // The late-bound put carries the new font as VT_DISPATCH and must act the same as Set_Font,
    // including updating the kept object.
    SetProperty(window.Dispatch.Get(), "Font", Variant::FromDispatch(NewFont(wanted).Get()));
    EXPECT_EQ(window.Form.font().family(), QString("DejaVu Sans"));
    EXPECT_EQ(GetProperty(kept.Get(), "Name").ToString(), "DejaVu Sans");
}

// The by-reference setter takes a pointer to the interface pointer and reads the font through it.
// The late-bound form of it is DISPATCH_PROPERTYPUTREF.
TEST_F(ActiveFormWindowTest, PuttingAFontByReferenceReadsThroughThePointer) {
    TTestWindow<TTestMessagesFrm> window;
    platform::ui::TOleFontAttributes wanted;
    wanted.Name = u"DejaVu Sans Mono";
    wanted.Size = 11;
    wanted.Strikethrough = true;
    ComPtr<IFontDisp> font = NewFont(wanted);
    IFontDisp* pointer = font.Get();
    ASSERT_EQ(window.Dual->_Set_Font(&pointer), S_OK);
    EXPECT_EQ(window.Form.font().family(), QString("DejaVu Sans Mono"));
    EXPECT_TRUE(window.Form.font().strikeOut());

    wanted.Name = u"DejaVu Sans";
    InvokeByName(window.Dispatch.Get(), "Font", DISPATCH_PROPERTYPUTREF,
                 {Variant::FromDispatch(NewFont(wanted).Get())});
    EXPECT_EQ(window.Form.font().family(), QString("DejaVu Sans"));
}

// The kept font object and the form's QFont are kept in step both ways: late-bound puts on the
// object change the form at once, and a change made on the QWidget shows up in the object.
TEST_F(ActiveFormWindowTest, ChangingTheKeptFontObjectChangesTheForm) {
    TTestWindow<TTestPanelFrm> window;
    ComPtr<IFontDisp> kept;
    ASSERT_EQ(window.Dual->Get_Font(kept.Put()), S_OK);
    SetProperty(kept.Get(), "Name", Variant::FromString("DejaVu Serif"));
    SetProperty(kept.Get(), "Size", Variant::FromR4(20));
    SetProperty(kept.Get(), "Italic", Variant::FromBool(true));
    EXPECT_EQ(window.Form.font().family(), QString("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(window.Form.font().pointSizeF(), 20);
    EXPECT_TRUE(window.Form.font().italic());
    // And the form's own font changes reach the object.
    QFont bold = window.Form.font();
    bold.setWeight(QFont::Bold);
    window.Form.setFont(bold);
    // A QFont set to QFont::Bold must read back from the object as weight 700.
    EXPECT_EQ(GetProperty(kept.Get(), "Weight").ToInt(), 700);
}

// Both setters reject a null font with E_POINTER, and the form keeps the font it had before the
// attempt.
TEST_F(ActiveFormWindowTest, PuttingNoFontFailsAndTheFormKeepsItsFont) {
    TTestWindow<TTestPanelFrm> window;
    const QFont before = window.Form.font();
    EXPECT_EQ(window.Dual->Set_Font(nullptr), E_POINTER);
    EXPECT_EQ(TakeDescription(), "No font object was given");
    EXPECT_EQ(window.Dual->_Set_Font(nullptr), E_POINTER);
    TakeDescription();
    EXPECT_EQ(window.Form.font(), before);
}

// ---- which properties a group has ----------------------------------------------------

HRESULT IdOf(IDispatch* object, const char16_t* name, DISPID& id) {
    // Looks up a single name with IID_NULL and locale 0, the one form GetIDsOfNames is called with
    // here; the result code is returned and the id is left in the out parameter.
    const OLECHAR* names[] = {name};
    return object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
}

// The panel and messages windows do not answer these four names. A failed lookup must return
// DISP_E_UNKNOWNNAME and set the id to DISPID_UNKNOWN, not leave it unchanged.
TEST_F(ActiveFormWindowTest, GroupAWindowsLackTheFourGroupBProperties) {
    TTestWindow<TTestPanelFrm> panel;
    TTestWindow<TTestMessagesFrm> messages;
    for (const char16_t* name :
         {u"IsDrawingLocked", u"RedrawDisabled", u"StyleName", u"RaiseOnNonMainThreadUsage"}) {
        DISPID id = 0;
        EXPECT_EQ(IdOf(panel.Dispatch.Get(), name, id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
        EXPECT_EQ(IdOf(messages.Dispatch.Get(), name, id), DISP_E_UNKNOWNNAME);
    }
}

// DISPIDs belong to each window's own interface: PixelsPerInch is 207 on the panel but 217 on the
// job list. The report looks up "stylename" in lower case, so name lookup does not depend on case.
// Caption keeps -518 on the panel.
TEST_F(ActiveFormWindowTest, EachWindowAnswersItsOwnDispIds) {
    TTestWindow<TTestPanelFrm> panel;
    TTestWindow<TTestJobListFrm> jobList;
    TTestWindow<TTestReportFrm> report;
    DISPID id = 0;
    ASSERT_EQ(IdOf(panel.Dispatch.Get(), u"PixelsPerInch", id), S_OK);
    EXPECT_EQ(id, 207);
    ASSERT_EQ(IdOf(jobList.Dispatch.Get(), u"PixelsPerInch", id), S_OK);
    EXPECT_EQ(id, 217);
    ASSERT_EQ(IdOf(report.Dispatch.Get(), u"stylename", id), S_OK);
    EXPECT_EQ(id, 231);
    ASSERT_EQ(IdOf(jobList.Dispatch.Get(), u"RaiseOnNonMainThreadUsage", id), S_OK);
    EXPECT_EQ(id, 232);
    ASSERT_EQ(IdOf(panel.Dispatch.Get(), u"Caption", id), S_OK);
    EXPECT_EQ(id, -518);
}

// What a client reads of a window's type information: its interface, with the window's own
// DISPIDs, and calls through it that reach the window.
template <class TForm>
void ExpectTypeInformation(const char* interfaceName, DISPID pixelsPerInch) {
    // The trace tells which of the four windows failed when this helper runs for all of them in
    // one test.
    SCOPED_TRACE(interfaceName);
    TTestWindow<TForm> window;
    std::uint32_t count = 0;
    ASSERT_EQ(window.Dispatch->GetTypeInfoCount(&count), S_OK);
    // Each window offers exactly one type description, so index 0 is the only one asked for.
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(window.Dispatch->GetTypeInfo(0, 0x0409, info.PutVoid()), S_OK);
    ASSERT_TRUE(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The type description must be the window's own interface, with as many functions as the
    // add-in type description of that name lists.
    EXPECT_EQ(attr->guid, TForm::Interface::iid);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->cFuncs, EAZelvantoAddinType(interfaceName).functions.size());
    // TYPEATTR obtained from GetTypeAttr has to be handed back to ReleaseTypeAttr of the same
    // ITypeInfo.
    info->ReleaseTypeAttr(attr);

    std::u16string name = u"PixelsPerInch";
    // ITypeInfo::GetIDsOfNames takes non-const name pointers, so the name lives in a modifiable
    // std::u16string instead of a literal.
    OLECHAR* names[] = {name.data()};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, pixelsPerInch);

    ASSERT_EQ(window.Dual->Set_Caption(Bstr("Zelvanto").Get()), S_OK);
    DISPPARAMS none;
    Variant caption;
    // Invoking through the type description on the window's IDispatch with DISPID -518 as a
    // property get must reach the caption set just before through the dual interface.
    ASSERT_EQ(info->Invoke(window.Dispatch.Get(), -518, DISPATCH_PROPERTYGET, &none, caption.Put(),
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(caption.ToString(), "Zelvanto");
}

// The expected PixelsPerInch ids: 207 for the panel and messages windows, 217 for the job list and
// report windows.
TEST_F(ActiveFormWindowTest, EachWindowAnswersItsInterfacesTypeInformation) {
    ExpectTypeInformation<TTestPanelFrm>("IZelvantoFrm", 207);
    ExpectTypeInformation<TTestMessagesFrm>("IMessagesFrm", 207);
    ExpectTypeInformation<TTestJobListFrm>("IJobListFrm", 217);
    ExpectTypeInformation<TTestReportFrm>("IReportFrm", 217);
}

// The drawing state is read from the widget: both values start false (the 1 written beforehand is
// overwritten with 0), and turning updates off on the QWidget makes IsDrawingLocked read -1.
TEST_F(ActiveFormWindowTest, GroupBDrawingStateFollowsTheWidgetsUpdates) {
    TTestWindow<TTestJobListFrm> window;
    VARIANT_BOOL locked = 1, disabled = 1;
    ASSERT_EQ(window.Dual->Get_IsDrawingLocked(&locked), S_OK);
    ASSERT_EQ(window.Dual->Get_RedrawDisabled(&disabled), S_OK);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(disabled, 0);
    window.Form.setUpdatesEnabled(false);
    ASSERT_EQ(window.Dual->Get_IsDrawingLocked(&locked), S_OK);
    EXPECT_EQ(locked, -1);
}

// ---- RaiseOnNonMainThreadUsage -------------------------------------------------------

TEST_F(ActiveFormWindowTest, RaiseOnNonMainThreadUsageIsOneSwitchForEveryWindow) {
    // One switch serves all windows: a write through the job list is seen through the report and
    // through platform::ui::RaiseOnNonMainThreadUsage, and a late-bound false on the report is
    // seen through the job list.
    TTestWindow<TTestJobListFrm> jobList;
    TTestWindow<TTestReportFrm> report;
    VARIANT_BOOL value = 0;
    ASSERT_EQ(report.Dual->Get_RaiseOnNonMainThreadUsage(&value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(jobList.Dual->Set_RaiseOnNonMainThreadUsage(1), S_OK);
    ASSERT_EQ(report.Dual->Get_RaiseOnNonMainThreadUsage(&value), S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(platform::ui::RaiseOnNonMainThreadUsage());
    SetProperty(report.Dispatch.Get(), "RaiseOnNonMainThreadUsage", Variant::FromBool(false));
    ASSERT_EQ(jobList.Dual->Get_RaiseOnNonMainThreadUsage(&value), S_OK);
    EXPECT_EQ(value, 0);
}

// The thread check applies only to calls from threads other than the main thread, and only while
// the switch is on.
TEST_F(ActiveFormWindowTest, WithTheSwitchOnAUseFromAnotherThreadFails) {
    TTestWindow<TTestReportFrm> report;
    ASSERT_EQ(report.Dual->Set_Caption(Bstr("Report").Get()), S_OK);
    // Reads the caption on a new thread and joins it before returning, so the result and any
    // description are complete when they are handed back. The description is taken inside the
    // worker, right after the failure it belongs to.
    auto readFromWorker = [&] {
        HRESULT result = S_OK;
        std::string description;
        std::thread worker([&] {
            Bstr caption;
            result = report.Dual->Get_Caption(caption.Out());
            if (Failed(result)) description = TakeDescription();
        });
        worker.join();
        return std::pair{result, description};
    };
    // With the switch off, the call from the worker succeeds.
    EXPECT_EQ(readFromWorker().first, S_OK);
    ASSERT_EQ(report.Dual->Set_RaiseOnNonMainThreadUsage(-1), S_OK);
    const auto [result, description] = readFromWorker();
    // With the switch on, the same call fails with E_UNEXPECTED and the fixed message.
    EXPECT_EQ(result, E_UNEXPECTED);
    EXPECT_EQ(description, "A control was used from a thread other than the main thread");
    // The main thread still uses the window.
    Bstr caption;
    ASSERT_EQ(report.Dual->Get_Caption(caption.Out()), S_OK);
    EXPECT_EQ(caption.ToUtf8(), "Report");
}

// ---- failures ------------------------------------------------------------------------

TEST_F(ActiveFormWindowTest, AFailingMemberReturnsItsResultWithTheMessage) {
    // A member that fails returns its own HRESULT and leaves a description behind. The late-bound
    // call to the same member must raise OleException carrying that code and text.
    TTestWindow<TTestPanelFrm> window;
    EXPECT_EQ(window.Dual->ShowSettingsForm(), E_UNEXPECTED);
    EXPECT_EQ(TakeDescription(), "The settings dialog cannot be shown");
    EXPECT_EQ(window.Dual->ShowAboutForm(), E_ACCESSDENIED);
    EXPECT_EQ(TakeDescription(), "No access to the about box");
    try {
        CallMethod(window.Dispatch.Get(), "ShowSettingsForm");
        FAIL() << "the late-bound call succeeded";
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), E_UNEXPECTED);
        EXPECT_STREQ(e.what(), "The settings dialog cannot be shown");
    }
}

// A setter that rejects its value reports the error and leaves the window usable. The border width
// read back as 0 shows the rejected -3 was never stored.
TEST_F(ActiveFormWindowTest, ARaisingSetterFailsWithItsMessageAndTheWindowStaysUsable) {
    TTestWindow<TTestPanelFrm> window;
    EXPECT_EQ(window.Dual->Set_BorderWidth(-3), E_INVALIDARG);
    EXPECT_EQ(TakeDescription(), "A border width cannot be negative");
    try {
        SetProperty(window.Dispatch.Get(), "AxBorderStyle", Variant::FromI4(5));
        FAIL() << "the late-bound put succeeded";
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), E_INVALIDARG);
        EXPECT_STREQ(e.what(), "5 is not a valid border style (0 to 3)");
    }
    ASSERT_EQ(window.Dual->Set_Caption(Bstr("Still here").Get()), S_OK);
    Bstr caption;
    ASSERT_EQ(window.Dual->Get_Caption(caption.Out()), S_OK);
    EXPECT_EQ(caption.ToUtf8(), "Still here");
    std::int32_t width = -1;
    ASSERT_EQ(window.Dual->Get_BorderWidth(&width), S_OK);
    EXPECT_EQ(width, 0);
}

// A getter given a null out pointer returns E_POINTER with a message rather than writing through
// it.
TEST_F(ActiveFormWindowTest, AGetterWithoutPlaceForTheValueFails) {
    TTestWindow<TTestPanelFrm> window;
    EXPECT_EQ(window.Dual->Get_Caption(nullptr), E_POINTER);
    EXPECT_EQ(TakeDescription(), "No place for the value");
}

// ---- events --------------------------------------------------------------------------

using PanelSink = TEventSink<IZelvantoFrmEvents>;

// Sends the form one event of each kind in a fixed order, and the list of ids in the event-sink
// test follows this order. MonitorDpiChanged is called directly with the old DPI of 96 and the new
// DPI of 144.
void RaiseEveryEvent(TActiveForm& form) {
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form, &activate);
    QTest::mouseClick(&form, Qt::LeftButton);
    QTest::mouseDClick(&form, Qt::LeftButton);
    QTest::keyClick(&form, 'a');
    // QEnterEvent needs the local, window and screen positions; all three are given as (1, 1).
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&form, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&form, &leave);
    QPaintEvent paint(QRect(0, 0, 10, 10));
    QApplication::sendEvent(&form, &paint);
    form.MonitorDpiChanged(96, 144);
    QApplication::sendEvent(&form, &deactivate);
}

// With no sink connected the form still handles its own key, so KeysHandled holds "a", and no
// error message goes to the user interface.
TEST_F(ActiveFormWindowTest, WithoutASinkEventsAreNotForwardedAndNothingFails) {
    TTestWindow<TTestPanelFrm> window;
    window.Form.resize(50, 50);
    RaiseEveryEvent(window.Form);
    EXPECT_EQ(window.Form.KeysHandled, std::vector<std::u16string>{u"a"});
    EXPECT_TRUE(UI->Messages().empty());
    EXPECT_EQ(window.Form.OwnClickRuns, 0);  // the forwarder replaced the form's handler
}

// Every event must arrive as a plain method call with DISPATCH_METHOD, no named arguments and no
// result asked for; the expected id list follows the order used in RaiseEveryEvent.
TEST_F(ActiveFormWindowTest, TheSinkReceivesEachEventByItsDispId) {
    TTestWindow<TTestPanelFrm> window;
    window.Form.resize(50, 50);
    ComPtr<PanelSink> sink = MakeCom<PanelSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(window.Connect(sink.Get(), cookie), S_OK);
    // Connecting delivers OnCreate, so the recorded calls are cleared before the events under test
    // are raised.
    sink->Calls.clear();  // the OnCreate of the connection
    RaiseEveryEvent(window.Form);
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{201, 204, 206, 209, 210, 211, 212, 203, 202, 208}));
    for (const TSinkCall& call : sink->Calls) {
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_EQ(call.namedArgs, 0u);
        EXPECT_FALSE(call.resultAsked);
    }
    EXPECT_TRUE(UI->Messages().empty());
}

// One DPI change makes two calls, before and after, each with two VT_I4 arguments, old then new.
// Afterwards CurrentPPI is 144, and ScaleFactor is 144 / 96 = 1.5.
TEST_F(ActiveFormWindowTest, DpiChangesPassOldThenNewDpi) {
    TTestWindow<TTestJobListFrm> window;
    ComPtr<TEventSink<IJobListFrmEvents>> sink = MakeCom<TEventSink<IJobListFrmEvents>>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(window.Connect(sink.Get(), cookie), S_OK);
    sink->Calls.clear();
    window.Form.MonitorDpiChanged(96, 144);
    ASSERT_EQ(sink->Calls.size(), 2u);
    for (const TSinkCall& call : sink->Calls) {
        ASSERT_EQ(call.args.size(), 2u);
        EXPECT_EQ(call.types, (std::vector<VARTYPE>{VT_I4, VT_I4}));
        EXPECT_EQ(call.args[0].ToInt(), 96);
        EXPECT_EQ(call.args[1].ToInt(), 144);
    }
    EXPECT_EQ(sink->Calls[0].id, DISPID_OnBeforeMonitorDpiChanged);
    EXPECT_EQ(sink->Calls[1].id, DISPID_OnAfterMonitorDpiChanged);
    std::int32_t current = 0;
    ASSERT_EQ(window.Dual->Get_CurrentPPI(&current), S_OK);
    EXPECT_EQ(current, 144);
    float scale = 0;
    ASSERT_EQ(window.Dual->Get_ScaleFactor(&scale), S_OK);
    EXPECT_FLOAT_EQ(scale, 1.5f);
}

// One key-press case: answer is what the sink writes back into the key argument, with nullopt
// meaning it leaves the key alone, and handled is what the form must then have processed.
struct KeyCase {
    const char* name;
    std::optional<std::int16_t> answer;
    std::vector<std::u16string> handled;
};

// The key reaches the sink as VT_I2 | VT_BYREF, so the sink can change it. Writing 0 suppresses
// the key, writing 'Z' replaces it, and 0x00E9 shows a replacement outside ASCII still arrives as
// that character.
TEST_F(ActiveFormWindowTest, TheSinkCanSuppressOrReplaceAKey) {
    const KeyCase cases[] = {
        {"unchanged", std::nullopt, {u"a"}},
        {"suppressed", std::int16_t{0}, {}},
        {"replaced", std::int16_t{u'Z'}, {u"Z"}},
        {"replaced beyond ASCII", std::int16_t{0x00E9}, {u"\u00e9"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so KeysHandled only holds the result of that case.
        TTestWindow<TTestPanelFrm> window;
        ComPtr<PanelSink> sink = MakeCom<PanelSink>();
        sink->KeyAnswer = c.answer;
        std::uint32_t cookie = 0;
        ASSERT_EQ(window.Connect(sink.Get(), cookie), S_OK);
        sink->Calls.clear();
        QTest::keyClick(&window.Form, 'a');
        ASSERT_EQ(sink->Ids(), std::vector<DISPID>{DISPID_OnKeyPress});
        EXPECT_EQ(sink->Calls[0].types, std::vector<VARTYPE>{VT_I2 | VT_BYREF});
        EXPECT_EQ(sink->Calls[0].args[0].ToInt(), u'a');
        EXPECT_EQ(window.Form.KeysHandled, c.handled);
    }
}

// OnCreate goes once per window, to the first sink ever connected. A second sink connected later
// gets none, and reconnecting the first sink does not repeat it. The form's own create handler ran
// once, at construction, and connecting sinks does not run it again.
TEST_F(ActiveFormWindowTest, OnCreateReachesTheFirstSinkOnceAndTheOwnHandlerRanOnlyAtConstruction) {
    TTestWindow<TTestPanelFrm> window;
    EXPECT_EQ(window.Form.OwnCreateRuns, 1);
    EXPECT_EQ(window.Form.InitializeWindowRuns, 1);
    ComPtr<PanelSink> first = MakeCom<PanelSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(window.Connect(first.Get(), cookie), S_OK);
    EXPECT_EQ(first->Ids(), std::vector<DISPID>{DISPID_OnCreate});
    ASSERT_EQ(window.Disconnect(cookie), S_OK);

    ComPtr<PanelSink> second = MakeCom<PanelSink>();
    ASSERT_EQ(window.Connect(second.Get(), cookie), S_OK);
    ASSERT_EQ(window.Disconnect(cookie), S_OK);
    ASSERT_EQ(window.Connect(first.Get(), cookie), S_OK);
    EXPECT_EQ(second->Count(DISPID_OnCreate), 0);
    EXPECT_EQ(first->Count(DISPID_OnCreate), 1);
    EXPECT_EQ(window.Form.OwnCreateRuns, 1);
}

// After Disconnect the click is not forwarded; the sink has only the OnCreate it got when it
// connected.
TEST_F(ActiveFormWindowTest, ADisconnectedSinkReceivesNothingMore) {
    TTestWindow<TTestPanelFrm> window;
    window.Form.resize(20, 20);
    ComPtr<PanelSink> sink = MakeCom<PanelSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(window.Connect(sink.Get(), cookie), S_OK);
    ASSERT_EQ(window.Disconnect(cookie), S_OK);
    QTest::mouseClick(&window.Form, Qt::LeftButton);
    EXPECT_EQ(sink->Ids(), std::vector<DISPID>{DISPID_OnCreate});
}

// The window is held in a unique_ptr so reset destroys it in the middle of the test; the QPointer
// going null shows the widget went with it, and the sink must have OnDestroy right after OnCreate.
TEST_F(ActiveFormWindowTest, OnDestroyReachesTheSinkOnceWhenTheControlGoes) {
    auto window = std::make_unique<TTestWindow<TTestMessagesFrm>>();
    ComPtr<TEventSink<IMessagesFrmEvents>> sink = MakeCom<TEventSink<IMessagesFrmEvents>>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(window->Connect(sink.Get(), cookie), S_OK);
    QPointer<QWidget> widget(&window->Form);
    window.reset();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{DISPID_OnCreate, DISPID_OnDestroy}));
}

// When the sink fails on OnClick, the failure ends in one error message box through the user
// interface instead of reaching the caller. Later events are still forwarded and handled: the key
// press arrives once and the form processes "q".
TEST_F(ActiveFormWindowTest, ASinkFailureEndsInTheErrorBoxAndTheWindowGoesOn) {
    TTestWindow<TTestPanelFrm> window;
    window.Form.resize(20, 20);
    ComPtr<PanelSink> sink = MakeCom<PanelSink>();
    sink->FailOn = DISPID_OnClick;
    std::uint32_t cookie = 0;
    ASSERT_EQ(window.Connect(sink.Get(), cookie), S_OK);
    QTest::mouseClick(&window.Form, Qt::LeftButton);
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text, "The container refused the event");
    EXPECT_EQ(UI->Messages()[0].type, platform::ui::TMsgDlgType::mtError);
    QTest::keyClick(&window.Form, 'q');
    EXPECT_EQ(sink->Count(DISPID_OnKeyPress), 1);
    EXPECT_EQ(window.Form.KeysHandled, std::vector<std::u16string>{u"q"});
}

// ---- the control ---------------------------------------------------------------------

TEST_F(ActiveFormWindowTest, TheControlAnswersTheWindowInterfaceWithTheFormsImplementation) {
    // The form itself implements the window interface, and the dispatch pointer is the dual
    // pointer seen as IDispatch.
    TTestWindow<TTestPanelFrm> window;
    ASSERT_TRUE(window.Dual);
    EXPECT_EQ(static_cast<IZelvantoFrm*>(&window.Form), window.Dual.Get());
    EXPECT_EQ(window.Dispatch.Get(), static_cast<IDispatch*>(window.Dual.Get()));
    // One identity: IUnknown from any interface is the control's.
    ComPtr<IUnknown> fromControl = window.Control.As<IUnknown>();
    // IUnknown asked from the control and from the dual interface must be the same pointer, so COM
    // identity comparisons work.
    ComPtr<IUnknown> fromDual = window.Dual.As<IUnknown>();
    EXPECT_EQ(fromControl.Get(), fromDual.Get());
    EXPECT_TRUE(window.Dual.As<platform::com::IConnectionPointContainer>());
    // Neither another window's interface nor the events interface is answered by QueryInterface.
    EXPECT_FALSE(window.Dual.As<IJobListFrm>());
    EXPECT_FALSE(window.Dual.As<IZelvantoFrmEvents>());

    // IActiveFormWidget hands the container the QWidget behind the control, which must be the
    // form.
    ComPtr<platform::ui::IActiveFormWidget> handOff =
        window.Dual.As<platform::ui::IActiveFormWidget>();
    ASSERT_TRUE(handOff);
    QWidget* widget = nullptr;
    ASSERT_EQ(handOff->GetWidget(&widget), S_OK);
    EXPECT_EQ(widget, static_cast<QWidget*>(&window.Form));
    EXPECT_TRUE(window.Control->PropertyPages().empty());  // no window offers pages
}

// FindConnectionPoint answers only the window's own events interface; another window's events id
// gives CONNECT_E_NOCONNECTION. Advise rejects a sink of the wrong events interface with
// CONNECT_E_CANNOTCONNECT, and the point takes one sink: a second Advise gives
// CONNECT_E_ADVISELIMIT.
TEST_F(ActiveFormWindowTest, TheEventsConnectionPointTakesOneSinkOfTheEventsInterface) {
    TTestWindow<TTestReportFrm> window;
    ComPtr<platform::com::IConnectionPoint> point;
    EXPECT_EQ(window.Control->FindConnectionPoint(DIID_IZelvantoFrmEvents, point.Put()),
              CONNECT_E_NOCONNECTION);
    ASSERT_EQ(window.Control->FindConnectionPoint(DIID_IReportFrmEvents, point.Put()), S_OK);
    ComPtr<TEventSink<IReportFrmEvents>> sink = MakeCom<TEventSink<IReportFrmEvents>>();
    ComPtr<TEventSink<IZelvantoFrmEvents>> wrongSink = MakeCom<TEventSink<IZelvantoFrmEvents>>();
    std::uint32_t cookie = 0, second = 0;
    EXPECT_EQ(point->Advise(wrongSink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    EXPECT_EQ(point->Advise(sink.Get(), &second), CONNECT_E_ADVISELIMIT);
}

// The form is destroyed with the control, not with the TTestWindow. The module object count before
// and after shows nothing is left alive once the last interface pointer is released.
TEST_F(ActiveFormWindowTest, TheFormLivesAsLongAsTheControl) {
    const long before = ModuleObjectCount().load();
    QPointer<QWidget> widget;
    ComPtr<IZelvantoFrm> dual;
    {
        TTestWindow<TTestPanelFrm> window;
        widget = &window.Form;
        dual = window.Dual;
    }
    ASSERT_FALSE(widget.isNull());  // the interface pointer still holds the control
    ASSERT_EQ(dual->Set_Caption(Bstr("alive").Get()), S_OK);
    // Releasing the last reference destroys the control and the widget with it.
    dual.Reset();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(ModuleObjectCount().load(), before);
}

// The tally would be raised by the form's own destroy handler; it stays 0 because that handler was
// replaced by the forwarder.
TEST_F(ActiveFormWindowTest, TheFormsOwnDestroyHandlerIsReplacedByTheForwarder) {
    int ownDestroyRuns = 0;
    {
        TTestWindow<TTestMessagesFrm> window;
        window.Form.OwnDestroyTally = &ownDestroyRuns;
    }
    EXPECT_EQ(ownDestroyRuns, 0);
}

TEST_F(ActiveFormWindowTest, TheClassFactoryMakesAnInitializedWindow) {
    // The ProgID is "EAZelvantoAddin." followed by the class name passed in.
    TClassFactory factory(ActiveFormClass<TTestPanelFrm>("ZelvantoFrm64", 2));
    EXPECT_EQ(factory.Registration().progId, "EAZelvantoAddin.ZelvantoFrm64");
    ASSERT_TRUE(factory.Registration().control);
    EXPECT_EQ(factory.Registration().control->miscStatus, 0x32191u);
    ComPtr<IZelvantoFrm> dual;
    // The factory returns an initialized window: InitializeWindow and the own create handler have
    // each run once.
    ASSERT_EQ(factory.CreateInstance(nullptr, IID_IZelvantoFrm, dual.PutVoid()), S_OK);
    ASSERT_TRUE(dual);
    // The dual pointer can be cast back to the form because the form itself implements the
    // interface.
    auto& form = static_cast<TTestPanelFrm&>(*dual.Get());
    EXPECT_EQ(form.InitializeWindowRuns, 1);
    EXPECT_EQ(form.OwnCreateRuns, 1);
    Bstr pointer;
    ASSERT_EQ(dual->Get_FormPointer(pointer.Out()), S_OK);
    // FormPointer is the form's address written out as a decimal integer.
    EXPECT_EQ(pointer.ToUtf8(), std::to_string(reinterpret_cast<std::intptr_t>(&form)));
}

// When initialization fails, CreateInstance returns E_UNEXPECTED with the description, the out
// pointer stays null, and the module object count is unchanged, so no partly made window is left
// behind.
TEST_F(ActiveFormWindowTest, AWindowWhoseInitializationFailsIsNotMade) {
    const long before = ModuleObjectCount().load();
    TClassFactory factory(ActiveFormClass<TFailingPanelFrm>("ZelvantoFrm64", 2));
    ComPtr<IZelvantoFrm> dual;
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IZelvantoFrm, dual.PutVoid()), E_UNEXPECTED);
    EXPECT_EQ(TakeDescription(), "The window could not be initialized");
    EXPECT_FALSE(dual);
    EXPECT_EQ(ModuleObjectCount().load(), before);
}

}  // namespace
}  // namespace zelvanto::testing
