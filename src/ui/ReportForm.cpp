#include "ui/ReportForm.h"

#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ImageList.h"

namespace zelvanto {

using namespace platform::com;
namespace webview = platform::webview;

TReportFrm::TReportFrm(QWidget* Parent) : TActiveFormWindow<IReportFrm>(Parent) {
    CreateControls();
}

TReportFrm::~TReportFrm() {
    FRepository.Reset();
    Timer->stop();
    WVBrowser->Stop();
    FBrowserSetup.reset();
    WVBrowser.reset();
}

QToolButton* TReportFrm::AddButton(const char* Hint, int Image) {
    auto* button = new QToolButton(JobListFrmToolBar);
    button->setToolTip(Hint);
    button->setFixedSize(35, 35);
    button->setIconSize(QSize(24, 24));
    if (ImageListDataModule) button->setIcon(ImageListDataModule->ImageList24.Icon(Image));
    JobListFrmToolBar->addWidget(button);
    return button;
}

void TReportFrm::CreateControls() {
    setFont(QFont(QStringLiteral("Segoe UI")));
    JobListFrmToolBar = new QToolBar(this);
    JobListFrmToolBar->setFixedHeight(35);
    JobListFrmToolBar->setIconSize(QSize(24, 24));
    BackToolButton = AddButton("Back", 29);
    ForwardToolButton = AddButton("Forward", 30);
    RefreshToolButton = AddButton("Refresh", 31);
    StopToolButton = AddButton("Stop", 32);
    auto* separator = new QWidget(JobListFrmToolBar);  // ToolButton1
    separator->setFixedWidth(8);
    JobListFrmToolBar->addWidget(separator);
    IncreaseToolButton = AddButton("Increase size", 27);
    DecreaseToolButton = AddButton("Decrease size", 28);

    WVWindowParent = new webview::TWVWindowParent(this);
    WVBrowser = std::make_unique<webview::TWVBrowser>();
    WVBrowser->TargetCompatibleBrowserVersion = "131.0.2903.40";
    WVBrowser->AllowSingleSignOnUsingOSPrimaryAccount = false;
    FBrowserSetup = std::make_unique<TBrowserSetup>(*WVBrowser, *WVWindowParent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(JobListFrmToolBar);
    layout->addWidget(WVWindowParent, 1);

    // Running from the tab's creation on.
    Timer = new QTimer(this);
    Timer->setInterval(200);
    Timer->start();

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
    WireBrowser();
    FBrowserSetup->Create();
}

void TReportFrm::WireBrowser() {
    TBrowserSetup& setup = *FBrowserSetup;
    WVBrowser->OnInitializationError = [this, &setup](auto&, std::int64_t, const std::string& m) {
        Handle([&] { setup.InitializationError(m); });
    };
    WVBrowser->OnAfterCreated = [this, &setup](auto&) {
        Handle([&] {
            setup.AfterCreated();
            FIsCreated = true;
            // The held address opens now rather than at the next tick, up to 200 ms later.
            if (Timer->isActive()) TimerTimer();
        });
    };
    WVBrowser->OnWebResourceRequested = [this, &setup](auto&, auto& args) {
        Handle([&] { setup.WebResourceRequested(args); });
    };
    WVBrowser->OnBasicAuthenticationRequested = [this, &setup](auto&, auto& args) {
        Handle([&] { setup.BasicAuthenticationRequested(args); });
    };
    WVBrowser->OnNewWindowRequested = [this, &setup](auto&, auto& args) {
        Handle([&] { setup.NewWindowRequested(args); });
    };
    WVBrowser->OnNavigationStarting = [this, &setup](auto&, const auto&) {
        setup.NavigationStarting();
        Handle([this] { UpdateNavButtons(true); });
    };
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

void TReportFrm::Handle(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (...) {
        HandleEventException(std::current_exception());
    }
}

void TReportFrm::UpdateNavButtons(bool IsNavigating) {
    BackToolButton->setEnabled(WVBrowser->CanGoBack());
    ForwardToolButton->setEnabled(WVBrowser->CanGoForward());
    RefreshToolButton->setEnabled(!IsNavigating);
    StopToolButton->setEnabled(IsNavigating);
}

void TReportFrm::TimerTimer() {
    if (!FIsCreated) return;
    Timer->stop();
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
    return WindowSafecall([&] { FRepository = ComPtr<IDualRepository>(Value); });
}

HRESULT TReportFrm::Navigate(BSTR Url) {
    return WindowSafecall([&] {
        const std::string url = BstrToUtf8(Url);
        if (FIsCreated) {
            WVBrowser->Navigate(url);
            return;
        }
        FUrl = url;
        Timer->start();
    });
}

ClassRegistration ReportFrmClass() {
    return ActiveFormClass<TReportFrm>("ReportFrm64", 0);
}

}  // namespace zelvanto
