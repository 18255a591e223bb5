// The ActiveX form framework: a Qt form that a container hosts as a COM control.
// TActiveForm is the form with the properties and events that a control exposes;
// TActiveFormControl is the COM object the container holds, which owns the form, answers
// the form's own dual interface, offers the events connection point and hands the form's
// widget to the host.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/StdOle.h"
#include "platform/com/Variant.h"
#include "platform/ui/ActiveFormFont.h"

class QKeyEvent;

namespace zelvanto::platform::ui {

// ---- the process-wide thread check ---------------------------------------------------

// When on, any use of a control from a thread other than the main thread raises.
// One switch for the whole module, off by default.
bool RaiseOnNonMainThreadUsage();
void SetRaiseOnNonMainThreadUsage(bool Value);
// Raises when the switch is on and the calling thread is not the application's main thread.
void CheckMainThreadUsage();

// ---- the form ------------------------------------------------------------------------

class TActiveForm;
using TNotifyEvent = std::function<void(TActiveForm& Sender)>;
// Key is the typed character; the handler may replace it, or set 0 to suppress it.
using TKeyPressEvent = std::function<void(TActiveForm& Sender, char16_t& Key)>;
using TMonitorDpiChangedEvent =
    std::function<void(TActiveForm& Sender, std::int32_t OldDPI, std::int32_t NewDPI)>;
// Called once per property page a control offers, with the page's class id.
using TDefinePropertyPage = std::function<void(const com::CLSID& PageClass)>;

// Ordinals of the form's enumerated properties.
enum : std::uint8_t { afbNone = 0, afbSingle = 1, afbSunken = 2, afbRaised = 3 };
enum : std::uint8_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum : std::uint8_t { pmNone = 0, pmAuto = 1, pmExplicit = 2 };

// The base of every hosted form. Properties with a Qt counterpart act on the widget;
// the others (docking, screen snapping, style name, print scale...) keep the value given.
// Every event handler runs inside an exception frame: an exception that leaves it goes to
// HandleEventException and never into Qt's event loop.
class TActiveForm : public QWidget {
  public:
    explicit TActiveForm(QWidget* Parent = nullptr);
    ~TActiveForm() override;
    TActiveForm(const TActiveForm&) = delete;
    TActiveForm& operator=(const TActiveForm&) = delete;

    // The twelve form events.
    TNotifyEvent OnActivate;
    TMonitorDpiChangedEvent OnAfterMonitorDpiChanged;
    TMonitorDpiChangedEvent OnBeforeMonitorDpiChanged;
    TNotifyEvent OnClick;
    TNotifyEvent OnCreate;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnDeactivate;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnPaint;

    // ---- framework operations (called by the control) ----

    // Once, after the form has been constructed and attached to its control.
    virtual void Initialize();
    // A container connected its event sink (Sink) or disconnected it (nullptr). The first
    // change that brings a sink raises OnCreate once more.
    virtual void EventSinkChanged(com::IUnknown* Sink);
    // Offers the form's property pages; the framework's forms offer none.
    virtual void DefinePropertyPages(const TDefinePropertyPage& DefinePropertyPage);
    // The form's implementation of interface `Iid` (its dual interface, IDispatch), without
    // a new reference; nullptr when the form does not implement it.
    virtual void* FormInterface(const com::IID& Iid);
    // Where an exception raised in an event handler ends: an error message box.
    virtual void HandleEventException(std::exception_ptr Error);

    // The control the form belongs to (not a reference); nullptr before and after.
    com::IUnknown* Control() const { return FControl; }
    void AttachControl(com::IUnknown* Control) { FControl = Control; }

    // Raise OnCreate (after construction) and OnDestroy (once, before destruction).
    void DoCreate();
    void DoDestroy();
    // The form moved to a screen of another DPI: OnBeforeMonitorDpiChanged, the new DPI
    // becomes CurrentPPI, OnAfterMonitorDpiChanged.
    void MonitorDpiChanged(std::int32_t OldDPI, std::int32_t NewDPI);

    // ---- properties ----

