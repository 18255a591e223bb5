// The form and its font object on their own: events raised from Qt's events, the
// exception frame around handlers, and the OLE font object's properties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/com/Dispatch.h"
#include "platform/ui/ActiveForm.h"
#include "platform/ui/ScriptedUserInterface.h"

namespace zelvanto::platform::ui {
namespace {

using namespace com;

// The fixture installs a scripted user interface so that message boxes are recorded instead of
// shown. SetUserInterface takes ownership of it and gives back the previous interface, which
// TearDown puts back; UI points to the scripted one until then.
class ActiveFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedUserInterface>();
        UI = scripted.get();
        FPrevious = SetUserInterface(std::move(scripted));
    }
    void TearDown() override { SetUserInterface(std::move(FPrevious)); }
    TScriptedUserInterface* UI = nullptr;

  private:
    std::unique_ptr<TUserInterface> FPrevious;
};

// A click counts only for the left button, and only when it is both pressed and released inside
// the form.
TEST_F(ActiveFormTest, AClickIsAPressAndReleaseInsideTheForm) {
    TActiveForm form;
    form.resize(40, 40);
    int clicks = 0, doubleClicks = 0;
    form.OnClick = [&](TActiveForm&) { ++clicks; };
    form.OnDblClick = [&](TActiveForm&) { ++doubleClicks; };
    QTest::mouseClick(&form, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&form, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(100, 100));  // released outside
    EXPECT_EQ(clicks, 1);
    // A double click is a click, then a press that is also the double click, then a
    // release that is no second click.
    QTest::mouseClick(&form, Qt::LeftButton);
    // Of the click and the double click together, only the mouseClick adds a click; the double
    // click adds only to doubleClicks.
    QTest::mouseDClick(&form, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(doubleClicks, 1);
}

// The handler's exception is caught around the handler and shown as one error message, so it never
// travels back into Qt's event dispatch.
TEST_F(ActiveFormTest, AnExceptionInAHandlerEndsInAnErrorBoxNotInQt) {
    TActiveForm form;
    form.resize(40, 40);
    form.OnClick = [](TActiveForm&) { throw Exception("The click went wrong"); };
    QTest::mouseClick(&form, Qt::LeftButton);
    ASSERT_EQ(UI->MessageTexts(), std::vector<std::string>{"The click went wrong"});
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
}

// The handler clears OnCreate while it is still running, so the second DoCreate finds no handler.
TEST_F(ActiveFormTest, AHandlerMayReplaceItselfWhileItRuns) {
    TActiveForm form;
    int runs = 0;
    form.OnCreate = [&](TActiveForm& sender) {
        ++runs;
        sender.OnCreate = {};
    };
    form.DoCreate();
    form.DoCreate();
    EXPECT_EQ(runs, 1);
}

// A second DoDestroy does not raise the event again.
TEST_F(ActiveFormTest, OnDestroyIsRaisedOnce) {
    TActiveForm form;
    int runs = 0;
    form.OnDestroy = [&](TActiveForm&) { ++runs; };
    form.DoDestroy();
    form.DoDestroy();
    EXPECT_EQ(runs, 1);
}

// Only the first EventSinkChanged decides: a non-null sink raises OnCreate, and a null one uses up
// the chance. The font object serves only as some non-null sink.
TEST_F(ActiveFormTest, OnlyTheFirstSinkChangeThatBringsASinkRaisesOnCreate) {
    TActiveForm bringing, leaving;
    int bringingRuns = 0, leavingRuns = 0;
    bringing.OnCreate = [&](TActiveForm&) { ++bringingRuns; };
    leaving.OnCreate = [&](TActiveForm&) { ++leavingRuns; };
    ComPtr<TOleFont> anySink = MakeCom<TOleFont>(TOleFontAttributes{});
    bringing.EventSinkChanged(anySink.Get());
    bringing.EventSinkChanged(nullptr);
    bringing.EventSinkChanged(anySink.Get());
    EXPECT_EQ(bringingRuns, 1);
    leaving.EventSinkChanged(nullptr);  // a first change without a sink uses up the chance
    leaving.EventSinkChanged(anySink.Get());
    EXPECT_EQ(leavingRuns, 0);
}

// The events are sent straight to the form, without a real window manager, and each Qt activation
// event raises the matching handler.
TEST_F(ActiveFormTest, ActivationEventsComeFromTheWindowsActivation) {
    TActiveForm form;
    std::vector<std::string> seen;
    form.OnActivate = [&](TActiveForm&) { seen.push_back("activate"); };
    form.OnDeactivate = [&](TActiveForm&) { seen.push_back("deactivate"); };
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form, &activate);
    QApplication::sendEvent(&form, &deactivate);
    EXPECT_EQ(seen, (std::vector<std::string>{"activate", "deactivate"}));
}

