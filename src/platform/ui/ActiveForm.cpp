/*
 * Puts a Qt widget behind a COM control. TActiveForm turns Qt events (activation, screen DPI,
 * clicks, keys, paint) and property setters into raised events and checked values.
 * TActiveFormControl owns the form, offers one event connection point and passes each sink change
 * on to the form. WrapActiveForm runs DoCreate before the control exists and Initialize after it,
 * and the control's destructor detaches itself, raises OnDestroy, drops the sinks and only then
 * frees the form. InvokeEventSink calls a sink's IDispatch with the arguments last first and turns
 * a failure into an OleException.
 */
#include "platform/ui/ActiveForm.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <cmath>

#include "platform/com/ErrorInfo.h"
#include "platform/ui/UserInterface.h"

namespace zelvanto::platform::ui {

using namespace com;

// ---- the process-wide thread check ---------------------------------------------------

namespace {

// Starts off, so CheckMainThreadUsage throws nothing until SetRaiseOnNonMainThreadUsage(true) is
// called.
std::atomic<bool>& ThreadCheckSwitch() {
    static std::atomic<bool> value{false};
    return value;
}

// With no QCoreApplication every thread counts as the main one, so the check never throws then.
bool OnMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// Checks an enumeration ordinal against its highest member, e.g. value 5 with highest 2 throws
// E_INVALIDARG with "5 is not a valid border style (0 to 2)".
std::uint8_t CheckedOrdinal(std::uint8_t value, std::uint8_t highest, const char* what) {
    if (value > highest)
        throw OleException(E_INVALIDARG, std::to_string(value) + " is not a valid " + what +
                                             " (0 to " + std::to_string(highest) + ")");
    return value;
}

// Only printable ASCII maps to a key code, upper-cased so that 'a' gives Qt::Key_A (0x41);
// anything else, such as 'é' or a control character, becomes Qt::Key_unknown.
Qt::Key KeyCodeOf(char16_t key) {
    const QChar upper = QChar(key).toUpper();
    return upper.unicode() >= 0x20 && upper.unicode() < 0x7F ? static_cast<Qt::Key>(upper.unicode())
                                                             : Qt::Key_unknown;
}

}  // namespace

bool RaiseOnNonMainThreadUsage() {
    return ThreadCheckSwitch().load();
}
void SetRaiseOnNonMainThreadUsage(bool Value) {
    ThreadCheckSwitch().store(Value);
}

void CheckMainThreadUsage() {
    if (RaiseOnNonMainThreadUsage() && !OnMainThread())
        throw Exception("A control was used from a thread other than the main thread");
}

// ---- the form ------------------------------------------------------------------------

TActiveForm::TActiveForm(QWidget* Parent) : QWidget(Parent) {
    // A non-positive logicalDpiY falls back to 96, the value ScreenDpiIs later compares new DPIs
    // with.
    FCurrentPPI = logicalDpiY() > 0 ? logicalDpiY() : 96;
}

TActiveForm::~TActiveForm() {
    // The screen connection's lambda captures this, and so does the kept font object's change
    // callback; both are cut before the widget goes.
    disconnect(FScreenConnection);
    if (FFont) FFont->Disconnect();
}

void TActiveForm::Initialize() {}

void TActiveForm::EventSinkChanged(IUnknown* Sink) {
    // Only the first sink change counts: OnCreate is raised when that change brings a sink, a
    // later Advise raises nothing, and a first change to null means this never raises OnCreate.
    if (FSinkChangeSeen) return;
    FSinkChangeSeen = true;
    if (Sink) Raise(OnCreate);
}

void TActiveForm::DefinePropertyPages(const TDefinePropertyPage&) {}

void* TActiveForm::FormInterface(const IID&) {
    return nullptr;
}

// Any exception becomes an error box; the text is what() for a std::exception and "Unknown
// exception" for anything else.
void TActiveForm::HandleEventException(std::exception_ptr Error) {
    try {
        std::string message = "Unknown exception";
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        MessageDlg(message, TMsgDlgType::mtError, mbOK);
    } catch (...) {
        // Nothing may leave an event handler; the box itself failed.
    }
}

void TActiveForm::DoCreate() {
    Raise(OnCreate);
}

void TActiveForm::DoDestroy() {
    // FDestroyed makes OnDestroy fire at most once, however often DoDestroy is called.
    if (FDestroyed) return;
    FDestroyed = true;
    Raise(OnDestroy);
}

// Handlers of the first event still see FCurrentPPI at the old value, handlers of the second see
// the new one.
void TActiveForm::MonitorDpiChanged(std::int32_t OldDPI, std::int32_t NewDPI) {
    Raise(OnBeforeMonitorDpiChanged, OldDPI, NewDPI);
    FCurrentPPI = NewDPI;
    Raise(OnAfterMonitorDpiChanged, OldDPI, NewDPI);
}

// The earlier connection is dropped first, so the form listens to one screen only; the current DPI
// is then reported at once, since the new screen may differ.
void TActiveForm::FollowScreen() {
    disconnect(FScreenConnection);
    QScreen* current = screen();
    if (!current) return;
    FScreenConnection = connect(current, &QScreen::logicalDotsPerInchChanged, this,
                                [this](qreal dpi) { ScreenDpiIs(std::lround(dpi)); });
    ScreenDpiIs(std::lround(current->logicalDotsPerInch()));
}

// Non-positive and unchanged values are ignored, e.g. 96 to 144 raises the pair of events once and
// a second 144 raises nothing.
void TActiveForm::ScreenDpiIs(std::int32_t DPI) {
    if (DPI > 0 && DPI != FCurrentPPI) MonitorDpiChanged(FCurrentPPI, DPI);
}

// ---- properties ----

bool TActiveForm::Visible() const {
    return !isHidden();
}
void TActiveForm::SetVisible(bool Value) {
    setVisible(Value);
}

// The form's own flag, not the effective state that a disabled host window imposes.
bool TActiveForm::Enabled() const {
    return !testAttribute(Qt::WA_ForceDisabled);
}
void TActiveForm::SetEnabled(bool Value) {
    setEnabled(Value);
}

std::u16string TActiveForm::Caption() const {
    return windowTitle().toStdU16String();
}
void TActiveForm::SetCaption(const std::u16string& Value) {
    setWindowTitle(QString::fromStdU16String(Value));
}

bool TActiveForm::Active() const {
    return isActiveWindow();
}
bool TActiveForm::MouseInClient() const {
    return underMouse();
}
bool TActiveForm::DropTarget() const {
    return acceptDrops();
}
void TActiveForm::SetDropTarget(bool Value) {
    setAcceptDrops(Value);
}

void TActiveForm::SetBorderWidth(std::int32_t Value) {
    // A negative width is refused before anything changes; a valid one becomes equal contents
    // margins on all four sides.
    if (Value < 0) throw OleException(E_INVALIDARG, "A border width cannot be negative");
    FBorderWidth = Value;
    setContentsMargins(Value, Value, Value, Value);
}

// The value is kept bit for bit; an RGB value (high byte 0) also paints the background,
// a system colour (high byte 0x80) leaves the style's colour.
void TActiveForm::SetColor(std::uint32_t Value) {
    FColor = Value;
    // The low byte is red, e.g. 0x000000FF paints red while 0x80000005 is only stored.
    if ((Value & 0xFF000000u) != 0) return;
    QPalette colours = palette();
    colours.setColor(backgroundRole(),
                     QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF));
    setPalette(colours);
    setAutoFillBackground(true);
}

