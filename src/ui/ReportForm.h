// The report viewer "Zelvanto Report": a job's HTML report in the embedded browser under a
// toolbar with back, forward, refresh, stop and zoom buttons. The browser is made after the
// tab itself; an address handed over before it exists is held and opened once it does.
#pragma once

#include <memory>
#include <string>

#include "platform/com/Unknown.h"
#include "platform/webview/WVBrowser.h"
#include "ui/ActiveFormWindow.h"
#include "ui/BrowserSetup.h"

class QTimer;
class QToolBar;
class QToolButton;

namespace zelvanto {

class TReportFrm : public TActiveFormWindow<IReportFrm> {
  public:
    explicit TReportFrm(QWidget* Parent = nullptr);
    // Releases the repository, stops the browser's navigation, then the window goes with
    // its browser.
    ~TReportFrm() override;

    QToolBar* JobListFrmToolBar;
    QToolButton* BackToolButton;
    QToolButton* ForwardToolButton;
    QToolButton* RefreshToolButton;
    QToolButton* StopToolButton;
    QToolButton* IncreaseToolButton;
    QToolButton* DecreaseToolButton;
    platform::webview::TWVWindowParent* WVWindowParent;
    std::unique_ptr<platform::webview::TWVBrowser> WVBrowser;
    QTimer* Timer;

    // ---- IReportFrm ----
    HRESULT Get_FormPointer(BSTR* Value) override;
    HRESULT Set_Repository(IDualRepository* Value) override;
    HRESULT Navigate(BSTR Url) override;

    bool IsCreated() const { return FIsCreated; }
    const std::string& HeldUrl() const { return FUrl; }
    IDualRepository* Repository() const { return FRepository.Get(); }

    void UpdateNavButtons(bool IsNavigating);

    // ---- event handlers ----
    void BackToolButtonClick();
    void ForwardToolButtonClick();
    void RefreshToolButtonClick();
    void StopToolButtonClick();
    void IncreaseToolButtonClick();
    void DecreaseToolButtonClick();
    void TimerTimer();

  protected:
    void InitializeWindow() override;

  private:
    void CreateControls();
    void WireBrowser();

    platform::com::ComPtr<IDualRepository> FRepository;
    bool FIsCreated = false;
    std::string FUrl;
    std::unique_ptr<TBrowserSetup> FBrowserSetup;
};

// The report viewer's class registration (class ReportFrm64), for the module's start-up.
platform::com::ClassRegistration ReportFrmClass();

}  // namespace zelvanto
