// What the four hosted windows share: a TActiveForm that implements its window's dual
// interface. The standard property accessors read and write the form's properties, the
// twelve form events are forwarded to the container's event sink, and every member runs
// as a safecall method. A window class derives from TActiveFormWindow<its interface> and
// implements the interface's own members (FormPointer and the rest):
//
//     class TReportFrm : public TActiveFormWindow<IReportFrm> {
//         HRESULT Navigate(BSTR Url) override { return WindowSafecall([&] { ... }); }
//         ...
//     protected:
//         void InitializeWindow() override;  // the window's own initialization
//     };
//     ComServer().RegisterClass(ActiveFormClass<TReportFrm>("ReportFrm64", 0));
#pragma once

#include <QApplication>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeInfo.h"
#include "platform/ui/ActiveForm.h"
#include "typelib/ClassRegistrations.h"
#include "typelib/EAZelvantoAddin_TLB.h"
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto {

// The events dispinterface and the late-bound table of each window interface.
template <class I>
struct WindowInterfaceTraits;
// Each specialization pairs an interface with its events dispinterface and its table builder. The
// primary template has no definition, so a TActiveFormWindow over any other interface does not
// compile.
template <>
struct WindowInterfaceTraits<IZelvantoFrm> {
    using Events = IZelvantoFrmEvents;
    static platform::com::DispatchTable Table(IZelvantoFrm* self) {
        return MakeZelvantoFrmDispatchTable(self);
    }
};
template <>
struct WindowInterfaceTraits<IMessagesFrm> {
    using Events = IMessagesFrmEvents;
    static platform::com::DispatchTable Table(IMessagesFrm* self) {
        return MakeMessagesFrmDispatchTable(self);
    }
};
template <>
struct WindowInterfaceTraits<IJobListFrm> {
    using Events = IJobListFrmEvents;
    static platform::com::DispatchTable Table(IJobListFrm* self) {
        return MakeJobListFrmDispatchTable(self);
    }
};
template <>
struct WindowInterfaceTraits<IReportFrm> {
    using Events = IReportFrmEvents;
    static platform::com::DispatchTable Table(IReportFrm* self) {
        return MakeReportFrmDispatchTable(self);
    }
};

// The body of a window interface member: S_OK, or the failing result of the exception that
// left it (its own negative code, else E_UNEXPECTED) with its message as the thread's error
// description. The process-wide thread check comes first.
template <class Body>
HRESULT WindowSafecall(Body&& body) noexcept {
    // The thread check runs inside the lambda that Safecall guards, so its failure also becomes a
    // failing HRESULT and never leaves this noexcept function.
    return platform::com::Safecall([&] {
        platform::ui::CheckMainThreadUsage();
        body();
    });
}

namespace activeform {

inline VARIANT_BOOL ToVariantBool(bool value) {
    // COM booleans must carry the named VARIANT_TRUE and VARIANT_FALSE constants, so every bool
    // leaving a window passes through here.
    return value ? platform::com::VARIANT_TRUE : platform::com::VARIANT_FALSE;
}
inline bool FromVariantBool(VARIANT_BOOL value) {
    // Any nonzero value reads as true, so a caller that passes 1 instead of VARIANT_TRUE still
    // sets the property.
    return value != 0;
}

inline BSTR ToBstr(const std::u16string& text) {
    // Detach hands the allocated string to the caller, which then owns and frees it, as a COM
    // out-parameter requires.
    return platform::com::Bstr(text).Detach();
}
inline std::u16string FromBstr(BSTR text) {
    return platform::com::BstrToU16(text);
}

// The low 8 bits of an enumeration value, as the form's ordinal.
template <class E>
std::uint8_t Ordinal(E value) {
    // Only the low byte survives: 0x0102 gives 2, and -1 gives 255.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value) & 0xFF);
}

// A getter's body: the out-parameter must be given.
template <class T, class Read>
HRESULT Get(T* out, Read&& read) noexcept {
    return WindowSafecall([&] {
        // A null pointer is refused before read runs, so the property is not even read.
        if (!out)
            throw platform::com::OleException(platform::com::E_POINTER, "No place for the value");
        *out = read();
    });
}

template <class Write>
HRESULT Put(Write&& write) noexcept {
    // Unlike Get there is nothing to check, so the write runs directly under the safecall wrapper.
    return WindowSafecall(std::forward<Write>(write));
}

// FormPointer: the window object's address as decimal text.
inline HRESULT GetFormPointer(BSTR* out, const void* object) noexcept {
    return Get(out, [&] {
        // For an object at address 0x1000 the text is "4096".
        const auto address = reinterpret_cast<std::intptr_t>(object);
        return platform::com::Bstr(std::to_string(static_cast<std::int64_t>(address))).Detach();
    });
}

// Only Get_StyleName is tested; when it is present, the true specialization overrides the
// accessors of all four properties.
template <class I>
constexpr bool HasGroupBProperties = requires {
    &I::Get_StyleName;
};

// The accessors of the four properties only IJobListFrm and IReportFrm have.
template <class Form, class I, bool = HasGroupBProperties<I>>
class GroupBAccessors : public I {
  protected:
    // Protected and not virtual: the object can never be deleted through this base.
    ~GroupBAccessors() = default;
};

template <class Form, class I>
class GroupBAccessors<Form, I, true> : public I {
  protected:
    ~GroupBAccessors() = default;

  private:
    // Form is the TActiveFormWindow that derives from this base, so the cast reaches the
    // TActiveForm part of the same object.
    platform::ui::TActiveForm& F() { return static_cast<Form&>(*this); }

    HRESULT Get_IsDrawingLocked(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return ToVariantBool(F().IsDrawingLocked()); });
    }
    HRESULT Get_RedrawDisabled(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return ToVariantBool(F().RedrawDisabled()); });
    }
    HRESULT Get_StyleName(BSTR* Value) override {
        return Get(Value, [&] { return ToBstr(F().StyleName()); });
    }
    HRESULT Set_StyleName(BSTR Value) override {
        return Put([&] { F().SetStyleName(FromBstr(Value)); });
    }
    // Not the window's: the module's switch, the same through every window.
    HRESULT Get_RaiseOnNonMainThreadUsage(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return ToVariantBool(platform::ui::RaiseOnNonMainThreadUsage()); });
    }
    HRESULT Set_RaiseOnNonMainThreadUsage(VARIANT_BOOL Value) override {
        return Put([&] { platform::ui::SetRaiseOnNonMainThreadUsage(FromVariantBool(Value)); });
    }
};

}  // namespace activeform