    bool Visible() const;
    void SetVisible(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    std::u16string Caption() const;
    void SetCaption(const std::u16string& Value);
    bool Active() const;
    bool MouseInClient() const;
    bool DropTarget() const;
    void SetDropTarget(bool Value);
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    std::int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(std::int32_t Value);
    std::uint32_t Color() const { return FColor; }
    void SetColor(std::uint32_t Value);
    bool IsDrawingLocked() const;
    bool RedrawDisabled() const;

    // The font object kept for the form's font: made on first use, the same afterwards.
    com::ComPtr<com::IFontDisp> FontObject();
    // The form's font takes over the attributes of `Font` (read late-bound).
    void AssignFont(com::IFontDisp* Font);

    std::uint8_t AxBorderStyle() const { return FAxBorderStyle; }
    void SetAxBorderStyle(std::uint8_t Value);
    std::uint8_t PopupMode() const { return FPopupMode; }
    void SetPopupMode(std::uint8_t Value);
    std::uint8_t PrintScale() const { return FPrintScale; }
    void SetPrintScale(std::uint8_t Value);

    std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(std::int32_t Value) { FPixelsPerInch = Value; }
    std::int32_t CurrentPPI() const { return FCurrentPPI; }
    float ScaleFactor() const { return static_cast<float>(FCurrentPPI) / 96.0f; }
    std::int32_t ExplicitLeft() const { return geometry().x(); }
    std::int32_t ExplicitTop() const { return geometry().y(); }
    std::int32_t ExplicitWidth() const { return geometry().width(); }
    std::int32_t ExplicitHeight() const { return geometry().height(); }

    // Kept as given: no Qt counterpart.
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    std::u16string HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::u16string& Value) { FHelpFile = Value; }
    bool ScreenSnap() const { return FScreenSnap; }
    void SetScreenSnap(bool Value) { FScreenSnap = Value; }
    std::int32_t SnapBuffer() const { return FSnapBuffer; }
    void SetSnapBuffer(std::int32_t Value) { FSnapBuffer = Value; }
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool Value) { FDockSite = Value; }
    bool AlignDisabled() const { return false; }
    std::int32_t VisibleDockClientCount() const { return 0; }
    bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool Value) { FParentDoubleBuffered = Value; }
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool Value) { FUseDockManager = Value; }
    bool AlignWithMargins() const { return FAlignWithMargins; }
    void SetAlignWithMargins(bool Value) { FAlignWithMargins = Value; }
    bool ParentCustomHint() const { return FParentCustomHint; }
    void SetParentCustomHint(bool Value) { FParentCustomHint = Value; }
    std::u16string StyleName() const { return FStyleName; }
    void SetStyleName(const std::u16string& Value) { FStyleName = Value; }

  protected:
    // The form's own handling of a typed key, after OnKeyPress (with the replaced key when
    // the handler replaced it; not at all when it suppressed it). Default: Qt's.
    virtual void KeyPressed(QKeyEvent* Event);

    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

    // Runs an event handler (copied first: it may replace itself) inside the frame.
    template <class Handler, class... Args>
    void Raise(const Handler& handler, Args&&... args) {
        if (!handler) return;
        try {
            const Handler call = handler;
            call(*this, std::forward<Args>(args)...);
        } catch (...) {
            HandleEventException(std::current_exception());
        }
    }

  private:
    void FollowScreen();
    void ScreenDpiIs(std::int32_t DPI);
    void FontObjectChanged(const TOleFontAttributes& Attributes);

    com::IUnknown* FControl = nullptr;
    bool FDestroyed = false;
    bool FSinkChangeSeen = false;
    bool FLeftPressed = false;
    com::ComPtr<TOleFont> FFont;
    std::int32_t FFontCharset = 1;
    QMetaObject::Connection FScreenConnection;

    std::uint32_t FColor = 0x8000000F;  // the system's button face colour
    std::int32_t FBorderWidth = 0;
    std::uint8_t FAxBorderStyle = afbSingle;
    std::uint8_t FPopupMode = pmNone;
    std::uint8_t FPrintScale = poProportional;
    std::int32_t FPixelsPerInch = 96;
    std::int32_t FCurrentPPI = 96;
    bool FAutoScroll = false;
    bool FAutoSize = false;
    bool FKeyPreview = false;
    bool FScaled = true;
    bool FDoubleBuffered = false;
    bool FScreenSnap = false;
    std::int32_t FSnapBuffer = 10;
    bool FDockSite = false;
    bool FParentDoubleBuffered = false;
    bool FUseDockManager = false;
    bool FAlignWithMargins = false;
    bool FParentCustomHint = true;
    std::u16string FHelpFile;
    std::u16string FStyleName;
};

// Calls member `Id` of an event sink late-bound: a method call with `Args` as positional
// arguments in their natural order and no result asked for. Raises OleException with the
// sink's description when the sink fails.
void InvokeEventSink(com::IDispatch* Sink, com::DISPID Id, std::vector<com::Variant> Args = {});

// ---- the control ---------------------------------------------------------------------

// The hosting hand-off: the host asks the control for the form's widget and places it in
// its window. The widget stays the control's: the host must not delete it, and takes it
// out of its window (setParent(nullptr)) before destroying the window while it still
// holds the control. Releasing the control's last reference deletes the widget.
struct IActiveFormWidget : com::IUnknown {
    static constexpr com::IID iid = com::MakeGuid("{6C1B5E2A-4F0D-4E47-9B7E-2D3A8C51F0A4}");
    using Base = com::IUnknown;
    virtual com::HRESULT GetWidget(QWidget** Widget) = 0;

  protected:
    ~IActiveFormWidget() = default;
};

// The COM object the container holds. It owns its form; a query for the form's dual
// interface or IDispatch is answered with the form's own implementation, whose reference
// counting is the control's. The events connection point takes one sink.
class TActiveFormControl final
    : public com::ComObject<com::IConnectionPointContainer, IActiveFormWidget> {
  public:
    TActiveFormControl(std::unique_ptr<TActiveForm> Form, const com::IID& EventIid);

    com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** Points) override;
    com::HRESULT FindConnectionPoint(const com::IID& Iid, com::IConnectionPoint** Point) override;
    com::HRESULT GetWidget(QWidget** Widget) override;

    TActiveForm& Form() const { return *FForm; }
    // The property pages the form defined when the control was made.
    const std::vector<com::CLSID>& PropertyPages() const { return FPropertyPages; }

  protected:
    com::HRESULT QueryOtherInterface(const com::IID& Iid, void** Object) override;

  private:
    ~TActiveFormControl() override;
    void SinkChanged(com::IUnknown* Sink);

    std::unique_ptr<TActiveForm> FForm;
    com::TConnectionPoints FConnectionPoints;
    com::TConnectionPoint* FEventPoint = nullptr;
    std::vector<com::CLSID> FPropertyPages;
};

// Wraps a newly constructed form: raises its OnCreate, makes the control around it and
// initializes the form once. Raises when the form's initialization fails (the control and
// its form are then freed).
com::ComPtr<TActiveFormControl> WrapActiveForm(std::unique_ptr<TActiveForm> Form,
                                               const com::IID& EventIid);

template <class TForm, class... Args>
com::ComPtr<TActiveFormControl> CreateActiveFormControl(const com::IID& EventIid, Args&&... args) {
    return WrapActiveForm(std::make_unique<TForm>(std::forward<Args>(args)...), EventIid);
}

}  // namespace zelvanto::platform::ui