// The before handler sees the old CurrentPPI and the after handler sees the new one. Starting at
// 96, for example, gives "before 96 144 at 96" and then "after 96 144 at 144".
TEST_F(ActiveFormTest, ADpiChangeRaisesBeforeAndAfterAroundTheNewCurrentPpi) {
    TActiveForm form;
    std::vector<std::string> seen;
    form.OnBeforeMonitorDpiChanged = [&](TActiveForm& f, std::int32_t o, std::int32_t n) {
        seen.push_back("before " + std::to_string(o) + " " + std::to_string(n) + " at " +
                       std::to_string(f.CurrentPPI()));
    };
    form.OnAfterMonitorDpiChanged = [&](TActiveForm& f, std::int32_t o, std::int32_t n) {
        seen.push_back("after " + std::to_string(o) + " " + std::to_string(n) + " at " +
                       std::to_string(f.CurrentPPI()));
    };
    const std::int32_t start = form.CurrentPPI();
    form.MonitorDpiChanged(start, 144);
    const std::string s = std::to_string(start);
    EXPECT_EQ(seen, (std::vector<std::string>{"before " + s + " 144 at " + s,
                                              "after " + s + " 144 at 144"}));
}

// The parent gives the key somewhere further to go. Setting key to 0 suppresses it, and the event
// is then marked accepted, so it goes no further.
TEST_F(ActiveFormTest, AKeySuppressedByTheHandlerIsAcceptedAndGoesNoFurther) {
    QWidget parent;
    TActiveForm form(&parent);
    form.OnKeyPress = [](TActiveForm&, char16_t& key) { key = 0; };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&form, &press);
    EXPECT_TRUE(press.isAccepted());
}

// Shift and F5 carry no text, so only 'x' reaches OnKeyPress.
TEST_F(ActiveFormTest, KeysWithoutTextSkipOnKeyPress) {
    TActiveForm form;
    int runs = 0;
    form.OnKeyPress = [&](TActiveForm&, char16_t&) { ++runs; };
    QTest::keyClick(&form, Qt::Key_Shift);
    QTest::keyClick(&form, Qt::Key_F5);
    EXPECT_EQ(runs, 0);
    QTest::keyClick(&form, 'x');
    EXPECT_EQ(runs, 1);
}

// ---- the control around a plain form ---------------------------------------------------

constexpr IID kEventsIid = MakeGuid("{0E4D2C1B-7A55-4C0B-9F1E-3B2A1C0D9E8F}");
// A CLSID used only as a marker, so that the test can see which page the form defined.
constexpr CLSID kPage = MakeGuid("{5A1C3E7F-2B4D-4F60-8A9B-C1D2E3F40516}");

// Records the order in which the wrapping calls OnCreate, DefinePropertyPages and Initialize.
// FSteps refers to the test's vector, which must outlive the form.
class TOrderedForm : public TActiveForm {
  public:
    explicit TOrderedForm(std::vector<std::string>& steps) : FSteps(steps) {
        OnCreate = [this](TActiveForm&) { FSteps.push_back("create"); };
    }
    void Initialize() override { FSteps.push_back("initialize"); }
    void DefinePropertyPages(const TDefinePropertyPage& DefinePropertyPage) override {
        FSteps.push_back("pages");
        DefinePropertyPage(kPage);
    }

  private:
    std::vector<std::string>& FSteps;
};

// The form raises OnCreate, defines its one page, and is initialized once; the control lists that
// page, and the form points back to the control's IUnknown.
TEST_F(ActiveFormTest, WrappingRaisesOnCreateThenMakesTheControlThenInitializesOnce) {
    std::vector<std::string> steps;
    ComPtr<TActiveFormControl> control = CreateActiveFormControl<TOrderedForm>(kEventsIid, steps);
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "pages", "initialize"}));
    EXPECT_EQ(control->PropertyPages(), std::vector<CLSID>{kPage});
    EXPECT_EQ(control->Form().Control(), static_cast<IUnknown*>(control.As<IUnknown>().Get()));
}