// The window is passed to GroupBAccessors as its own Form, which lets those accessors reach the
// form's properties; for interfaces without them, that base is just I.
template <class I>
class TActiveFormWindow : public platform::ui::TActiveForm,
                          public activeform::GroupBAccessors<TActiveFormWindow<I>, I> {
  public:
    using Interface = I;
    using Events = typename WindowInterfaceTraits<I>::Events;
    // CreateWindowControl passes this IID to the control, so the control offers a connection point
    // for this window's own events.
    static constexpr platform::com::IID EventsIid = Events::iid;

    // The dispatch table is built from this object's interface pointer, so late-bound calls land
    // on this same object's members.
    explicit TActiveFormWindow(QWidget* Parent = nullptr)
        : TActiveForm(Parent), FDispatch(WindowInterfaceTraits<I>::Table(this)) {}

    // ---- IUnknown: the control's identity and reference count ----
    HRESULT QueryInterface(const platform::com::IID& riid, void** object) override {
        // All three IUnknown members pass to the control, so the form and its control share one
        // identity and one reference count.
        if (auto* control = Control()) return control->QueryInterface(riid, object);
        // Without a control there is no identity to answer with; the out-pointer is cleared so the
        // caller never reads a stale value.
        if (object) *object = nullptr;
        return platform::com::E_UNEXPECTED;
    }
    platform::com::ULONG AddRef() override {
        auto* control = Control();
        // Without a control the count stays at 1 and nothing is ever freed.
        return control ? control->AddRef() : 1;
    }
    platform::com::ULONG Release() override {
        auto* control = Control();
        return control ? control->Release() : 1;
    }

    // ---- IDispatch: served from the type library onto this interface ----
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        return platform::com::AnswerTypeInfoCount(count);
    }
    HRESULT GetTypeInfo(std::uint32_t index, platform::com::LCID, void** typeInfo) override {
        const auto& library = EAZelvantoAddinTypeLibrary();
        // The type information handed out is that of I, looked up in the add-in's type library by
        // I's IID.
        return platform::com::AnswerTypeInfo(library, *library.Find(I::iid), index, typeInfo);
    }
    HRESULT GetIDsOfNames(const platform::com::IID&, const platform::com::OLECHAR** names,
                          std::uint32_t count, platform::com::LCID,
                          platform::com::DISPID* ids) override {
        // The IID and locale arguments are ignored; names are resolved only against this
        // interface's table.
        return FDispatch.GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(platform::com::DISPID id, const platform::com::IID&, platform::com::LCID,
                   std::uint16_t flags, platform::com::DISPPARAMS* params, VARIANT* result,
                   platform::com::EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        return FDispatch.Invoke(id, flags, params, result, excepInfo, argErr);
    }

    // ---- framework operations ----

    void* FormInterface(const platform::com::IID& Iid) override {
        if (Iid == I::iid || Iid == IDispatch::iid) return static_cast<I*>(this);
        return nullptr;
    }

    // No window offers property pages.
    void DefinePropertyPages(const platform::ui::TDefinePropertyPage&) override {}

    // FEvents first, so that the OnCreate the framework raises at the first connection
    // already reaches the new sink.
    void EventSinkChanged(platform::com::IUnknown* Sink) override {
        // Cleared first, so a null sink, or one without the events interface, leaves FEvents nil
        // and stops all forwarding.
        FEvents = nullptr;
        if (Sink) Sink->QueryInterface(Events::iid, FEvents.PutVoid());
        TActiveForm::EventSinkChanged(Sink);
    }

    // The framework's own steps, the forwarders on the twelve events (replacing whatever
    // handler the form attached while it was constructed), then the window's own.
    void Initialize() override {
        // The order matters: the forwarders overwrite what the framework's setup left, and
        // InitializeWindow runs after them, so a window may still replace a forwarder there.
        TActiveForm::Initialize();
        AttachForwarders();
        InitializeWindow();
    }

  protected:
    ~TActiveFormWindow() override = default;

    // The window's own initialization (the last step of Initialize).
    virtual void InitializeWindow() {}

    // Runs a widget's handler; an exception goes where the form's event exceptions go, never
    // into Qt's event loop.
    void Handle(const std::function<void()>& Handler) {
        try {
            // catch(...) also takes exceptions that do not derive from std::exception, so none can
            // reach Qt's event loop.
            Handler();
        } catch (...) {
            HandleEventException(std::current_exception());
        }
    }

    // The container's event sink; nil while no container listens.
    platform::com::ComPtr<Events> FEvents;

  private:
    using Variant = platform::com::Variant;

    // Each assignment overwrites the handler; the lambdas capture this, so they are valid only
    // while the form lives.
    void AttachForwarders() {
        OnActivate = [this](TActiveForm& s) { ActivateEvent(s); };
        OnAfterMonitorDpiChanged = [this](TActiveForm& s, std::int32_t o, std::int32_t n) {
            AfterMonitorDpiChangedEvent(s, o, n);
        };
        OnBeforeMonitorDpiChanged = [this](TActiveForm& s, std::int32_t o, std::int32_t n) {
            BeforeMonitorDpiChangedEvent(s, o, n);
        };
        OnClick = [this](TActiveForm& s) { ClickEvent(s); };
        OnCreate = [this](TActiveForm& s) { CreateEvent(s); };
        OnDblClick = [this](TActiveForm& s) { DblClickEvent(s); };
        OnDeactivate = [this](TActiveForm& s) { DeactivateEvent(s); };
        OnDestroy = [this](TActiveForm& s) { DestroyEvent(s); };
        OnKeyPress = [this](TActiveForm& s, char16_t& key) { KeyPressEvent(s, key); };
        OnMouseEnter = [this](TActiveForm& s) { MouseEnterEvent(s); };
        OnMouseLeave = [this](TActiveForm& s) { MouseLeaveEvent(s); };
        OnPaint = [this](TActiveForm& s) { PaintEvent(s); };
    }

    // ---- the forwarders: the sender is not passed on ----
    void Forward(platform::com::DISPID id, std::vector<Variant> args = {}) {
        // With no sink the event is dropped silently; the arguments are moved into the call.
        if (FEvents) platform::ui::InvokeEventSink(FEvents.Get(), id, std::move(args));
    }
    void ActivateEvent(TActiveForm&) { Forward(DISPID_OnActivate); }
    void AfterMonitorDpiChangedEvent(TActiveForm&, std::int32_t OldDPI, std::int32_t NewDPI) {
        // A move from 96 to 144 DPI sends two VT_I4 arguments, 96 and then 144.
        Forward(DISPID_OnAfterMonitorDpiChanged,
                {Variant::FromI4(OldDPI), Variant::FromI4(NewDPI)});
    }
    void BeforeMonitorDpiChangedEvent(TActiveForm&, std::int32_t OldDPI, std::int32_t NewDPI) {
        Forward(DISPID_OnBeforeMonitorDpiChanged,
                {Variant::FromI4(OldDPI), Variant::FromI4(NewDPI)});
    }
    void ClickEvent(TActiveForm&) { Forward(DISPID_OnClick); }
    void CreateEvent(TActiveForm&) { Forward(DISPID_OnCreate); }
    void DblClickEvent(TActiveForm&) { Forward(DISPID_OnDblClick); }
    void DeactivateEvent(TActiveForm&) { Forward(DISPID_OnDeactivate); }
    void DestroyEvent(TActiveForm&) { Forward(DISPID_OnDestroy); }
    // The key's 16-bit code goes by reference; what the sink leaves there becomes the key.
    void KeyPressEvent(TActiveForm&, char16_t& Key) {
        // With no sink the key is left as it is, and no by-reference variant is built.
        if (!FEvents) return;
        // The cast keeps all 16 bits: a key code of 0xFFFF becomes -1 and comes back as 0xFFFF.
        std::int16_t TempKey = static_cast<std::int16_t>(Key);
        VARIANT byRef;
        byRef.vt = platform::com::VT_I2 | platform::com::VT_BYREF;
        // The sink writes through this pointer into TempKey, which the next line but one copies
        // back into Key.
        byRef.piVal = &TempKey;
        Forward(DISPID_OnKeyPress, {Variant(byRef)});
        Key = static_cast<char16_t>(TempKey);
    }
    void MouseEnterEvent(TActiveForm&) { Forward(DISPID_OnMouseEnter); }
    void MouseLeaveEvent(TActiveForm&) { Forward(DISPID_OnMouseLeave); }
    void PaintEvent(TActiveForm&) { Forward(DISPID_OnPaint); }

    // ---- the standard property accessors (both groups) ----
    template <class T, class Read>
    static HRESULT Get(T* out, Read&& read) noexcept {
        // Through these wrappers every accessor below gets the same out-pointer check and safecall
        // wrapper as the GroupB accessors.
        return activeform::Get(out, std::forward<Read>(read));
    }
    template <class Write>
    static HRESULT Put(Write&& write) noexcept {
        return activeform::Put(std::forward<Write>(write));
    }
    // The overload is picked by the argument's type: bool to VARIANT_BOOL for getters, and the
    // reverse for setters.
    static VARIANT_BOOL B(bool value) { return activeform::ToVariantBool(value); }
    static bool B(VARIANT_BOOL value) { return activeform::FromVariantBool(value); }

    HRESULT Get_Visible(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(Visible()); });
    }
    HRESULT Set_Visible(VARIANT_BOOL Value) override {
        return Put([&] { SetVisible(B(Value)); });
    }
    HRESULT Get_AutoScroll(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(AutoScroll()); });
    }
    HRESULT Set_AutoScroll(VARIANT_BOOL Value) override {
        return Put([&] { SetAutoScroll(B(Value)); });
    }
    HRESULT Get_AutoSize(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(AutoSize()); });
    }
    HRESULT Set_AutoSize(VARIANT_BOOL Value) override {
        return Put([&] { SetAutoSize(B(Value)); });
    }
    HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle* Value) override {
        // The form's ordinal is cast straight to the enumeration; the setter sends back only its
        // low byte through Ordinal.
        return Get(Value, [&] { return static_cast<TxActiveFormBorderStyle>(AxBorderStyle()); });
    }
    HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle Value) override {
        return Put([&] { SetAxBorderStyle(activeform::Ordinal(Value)); });
    }
    HRESULT Get_BorderWidth(std::int32_t* Value) override {
        return Get(Value, [&] { return BorderWidth(); });
    }
    HRESULT Set_BorderWidth(std::int32_t Value) override {
        return Put([&] { SetBorderWidth(Value); });
    }
    HRESULT Get_Caption(BSTR* Value) override {
        return Get(Value, [&] { return activeform::ToBstr(Caption()); });
    }
    HRESULT Set_Caption(BSTR Value) override {
        return Put([&] { SetCaption(activeform::FromBstr(Value)); });
    }
    HRESULT Get_Color(OLE_COLOR* Value) override {
        return Get(Value, [&] { return Color(); });
    }
    HRESULT Set_Color(OLE_COLOR Value) override {
        return Put([&] { SetColor(Value); });
    }
    HRESULT Get_Font(IFontDisp** Value) override {
        // Detach hands the caller a reference to the font object, which the caller then releases.
        return Get(Value, [&] { return FontObject().Detach(); });
    }
    HRESULT Set_Font(IFontDisp* Value) override {
        return Put([&] { AssignFont(Value); });
    }
    HRESULT _Set_Font(IFontDisp** Value) override {
        // The by-reference setter reads through the pointer; a null pointer assigns no font.
        return Put([&] { AssignFont(Value ? *Value : nullptr); });
    }
    HRESULT Get_KeyPreview(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(KeyPreview()); });
    }
    HRESULT Set_KeyPreview(VARIANT_BOOL Value) override {
        return Put([&] { SetKeyPreview(B(Value)); });
    }
    HRESULT Get_PixelsPerInch(std::int32_t* Value) override {
        return Get(Value, [&] { return PixelsPerInch(); });
    }
    HRESULT Set_PixelsPerInch(std::int32_t Value) override {
        return Put([&] { SetPixelsPerInch(Value); });
    }
    HRESULT Get_PrintScale(TxPrintScale* Value) override {
        return Get(Value, [&] { return static_cast<TxPrintScale>(PrintScale()); });
    }
    HRESULT Set_PrintScale(TxPrintScale Value) override {
        return Put([&] { SetPrintScale(activeform::Ordinal(Value)); });
    }
    HRESULT Get_Scaled(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(Scaled()); });
    }
    HRESULT Set_Scaled(VARIANT_BOOL Value) override {
        return Put([&] { SetScaled(B(Value)); });
    }
    // Active, like AlignDisabled, MouseInClient, VisibleDockClientCount, CurrentPPI, the Explicit
    // bounds and ScaleFactor, has only a getter here.
    HRESULT Get_Active(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(Active()); });
    }
    HRESULT Get_DropTarget(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(DropTarget()); });
    }
    HRESULT Set_DropTarget(VARIANT_BOOL Value) override {
        return Put([&] { SetDropTarget(B(Value)); });
    }
    HRESULT Get_HelpFile(BSTR* Value) override {
        return Get(Value, [&] { return activeform::ToBstr(HelpFile()); });
    }
    HRESULT Set_HelpFile(BSTR Value) override {
        return Put([&] { SetHelpFile(activeform::FromBstr(Value)); });
    }
    HRESULT Get_PopupMode(TxPopupMode* Value) override {
        return Get(Value, [&] { return static_cast<TxPopupMode>(PopupMode()); });
    }
    HRESULT Set_PopupMode(TxPopupMode Value) override {
        return Put([&] { SetPopupMode(activeform::Ordinal(Value)); });
    }
    HRESULT Get_ScreenSnap(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(ScreenSnap()); });
    }
    HRESULT Set_ScreenSnap(VARIANT_BOOL Value) override {
        return Put([&] { SetScreenSnap(B(Value)); });
    }
    HRESULT Get_SnapBuffer(std::int32_t* Value) override {
        return Get(Value, [&] { return SnapBuffer(); });
    }
    HRESULT Set_SnapBuffer(std::int32_t Value) override {
        return Put([&] { SetSnapBuffer(Value); });
    }
    HRESULT Get_DockSite(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(DockSite()); });
    }
    HRESULT Set_DockSite(VARIANT_BOOL Value) override {
        return Put([&] { SetDockSite(B(Value)); });
    }
    HRESULT Get_DoubleBuffered(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(DoubleBuffered()); });
    }
    HRESULT Set_DoubleBuffered(VARIANT_BOOL Value) override {
        return Put([&] { SetDoubleBuffered(B(Value)); });
    }
    HRESULT Get_AlignDisabled(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(AlignDisabled()); });
    }
    HRESULT Get_MouseInClient(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(MouseInClient()); });
    }
    HRESULT Get_VisibleDockClientCount(std::int32_t* Value) override {
        return Get(Value, [&] { return VisibleDockClientCount(); });
    }
    HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(ParentDoubleBuffered()); });
    }
    HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL Value) override {
        return Put([&] { SetParentDoubleBuffered(B(Value)); });
    }
    HRESULT Get_UseDockManager(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(UseDockManager()); });
    }
    HRESULT Set_UseDockManager(VARIANT_BOOL Value) override {
        return Put([&] { SetUseDockManager(B(Value)); });
    }
    HRESULT Get_Enabled(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(Enabled()); });
    }
    HRESULT Set_Enabled(VARIANT_BOOL Value) override {
        return Put([&] { SetEnabled(B(Value)); });
    }
    HRESULT Get_CurrentPPI(std::int32_t* Value) override {
        return Get(Value, [&] { return CurrentPPI(); });
    }
    HRESULT Get_ExplicitLeft(std::int32_t* Value) override {
        return Get(Value, [&] { return ExplicitLeft(); });
    }
    HRESULT Get_ExplicitTop(std::int32_t* Value) override {
        return Get(Value, [&] { return ExplicitTop(); });
    }
    HRESULT Get_ExplicitWidth(std::int32_t* Value) override {
        return Get(Value, [&] { return ExplicitWidth(); });
    }
    HRESULT Get_ExplicitHeight(std::int32_t* Value) override {
        return Get(Value, [&] { return ExplicitHeight(); });
    }
    HRESULT Get_ScaleFactor(float* Value) override {
        return Get(Value, [&] { return ScaleFactor(); });
    }
    HRESULT Get_AlignWithMargins(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(AlignWithMargins()); });
    }
    HRESULT Set_AlignWithMargins(VARIANT_BOOL Value) override {
        return Put([&] { SetAlignWithMargins(B(Value)); });
    }
    HRESULT Get_ParentCustomHint(VARIANT_BOOL* Value) override {
        return Get(Value, [&] { return B(ParentCustomHint()); });
    }
    HRESULT Set_ParentCustomHint(VARIANT_BOOL Value) override {
        return Put([&] { SetParentCustomHint(B(Value)); });
    }

    // Filled in the constructor; GetIDsOfNames and Invoke answer from it.
    platform::com::DispatchTable FDispatch;
};