bool TActiveForm::IsDrawingLocked() const {
    return !updatesEnabled();
}
bool TActiveForm::RedrawDisabled() const {
    return !updatesEnabled();
}

// Made on first use from the widget's current font plus FFontCharset; its callback routes edits
// made through the font object back into FontObjectChanged.
ComPtr<IFontDisp> TActiveForm::FontObject() {
    if (!FFont) {
        TOleFontAttributes attributes = AttributesOf(font());
        attributes.Charset = FFontCharset;
        FFont = MakeCom<TOleFont>(
            attributes, [this](const TOleFontAttributes& changed) { FontObjectChanged(changed); });
    }
    return ComPtr<IFontDisp>(FFont.Get());
}

void TActiveForm::AssignFont(IFontDisp* Font) {
    FontObjectChanged(ReadFontAttributes(Font));
}

void TActiveForm::FontObjectChanged(const TOleFontAttributes& Attributes) {
    // The charset is stored before setFont, so that the FontChange handling in changeEvent already
    // reads the new one.
    FFontCharset = Attributes.Charset;
    setFont(ApplyAttributes(font(), Attributes));
    // The kept object takes the attributes as given, also those Qt normalises.
    if (FFont) FFont->Assign(Attributes);
}

void TActiveForm::SetAxBorderStyle(std::uint8_t Value) {
    FAxBorderStyle = CheckedOrdinal(Value, afbRaised, "border style");
}
void TActiveForm::SetPopupMode(std::uint8_t Value) {
    FPopupMode = CheckedOrdinal(Value, pmExplicit, "pop-up mode");
}
void TActiveForm::SetPrintScale(std::uint8_t Value) {
    FPrintScale = CheckedOrdinal(Value, poPrintToFit, "print scale");
}