// Without an interface of its own, the control gives no IDispatch but still offers connection
// points for the events.
TEST_F(ActiveFormTest, APlainFormOffersNoInterfaceOfItsOwn) {
    std::vector<std::string> steps;
    ComPtr<TActiveFormControl> control = CreateActiveFormControl<TOrderedForm>(kEventsIid, steps);
    EXPECT_FALSE(control.As<IDispatch>());
    EXPECT_TRUE(control.As<IConnectionPointContainer>());
}

// Passing no form to wrap is rejected with an Exception.
TEST_F(ActiveFormTest, NoFormCannotBeWrapped) {
    EXPECT_THROW(WrapActiveForm(nullptr, kEventsIid), Exception);
}

// ---- the font object -----------------------------------------------------------------

TEST_F(ActiveFormTest, TheFontObjectServesTheOleFontProperties) {
    // GetDispId matches "size" in lower case as well. Bold and Weight are two views of one value,
    // 700 for bold and 400 for normal. A zero Size or a Weight of 5000 throws OleException and
    // leaves the stored Size at 9.
    TOleFontAttributes attributes;
    attributes.Name = u"DejaVu Sans";
    attributes.Size = 9;
    ComPtr<TOleFont> font = MakeCom<TOleFont>(attributes);
    IDispatch* object = font.Get();
    EXPECT_EQ(GetDispId(object, "Name"), DISPID_FONT_NAME);
    EXPECT_EQ(GetDispId(object, "size"), DISPID_FONT_SIZE);
    EXPECT_EQ(GetDispId(object, "Strikethrough"), DISPID_FONT_STRIKE);
    EXPECT_EQ(GetProperty(object, "Name").ToString(), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(GetProperty(object, "Size").ToDouble(), 9);
    EXPECT_FALSE(GetProperty(object, "Bold").ToBool());
    SetProperty(object, "Bold", Variant::FromBool(true));
    EXPECT_EQ(GetProperty(object, "Weight").ToInt(), 700);
    SetProperty(object, "Weight", Variant::FromI4(400));
    EXPECT_FALSE(GetProperty(object, "Bold").ToBool());
    EXPECT_THROW(SetProperty(object, "Size", Variant::FromI4(0)), OleException);
    EXPECT_THROW(SetProperty(object, "Weight", Variant::FromI4(5000)), OleException);
    EXPECT_DOUBLE_EQ(font->Attributes().Size, 9);
}

// Every attribute set here, Charset included, is read back through late-bound property calls and
// compared whole; null throws OleException.
TEST_F(ActiveFormTest, ReadingAFontLateBoundGivesAllItsAttributes) {
    TOleFontAttributes attributes;
    attributes.Name = u"DejaVu Serif";
    attributes.Size = 12.5;
    attributes.Weight = 600;
    attributes.Italic = true;
    attributes.Strikethrough = true;
    attributes.Charset = 204;
    ComPtr<TOleFont> font = MakeCom<TOleFont>(attributes);
    EXPECT_EQ(ReadFontAttributes(font.Get()), attributes);
    EXPECT_THROW(ReadFontAttributes(nullptr), OleException);
}

// Only changes made through the object's properties reach the owner's callback. After Disconnect,
// even those are no longer reported.
TEST_F(ActiveFormTest, TheOwnerHearsOfChangesUntilItDisconnects) {
    int changes = 0;
    ComPtr<TOleFont> font =
        MakeCom<TOleFont>(TOleFontAttributes{}, [&](const TOleFontAttributes&) { ++changes; });
    SetProperty(font.Get(), "Italic", Variant::FromBool(true));
    font->Assign(TOleFontAttributes{});  // the owner's own change is not reported back
    EXPECT_EQ(changes, 1);
    font->Disconnect();
    SetProperty(font.Get(), "Italic", Variant::FromBool(true));
    EXPECT_EQ(changes, 1);
}

// The ComPtr keeps its own reference, so the font object still reads and writes its properties
// after the form that made it is gone.
TEST_F(ActiveFormTest, TheFontObjectOutlivesItsForm) {
    ComPtr<IFontDisp> kept;
    {
        TActiveForm form;
        kept = form.FontObject();
    }
    SetProperty(kept.Get(), "Name", Variant::FromString("DejaVu Sans"));
    EXPECT_EQ(GetProperty(kept.Get(), "Name").ToString(), "DejaVu Sans");
}

}  // namespace
}  // namespace zelvanto::platform::ui