// A window's control: the form constructed (raising its OnCreate), wrapped in its control
// and initialized once.
template <class TForm, class... Args>
platform::com::ComPtr<platform::com::IUnknown> CreateWindowControl(Args&&... args) {
    // The form is constructed inside this call, and the events IID is passed along for the
    // control's connection point.
    auto control =
        platform::ui::CreateActiveFormControl<TForm>(TForm::EventsIid, std::forward<Args>(args)...);
    // Going through the IConnectionPointContainer base gives one unambiguous IUnknown pointer to
    // the control.
    return platform::com::ComPtr<platform::com::IUnknown>(
        static_cast<platform::com::IConnectionPointContainer*>(control.Get()));
}

// The class registration of a window whose factory makes TForm controls.
// Without a user-interface application in the process (a tool that only registers the
// library) no widget can be made: creating a window then fails with a message.
template <class TForm>
platform::com::ClassRegistration ActiveFormClass(std::string_view className, int toolboxBitmapId) {
    // The name is copied into the lambda because the string_view may not outlive this call.
    return WindowClass(className, toolboxBitmapId, [name = std::string(className)] {
        // qobject_cast gives null both when there is no application and when it is a plain
        // QCoreApplication, so either case raises E_FAIL.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw platform::com::OleException(platform::com::E_FAIL,
                                              "The window EAZelvantoAddin." + name +
                                                  " cannot be created: this program has no "
                                                  "user-interface application");
        // Reached only when a QApplication exists, so widgets can be made.
        return CreateWindowControl<TForm>();
    });
}

}  // namespace zelvanto