// ---- Qt events ----

bool TActiveForm::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::WindowActivate:
            Raise(OnActivate);
            break;
        case QEvent::WindowDeactivate:
            Raise(OnDeactivate);
            break;
        // Arrives when the window moves to another screen; FollowScreen then listens to that
        // screen instead.
        case QEvent::ScreenChangeInternal:
            FollowScreen();
            break;
        default:
            break;
    }
    return QWidget::event(Event);
}

void TActiveForm::changeEvent(QEvent* Event) {
    // Font changes made on the widget directly are copied into the font object, keeping the stored
    // charset.
    if (Event->type() == QEvent::FontChange && FFont) {
        TOleFontAttributes attributes = AttributesOf(font());
        attributes.Charset = FFontCharset;
        FFont->Assign(attributes);
    }
    QWidget::changeEvent(Event);
}

void TActiveForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // By show time the widget has a screen, so the DPI listener is attached here.
    FollowScreen();
}

void TActiveForm::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) FLeftPressed = true;
    QWidget::mousePressEvent(Event);
}

// A click is a left press and release inside the form.
void TActiveForm::mouseReleaseEvent(QMouseEvent* Event) {
    // The click is decided before FLeftPressed is cleared; the release must land inside rect(), so
    // dragging out and releasing gives no click.
    const bool click = Event->button() == Qt::LeftButton && FLeftPressed &&
                       rect().contains(Event->position().toPoint());
    if (Event->button() == Qt::LeftButton) FLeftPressed = false;
    QWidget::mouseReleaseEvent(Event);
    // Raised after the base handler has run.
    if (click) Raise(OnClick);
}

// The release that ends a double click is no second click.
void TActiveForm::mouseDoubleClickEvent(QMouseEvent* Event) {
    QWidget::mouseDoubleClickEvent(Event);
    if (Event->button() != Qt::LeftButton) return;
    // Clearing FLeftPressed makes the following release no click.
    FLeftPressed = false;
    Raise(OnDblClick);
}

void TActiveForm::keyPressEvent(QKeyEvent* Event) {
    // Keys without text (arrows, function keys) skip OnKeyPress and go straight to the base
    // handler.
    if (Event->text().isEmpty()) return KeyPressed(Event);
    const char16_t typed = Event->text().at(0).unicode();
    char16_t key = typed;
    // The handler may change key: 0 swallows the press, the same value passes the event on
    // unchanged, another value sends a substitute event.
    Raise(OnKeyPress, key);
    if (key == 0) return Event->accept();
    if (key == typed) return KeyPressed(Event);
    // The substitute keeps modifiers, auto-repeat and count, e.g. 'a' turned into 'B' yields
    // Qt::Key_B with text "B"; its accepted state is copied back to the original.
    QKeyEvent replaced(Event->type(), KeyCodeOf(key), Event->modifiers(), QString(QChar(key)),
                       Event->isAutoRepeat(), Event->count());
    KeyPressed(&replaced);
    Event->setAccepted(replaced.isAccepted());
}

void TActiveForm::KeyPressed(QKeyEvent* Event) {
    QWidget::keyPressEvent(Event);
}

void TActiveForm::enterEvent(QEnterEvent* Event) {
    QWidget::enterEvent(Event);
    Raise(OnMouseEnter);
}

void TActiveForm::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    Raise(OnMouseLeave);
}

void TActiveForm::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    Raise(OnPaint);
}

// ---- calling the sink ----------------------------------------------------------------

