/*
 * Shows a report page in an embedded browser tab, with toolbar buttons that drive the browser. The
 * constructor builds the toolbar, the browser host and a 200 ms timer that starts at once.
 * InitializeWindow attaches the browser events and then creates the browser. Navigate opens an
 * address directly once FIsCreated is set. Before that, the address is held in FUrl and opened by
 * AfterCreated or by the next timer tick, which also stops the timer. Navigation events enable
 * Refresh or Stop and refresh Back and Forward from the browser's history.
 */
#include "ui/ReportForm.h"

#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/TabToolBar.h"

namespace zelvanto {

using namespace platform::com;
namespace webview = platform::webview;

TReportFrm::TReportFrm(QWidget* Parent) : TActiveFormWindow<IReportFrm>(Parent) {
    CreateControls();
}

TReportFrm::~TReportFrm() {
    FRepository.Reset();
    // The timer is stopped before the browser goes, so no tick can reach TimerTimer and navigate a
    // released browser.
    Timer->stop();
    WVBrowser->Stop();
    // The browser goes first: its handlers use the set-up.
    WVBrowser.reset();
    FBrowserSetup.reset();
}

void TReportFrm::CreateControls() {
    setFont(QFont(QStringLiteral("Segoe UI")));
    JobListFrmToolBar = NewTabToolBar(this);
    JobListFrmToolBar->setIconSize(QSize(24, 24));
    BackToolButton = AddToolBarButton(*JobListFrmToolBar, "Back", 29);
    ForwardToolButton = AddToolBarButton(*JobListFrmToolBar, "Forward", 30);
    RefreshToolButton = AddToolBarButton(*JobListFrmToolBar, "Refresh", 31);
    StopToolButton = AddToolBarButton(*JobListFrmToolBar, "Stop", 32);
    // A plain fixed-width widget gives an 8-pixel gap between the navigation and zoom buttons.
    auto* separator = new QWidget(JobListFrmToolBar);  // ToolButton1
    separator->setFixedWidth(8);
    JobListFrmToolBar->addWidget(separator);
    IncreaseToolButton = AddToolBarButton(*JobListFrmToolBar, "Increase size", 27);
    DecreaseToolButton = AddToolBarButton(*JobListFrmToolBar, "Decrease size", 28);

    WVWindowParent = new webview::TWVWindowParent(this);
    WVBrowser = std::make_unique<webview::TWVBrowser>();
    WVBrowser->TargetCompatibleBrowserVersion = "131.0.2903.40";
    WVBrowser->AllowSingleSignOnUsingOSPrimaryAccount = false;
    // The set-up is given the browser and its host here; it is created later, in InitializeWindow.
    FBrowserSetup = std::make_unique<TBrowserSetup>(*WVBrowser, *WVWindowParent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(JobListFrmToolBar);
    // Stretch 1 gives the browser all the height below the toolbar.
    layout->addWidget(WVWindowParent, 1);

    // Running from the tab's creation on.
    Timer = new QTimer(this);
    Timer->setInterval(200);
    // Until the browser exists, each tick returns at once, so the timer keeps running until the
    // first tick after creation.
    Timer->start();

    // Each button click is routed through Handle, as the browser events are.
    const auto on = [this](QToolButton* button, void (TReportFrm::*handler)()) {
        QObject::connect(button, &QToolButton::clicked, this,
                         [this, handler] { Handle([&] { (this->*handler)(); }); });
    };
    on(BackToolButton, &TReportFrm::BackToolButtonClick);
    on(ForwardToolButton, &TReportFrm::ForwardToolButtonClick);
    on(RefreshToolButton, &TReportFrm::RefreshToolButtonClick);
    on(StopToolButton, &TReportFrm::StopToolButtonClick);
    on(IncreaseToolButton, &TReportFrm::IncreaseToolButtonClick);
    on(DecreaseToolButton, &TReportFrm::DecreaseToolButtonClick);
    QObject::connect(Timer, &QTimer::timeout, this, [this] { Handle([this] { TimerTimer(); }); });
}

void TReportFrm::InitializeWindow() {
    // The steps are attached before Create, so they are in place when creation reports back.
    WireBrowser();
    FBrowserSetup->Create();
}

void TReportFrm::WireBrowser() {
    TBrowserSetup::TTabSteps own;
    own.AfterCreated = [this] {
        FIsCreated = true;
        // The held address opens now rather than at the next tick, up to 200 ms later.
        if (Timer->isActive()) TimerTimer();
    };
    own.NavigationStarting = [this] { UpdateNavButtons(true); };
    FBrowserSetup->Attach([this](const std::function<void()>& Handler) { Handle(Handler); },
                          std::move(own));
    // Completion re-enables Refresh, disables Stop and reads Back and Forward from the browser's
    // history.
    WVBrowser->OnNavigationCompleted = [this](auto&, const auto&) {
        Handle([this] { UpdateNavButtons(false); });
    };
    WVBrowser->OnFrameNavigationStarting = [this](auto&, const auto&) {
        Handle([this] { UpdateNavButtons(true); });
    };
    WVBrowser->OnFrameWebMessageReceived = [this](auto&, const auto&) {
        Handle([this] { UpdateNavButtons(true); });
    };
    WVBrowser->OnFrameNavigationCompleted = [this](auto&, const auto&) {
        Handle([this] { UpdateNavButtons(false); });
    };
}

void TReportFrm::UpdateNavButtons(bool IsNavigating) {
    BackToolButton->setEnabled(WVBrowser->CanGoBack());
    ForwardToolButton->setEnabled(WVBrowser->CanGoForward());
    RefreshToolButton->setEnabled(!IsNavigating);
    StopToolButton->setEnabled(IsNavigating);
}

void TReportFrm::TimerTimer() {
    // Before creation, a tick does nothing and the timer keeps running.
    if (!FIsCreated) return;
    Timer->stop();
    // With no held address, the timer just stops and nothing is opened.
    if (!FUrl.empty()) WVBrowser->Navigate(FUrl);
}

void TReportFrm::BackToolButtonClick() {
    WVBrowser->GoBack();
}
void TReportFrm::ForwardToolButtonClick() {
    WVBrowser->GoForward();
}
void TReportFrm::RefreshToolButtonClick() {
    WVBrowser->Refresh();
}
void TReportFrm::StopToolButtonClick() {
    WVBrowser->Stop();
}
void TReportFrm::IncreaseToolButtonClick() {
    WVBrowser->IncZoomStep();
}
void TReportFrm::DecreaseToolButtonClick() {
    WVBrowser->DecZoomStep();
}

// ---- IReportFrm ------------------------------------------------------------------------

HRESULT TReportFrm::Get_FormPointer(BSTR* Value) {
    return activeform::GetFormPointer(Value, this);
}

HRESULT TReportFrm::Set_Repository(IDualRepository* Value) {
    // The repository is held in a ComPtr and is released first in the destructor.
    return WindowSafecall([&] { FRepository = ComPtr<IDualRepository>(Value); });
}

HRESULT TReportFrm::Navigate(BSTR Url) {
    return WindowSafecall([&] {
        const std::string url = BstrToUtf8(Url);
        if (FIsCreated) {
            WVBrowser->Navigate(url);
            return;
        }
        // Only the latest address is held: a second Navigate before creation replaces the first.
        FUrl = url;
        // start also restarts the interval of a timer that is already running.
        Timer->start();
    });
}

ClassRegistration ReportFrmClass() {
    return ActiveFormClass<TReportFrm>("ReportFrm64", 0);
}

}  // namespace zelvanto
