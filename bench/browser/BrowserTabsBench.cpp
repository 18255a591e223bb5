// Two ratios, each measured in this one run (best of five interleaved rounds per side):
// - a report tab made and handed a report until its page has loaded, against a bare
//   QWebEngineView on the same profile loading the same page (goal: at most 1.2);
// - the messages tab filled with 10,000 messages (BeginUpdate, ClearMessages, AddMessage
//   10,000 times, EndUpdate) and sorted once by "Message", against a bare QTreeWidget
//   filled and sorted with the same texts (goal: at most 1.5).
// The bare view's own time is printed first: it is the rig's, and it stays well under a
// second (the host loads the same page in about 0.2 s). A rig that waits (the waits here run
// the event loop as the host does, never in sleeps between its turns) shows there at once.
// Runs offscreen; as root the engine needs QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ReferenceService.h"
#include "platform/com/Bstr.h"
#include "platform/ui/ActiveForm.h"
#include "platform/webview/WVLoader.h"
#include "service/Settings.h"
#include "ui/BrowserSetup.h"
#include "ui/MessagesForm.h"
#include "ui/ReportForm.h"

namespace {

using namespace zelvanto;
using platform::com::Bstr;
constexpr int Rounds = 5;
constexpr int Messages = 10000;
constexpr double BareViewLimitMs = 1000;

// Runs the event loop until `done` holds, at most `milliseconds`. The loop sleeps only while
// nothing is due, as the host's does: the engine hands a load through a long chain of tasks
// on this thread, and a wait that sleeps between its turns (QTest::qWaitFor sleeps 10 ms)
// stretches a page of 0.1 s to seconds, on both sides alike.
bool RunUntil(const std::function<bool()>& done, int milliseconds) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

bool WaitForLoad(QWebEnginePage* page, const std::function<void()>& start) {
    bool done = false, ok = false;
    auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool success) {
        done = true;
        ok = success;
    });
    start();
    const bool loaded = RunUntil([&] { return done; }, 30000);
    QObject::disconnect(connection);
    return loaded && ok;
}

// From making the tab until its held report has loaded.
double ReportTab(const std::string& url) {
    QElapsedTimer timer;
    timer.start();
    auto control = platform::ui::CreateActiveFormControl<TReportFrm>(TReportFrm::EventsIid);
    auto& tab = static_cast<TReportFrm&>(control->Form());
    tab.resize(900, 700);
    tab.show();
    tab.Navigate(Bstr(url).Get());
    if (!RunUntil([&] { return tab.WVBrowser->Page() != nullptr; }, 30000)) return -1;
    if (!WaitForLoad(tab.WVBrowser->Page(), [] {})) std::fprintf(stderr, "report tab: no load\n");
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The bare view's requests carry the same credentials as the tab's.
class TAuthorization : public QWebEngineUrlRequestInterceptor {
  public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        info.setHttpHeader("Authorization", "Basic dXNlcjpzZWNyZXQ=");
    }
};

double BareView(const std::string& url) {
    QElapsedTimer timer;
    timer.start();
    TAuthorization authorization;
    QWebEngineView view;
    auto* page = new QWebEnginePage(&platform::webview::GlobalWebView2Loader->Profile(), &view);
    page->setUrlRequestInterceptor(&authorization);
    view.setPage(page);
    view.resize(900, 700);
    view.show();
    if (!WaitForLoad(page, [&] { page->load(QUrl(QString::fromStdString(url))); }))
        std::fprintf(stderr, "bare view: no load\n");
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < Messages; ++i)
        texts.push_back("Message " + std::to_string((i * 7919) % Messages) + " of the model");
    std::shuffle(texts.begin(), texts.end(), std::mt19937(42));
    return texts;
}

double MessagesTab(const std::vector<std::string>& texts) {
    auto control = platform::ui::CreateActiveFormControl<TMessagesFrm>(TMessagesFrm::EventsIid);
    auto& tab = static_cast<TMessagesFrm&>(control->Form());
    tab.show();
    QElapsedTimer timer;
    timer.start();
    tab.BeginUpdate();
    tab.ClearMessages();
    const Bstr job("job-1"), guid("{G}"), name("-"), type("warning"), path("Class"), wiki("w");
    for (const std::string& text : texts)
        tab.AddMessage(job.Get(), nullptr, guid.Get(), platform::ea::otNone, name.Get(), type.Get(),
                       Bstr(text).Get(), path.Get(), wiki.Get());
    tab.EndUpdate();
    tab.MessagesListViewColumnClick(1);
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double BareList(const std::vector<std::string>& texts) {
    QTreeWidget list;
    list.setColumnCount(3);
    list.show();
    QElapsedTimer timer;
    timer.start();
    list.setUpdatesEnabled(false);
    list.clear();
    for (const std::string& text : texts) {
        auto* item = new QTreeWidgetItem();
        item->setText(0, "warning");
        item->setText(1, QString::fromStdString(text));
        item->setText(2, "Class");
        list.addTopLevelItem(item);
    }
    list.setUpdatesEnabled(true);
    list.sortItems(1, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto data = std::filesystem::temp_directory_path() /
                      ("zelvanto-bench-browser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    int result = 0;
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the host sets it
        QApplication application(argc, argv);
        refservice::ReferenceService service;
        service.Start();
        ZelvantoSettings = std::make_unique<TSettings>();
        ZelvantoSettings->SetZelvantoURL(service.BaseUrl());
        ZelvantoSettings->SetUsername("user");
        ZelvantoSettings->SetPassword("secret");
        StartGlobalWebView2Loader((data / "EAZelvantoAddIn").string());
        if (!platform::webview::GlobalWebView2Loader->Initialized()) {
            std::fprintf(stderr, "%s\n",
                         platform::webview::GlobalWebView2Loader->ErrorMessage().c_str());
            return 1;
        }
        const std::string url = service.BaseUrl() + "download/dat/job-1/work/app/doc/index.html";
        BareView(url);  // the engine's own start, outside the rounds
        double tab = 1e300, bare = 1e300;
        for (int round = 0; round < Rounds; ++round) {
            tab = std::min(tab, ReportTab(url));
            bare = std::min(bare, BareView(url));
        }
        std::printf("bare view open to loaded: %.1f ms (the rig alone; goal well under %.0f ms)\n",
                    bare, BareViewLimitMs);
        if (bare >= BareViewLimitMs) {
            std::fprintf(stderr,
                         "the bare view took %.1f ms: the rig waits, so the ratio below says "
                         "nothing about the tab\n",
                         bare);
        }
        std::printf(
            "report tab open to loaded: %.1f ms, bare view: %.1f ms, ratio %.2f (goal <= 1.2)\n",
            tab, bare, tab / bare);
        const auto texts = MessageTexts();
        double messages = 1e300, list = 1e300;
        for (int round = 0; round < Rounds; ++round) {
            messages = std::min(messages, MessagesTab(texts));
            list = std::min(list, BareList(texts));
        }
        std::printf(
            "messages tab 10,000 rows + sort: %.1f ms, bare list: %.1f ms, ratio %.2f (goal <= "
            "1.5)\n",
            messages, list, messages / list);
        DestroyGlobalWebView2Loader();
        ZelvantoSettings.reset();
    }
    std::filesystem::remove_all(data);
    return result;
}