void InvokeEventSink(IDispatch* Sink, DISPID Id, std::vector<Variant> Args) {
    // Without a sink the event is dropped silently.
    if (!Sink) return;
    std::vector<VARIANT> reversed;
    reversed.reserve(Args.size());
    // IDispatch takes arguments last first, so Args {a, b} becomes rgvarg {b, a}.
    for (auto it = Args.rbegin(); it != Args.rend(); ++it) reversed.push_back(it->Get());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
    EXCEPINFO info;
    std::uint32_t argErr = 0;
    // `reversed` borrows the storage that `Args` owns; by-reference values point at the
    // caller's variables, so what the sink writes reaches them.
    const HRESULT hr =
        Sink->Invoke(Id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, &argErr);
    const std::string description = BstrToUtf8(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (Succeeded(hr)) return;
    // For DISP_E_EXCEPTION the sink's own scode wins when it is a failure code, and its
    // description when not empty; otherwise HResultText gives the message.
    if (hr == DISP_E_EXCEPTION) {
        const HRESULT code = Failed(info.scode) ? info.scode : hr;
        throw OleException(code, description.empty() ? HResultText(code) : description);
    }
    throw OleException(
        hr, "The event sink refused event " + std::to_string(Id) + " (" + HResultText(hr) + ")");
}

// ---- the control ---------------------------------------------------------------------

TActiveFormControl::TActiveFormControl(std::unique_ptr<TActiveForm> Form, const IID& EventIid)
    : FForm(std::move(Form)), FConnectionPoints(*this) {
    // Every Advise or Unadvise on this event point reaches SinkChanged.
    FEventPoint = &FConnectionPoints.Add(EventIid, ConnectionKind::Single,
                                         [this](IUnknown* sink) { SinkChanged(sink); });
    FForm->AttachControl(static_cast<IConnectionPointContainer*>(this));
    // Each property page the form defines is collected in FPropertyPages.
    FForm->DefinePropertyPages([this](const CLSID& page) { FPropertyPages.push_back(page); });
}

TActiveFormControl::~TActiveFormControl() {
    // The form no longer counts references through us while it ends.
    FForm->AttachControl(nullptr);
    // OnDestroy is raised while sinks are still connected; only then are they dropped and the form
    // told there is none, before it is freed.
    FForm->DoDestroy();
    FEventPoint->DisconnectAll();
    FForm->EventSinkChanged(nullptr);
    FForm.reset();
}

void TActiveFormControl::SinkChanged(IUnknown* Sink) {
    // Called from Advise and Unadvise: nothing may leave towards the container.
    try {
        FForm->EventSinkChanged(Sink);
    } catch (...) {
        FForm->HandleEventException(std::current_exception());
    }
}

HRESULT TActiveFormControl::EnumConnectionPoints(IEnumConnectionPoints** Points) {
    // Enumeration is not offered, but the out pointer is still nulled.
    if (Points) *Points = nullptr;
    return E_NOTIMPL;
}

HRESULT TActiveFormControl::FindConnectionPoint(const IID& Iid, IConnectionPoint** Point) {
    return FConnectionPoints.FindConnectionPoint(Iid, Point);
}

HRESULT TActiveFormControl::GetWidget(QWidget** Widget) {
    if (!Widget) return E_POINTER;
    *Widget = FForm.get();
    return S_OK;
}

// The form may offer further interfaces; one handed out takes a reference on the control, which
// keeps the control alive while it is used.
HRESULT TActiveFormControl::QueryOtherInterface(const IID& Iid, void** Object) {
    void* offered = FForm->FormInterface(Iid);
    if (!offered) return E_NOINTERFACE;
    *Object = offered;
    AddRef();
    return S_OK;
}

ComPtr<TActiveFormControl> WrapActiveForm(std::unique_ptr<TActiveForm> Form, const IID& EventIid) {
    if (!Form) throw Exception("No form to wrap in a control");
    // DoCreate runs before the control exists, so its OnCreate has no sink yet; Initialize runs
    // once the form is attached.
    Form->DoCreate();
    // The reference is taken before the move, since Form is empty afterwards.
    TActiveForm& form = *Form;
    ComPtr<TActiveFormControl> control = MakeCom<TActiveFormControl>(std::move(Form), EventIid);
    form.Initialize();
    return control;
}

}  // namespace zelvanto::platform::ui
