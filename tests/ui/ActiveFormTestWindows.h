// Small windows on the shared window base, one per window interface, and an event sink
// that records what it receives: what the window tests drive.
#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "ui/ActiveFormWindow.h"

namespace zelvanto::testing {

using platform::com::ComPtr;
using platform::com::DISPID;
using platform::com::S_OK;

// Records the windows' own handlers and key handling, common to the test windows.
template <class I>
class TRecordingWindow : public TActiveFormWindow<I> {
  public:
    TRecordingWindow() {
        // As a form's resource attaches them: run while the form is constructed.
        this->OnCreate = [this](platform::ui::TActiveForm&) { ++OwnCreateRuns; };
        this->OnDestroy = [this](platform::ui::TActiveForm&) {
            if (OwnDestroyTally) ++*OwnDestroyTally;
        };
        this->OnClick = [this](platform::ui::TActiveForm&) { ++OwnClickRuns; };
    }

    int OwnCreateRuns = 0;
    int* OwnDestroyTally = nullptr;  // counts the own destroy handler's runs, outliving the form
    int OwnClickRuns = 0;
    int InitializeWindowRuns = 0;
    std::vector<std::u16string> KeysHandled;  // what reached the form's own key handling
    bool FailInitialize = false;              // set before Initialize by a derived window

    HRESULT Get_FormPointer(BSTR* Value) override {
        return WindowSafecall([&] {
            *Value =
                platform::com::Bstr(std::to_string(reinterpret_cast<std::intptr_t>(this))).Detach();
        });
    }

  protected:
    void KeyPressed(QKeyEvent* Event) override {
        KeysHandled.push_back(Event->text().toStdU16String());
        Event->accept();
    }
    void InitializeWindow() override {
        ++InitializeWindowRuns;
        if (FailInitialize) throw platform::Exception("The window could not be initialized");
    }
};

class TTestPanelFrm : public TRecordingWindow<IZelvantoFrm> {
  public:
    // One member fails with a plain exception, one with its own result code.
    HRESULT ShowSettingsForm() override {
        return WindowSafecall(
            [] { throw platform::Exception("The settings dialog cannot be shown"); });
    }
    HRESULT ShowAboutForm() override {
        return WindowSafecall([] {
            throw platform::com::OleException(platform::com::E_ACCESSDENIED,
                                              "No access to the about box");
        });
    }
    HRESULT ShowMetadataForm(IDualRepository*) override { return S_OK; }
    HRESULT ShowAddUserForm() override { return S_OK; }
    HRESULT ShowDeleteUserForm() override { return S_OK; }
    HRESULT ShowChangePasswordForm() override { return S_OK; }
    HRESULT ShowResetPasswordForm() override { return S_OK; }
    HRESULT ShowJobListTab(IDualRepository*) override { return S_OK; }
};

class TFailingPanelFrm : public TTestPanelFrm {
  public:
    TFailingPanelFrm() { FailInitialize = true; }
};

class TTestMessagesFrm : public TRecordingWindow<IMessagesFrm> {
  public:
    HRESULT AddMessage(BSTR, IDispatch*, BSTR, ObjectType, BSTR, BSTR, BSTR, BSTR, BSTR) override {
        return S_OK;
    }
    HRESULT ClearMessages() override { return S_OK; }
    HRESULT BeginUpdate() override { return S_OK; }
    HRESULT EndUpdate() override { return S_OK; }
    HRESULT Set_Repository(IDualRepository*) override { return S_OK; }
};

class TTestJobListFrm : public TRecordingWindow<IJobListFrm> {
  public:
    HRESULT RefreshList() override { return S_OK; }
    HRESULT ClearMessages() override { return S_OK; }
    HRESULT BeginUpdate() override { return S_OK; }
    HRESULT EndUpdate() override { return S_OK; }
    HRESULT Set_Repository(IDualRepository*) override { return S_OK; }
};

class TTestReportFrm : public TRecordingWindow<IReportFrm> {
  public:
    HRESULT Set_Repository(IDualRepository*) override { return S_OK; }
    HRESULT Navigate(BSTR) override { return S_OK; }
};

// One call that reached the sink.
struct TSinkCall {
    DISPID id;
    std::uint16_t flags;
    std::vector<platform::com::Variant> args;   // natural order, values as passed
    std::vector<platform::com::VARTYPE> types;  // as passed (by-reference bit included)
    std::uint32_t namedArgs;
    bool resultAsked;
};

// A container's event sink for the events dispinterface `Events`.
template <class Events>
class TEventSink final : public platform::com::ComObject<Events> {
  public:
    std::vector<TSinkCall> Calls;
    std::optional<std::int16_t> KeyAnswer;  // written into OnKeyPress's Key
    std::optional<DISPID> FailOn;           // this member answers an exception

    std::vector<DISPID> Ids() const {
        std::vector<DISPID> ids;
        for (const auto& call : Calls) ids.push_back(call.id);
        return ids;
    }
    int Count(DISPID id) const {
        int n = 0;
        for (const auto& call : Calls) n += call.id == id;
        return n;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, platform::com::LCID, void**) override {
        return platform::com::E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const platform::com::IID&, const platform::com::OLECHAR**, std::uint32_t,
                          platform::com::LCID, DISPID*) override {
        return platform::com::E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const platform::com::IID&, platform::com::LCID, std::uint16_t flags,
                   platform::com::DISPPARAMS* params, VARIANT* result,
                   platform::com::EXCEPINFO* info, std::uint32_t*) override {
        const platform::com::DispArgs args(params);
        TSinkCall call{id, flags, {}, {}, params ? params->cNamedArgs : 0, result != nullptr};
        for (std::size_t i = 0; i < args.Count(); ++i) {
            call.args.push_back(args.Value(i));
            call.types.push_back(args.Raw(i).vt);
        }
        Calls.push_back(std::move(call));
        if (FailOn == id) {
            if (info) {
                *info = platform::com::EXCEPINFO{};
                info->scode = platform::com::E_FAIL;
                info->bstrDescription =
                    platform::com::Bstr("The container refused the event").Detach();
            }
            return platform::com::DISP_E_EXCEPTION;
        }
        if (id == DISPID_OnKeyPress && KeyAnswer)
            args.SetRef(0, platform::com::Variant::FromI2(*KeyAnswer));
        return S_OK;
    }

  private:
    ~TEventSink() override = default;
};

// A window made the way its factory makes it, with the views a test needs.
template <class TForm>
struct TTestWindow {
    using I = typename TForm::Interface;
    ComPtr<platform::ui::TActiveFormControl> Control =
        platform::ui::CreateActiveFormControl<TForm>(TForm::EventsIid);
    TForm& Form = static_cast<TForm&>(Control->Form());
    ComPtr<I> Dual = Control.template As<I>();
    ComPtr<IDispatch> Dispatch = Control.template As<IDispatch>();

    // Connects a sink to the events connection point; answers Advise's result.
    platform::com::HRESULT Connect(platform::com::IUnknown* sink, std::uint32_t& cookie) {
        ComPtr<platform::com::IConnectionPoint> point;
        platform::com::OleCheck(Control->FindConnectionPoint(TForm::EventsIid, point.Put()));
        return point->Advise(sink, &cookie);
    }
    platform::com::HRESULT Disconnect(std::uint32_t cookie) {
        ComPtr<platform::com::IConnectionPoint> point;
        platform::com::OleCheck(Control->FindConnectionPoint(TForm::EventsIid, point.Put()));
        return point->Unadvise(cookie);
    }
};

}  // namespace zelvanto::testing
