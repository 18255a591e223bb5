#include "platform/ui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/IsolatedEnvironment.h"

QT_BEGIN_NAMESPACE
// Readable Qt texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zelvanto::platform::ui {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` holds (the test program's time-out guards a hang).
void ProcessEventsUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Watches for a modal widget of type T and hands the first one shown to `action`, once.
template <class T>
class TModalWatcher {
  public:
    explicit TModalWatcher(std::function<void(T&)> action) : FAction(std::move(action)) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    bool Handled() const { return FHandled; }
    // Whether any modal widget was seen at all.
    bool SawModal() const { return FSawModal; }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        FSawModal = true;
        auto* widget = qobject_cast<T*>(modal);
        if (!widget || FHandled || !widget->isVisible()) return;
        FHandled = true;
        FTimer.stop();
        FAction(*widget);
    }

    std::function<void(T&)> FAction;
    QTimer FTimer;
    bool FHandled = false;
    bool FSawModal = false;
};

void Press(QMessageBox& box, QMessageBox::StandardButton button) {
    QAbstractButton* pushButton = box.button(button);
    ASSERT_NE(pushButton, nullptr) << "the box has no such button";
    pushButton->click();
}

class QtUserInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override { QGuiApplication::setApplicationDisplayName("Enterprise Architect"); }
    TQtUserInterface ui;
};

// ---- message boxes ------------------------------------------------------------------------

struct TMessageCase {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton press;
    TModalResult expected;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons shown;
};

void PrintTo(const TMessageCase& c, std::ostream* os) {
    *os << "type " << static_cast<int>(c.type) << ", buttons " << c.buttons << ", answer "
        << c.expected;
}

class QtMessageDlgTest : public QtUserInterfaceTest,
                         public ::testing::WithParamInterface<TMessageCase> {};

TEST_P(QtMessageDlgTest, ShowsTextIconButtonsAndAnswersThePressedButton) {
    const TMessageCase& c = GetParam();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons shown;
    Qt::TextFormat format = Qt::AutoText;
    TModalWatcher<QMessageBox> watcher([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        shown = box.standardButtons();
        format = box.textFormat();
        Press(box, c.press);
    });
    const TModalResult answer = ui.MessageDlg("Delete <b>\"Package 1\"</b>?", c.type, c.buttons);
    EXPECT_TRUE(watcher.Handled());
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(title, "Enterprise Architect");
    EXPECT_EQ(text, "Delete <b>\"Package 1\"</b>?");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, QtMessageDlgTest,
    ::testing::Values(TMessageCase{TMsgDlgType::mtInformation, mbOK, QMessageBox::Ok, mrOk,
                                   QMessageBox::Information, QMessageBox::Ok},
                      TMessageCase{TMsgDlgType::mtConfirmation, mbYes | mbNo, QMessageBox::No, mrNo,
                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
                      TMessageCase{TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel,
                                   QMessageBox::Yes, mrYes, QMessageBox::Question,
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
                      TMessageCase{TMsgDlgType::mtWarning, mbOK | mbCancel, QMessageBox::Cancel,
                                   mrCancel, QMessageBox::Warning,
                                   QMessageBox::Ok | QMessageBox::Cancel},
                      TMessageCase{TMsgDlgType::mtError, mbClose, QMessageBox::Close, mrClose,
                                   QMessageBox::Critical, QMessageBox::Close},
                      TMessageCase{TMsgDlgType::mtCustom, mbAbort | mbRetry | mbIgnore,
                                   QMessageBox::Ignore, mrIgnore, QMessageBox::NoIcon,
                                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
                      TMessageCase{TMsgDlgType::mtError, mbAbort | mbRetry | mbIgnore,
                                   QMessageBox::Abort, mrAbort, QMessageBox::Critical,
                                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
                      TMessageCase{TMsgDlgType::mtWarning, mbRetry | mbCancel, QMessageBox::Retry,
                                   mrRetry, QMessageBox::Warning,
                                   QMessageBox::Retry | QMessageBox::Cancel}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct TKeyCase {
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton defaultButton;
    TModalResult onEnter;
    TModalResult onEscape;
};

void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << "buttons " << c.buttons;
}

class QtMessageDlgKeysTest : public QtUserInterfaceTest,
                             public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(QtMessageDlgKeysTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
    const TKeyCase& c = GetParam();
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    TModalWatcher<QMessageBox> enter([&](QMessageBox& box) {
        defaultButton = box.standardButton(box.defaultButton());
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(ui.MessageDlg("Go on?", TMsgDlgType::mtConfirmation, c.buttons), c.onEnter);
    EXPECT_EQ(defaultButton, c.defaultButton);

    TModalWatcher<QMessageBox> escape(
        [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(ui.MessageDlg("Go on?", TMsgDlgType::mtConfirmation, c.buttons), c.onEscape);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, QtMessageDlgKeysTest,
    ::testing::Values(TKeyCase{mbOK | mbCancel, QMessageBox::Ok, mrOk, mrCancel},
                      TKeyCase{mbYes | mbNo, QMessageBox::Yes, mrYes, mrNo},
                      TKeyCase{mbYes | mbNo | mbCancel, QMessageBox::Yes, mrYes, mrCancel},
                      TKeyCase{mbOK, QMessageBox::Ok, mrOk, mrOk},
                      TKeyCase{mbRetry | mbCancel, QMessageBox::Retry, mrRetry, mrCancel}),
    [](const auto& info) { return "Buttons" + std::to_string(info.param.buttons); });

TEST_F(QtUserInterfaceTest, MessageDlgFromAnotherThreadIsShownOnTheApplicationThread) {
    QThread* boxThread = nullptr;
    TModalWatcher<QMessageBox> watcher([&](QMessageBox& box) {
        boxThread = box.thread();
        Press(box, QMessageBox::No);
    });
    std::atomic<bool> done = false;
    TModalResult answer = mrNone;
    std::thread worker([&] {
        answer = ui.MessageDlg("From the worker", TMsgDlgType::mtConfirmation, mbYes | mbNo);
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(boxThread, QCoreApplication::instance()->thread());
}

// ---- closable modal messages ----------------------------------------------------------------

TEST_F(QtUserInterfaceTest, ModalMessageAnswersTheButtonThatTheUserPresses) {
    auto message =
        ui.CreateModalMessage("Logging in ...", TMsgDlgType::mtInformation, mbOK | mbCancel);
    QString text;
    TModalWatcher<QMessageBox> watcher([&](QMessageBox& box) {
        text = box.text();
        Press(box, QMessageBox::Cancel);
    });
    EXPECT_EQ(message->ShowModal(), mrCancel);
    EXPECT_EQ(text, "Logging in ...");
    message->Close();  // after the answer: nothing left to close
}

TEST_F(QtUserInterfaceTest, ModalMessageShownIsEndedByCloseFromAnotherThread) {
    auto message =
        ui.CreateModalMessage("Logging in ...", TMsgDlgType::mtInformation, mbOK | mbCancel);
    std::thread closer;
    TModalWatcher<QMessageBox> watcher(
        [&](QMessageBox&) { closer = std::thread([&] { message->Close(); }); });
    EXPECT_EQ(message->ShowModal(), mrNone);
    EXPECT_TRUE(watcher.Handled());
    closer.join();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtUserInterfaceTest, ModalMessageClosedBeforeItIsShownIsNeverShown) {
    auto message =
        ui.CreateModalMessage("Logging in ...", TMsgDlgType::mtInformation, mbOK | mbCancel);
    std::thread([&] { message->Close(); }).join();
    TModalWatcher<QMessageBox> watcher([](QMessageBox& box) { box.done(QDialog::Accepted); });
    EXPECT_EQ(message->ShowModal(), mrNone);
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.SawModal());
}

TEST_F(QtUserInterfaceTest, ModalMessageShownFromAWorkerIsClosedFromAThirdThread) {
    auto message =
        ui.CreateModalMessage("Logging in ...", TMsgDlgType::mtInformation, mbOK | mbCancel);
    std::thread closer;
    TModalWatcher<QMessageBox> watcher(
        [&](QMessageBox&) { closer = std::thread([&] { message->Close(); }); });
    std::atomic<bool> done = false;
    TModalResult answer = mrOk;
    std::thread worker([&] {
        answer = message->ShowModal();
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    closer.join();
    EXPECT_EQ(answer, mrNone);
}

TEST_F(QtUserInterfaceTest, ModalMessageMayBeFreedWhileItsCloseIsStillQueued) {
    auto message = ui.CreateModalMessage("Logging in ...", TMsgDlgType::mtInformation, mbOK);
    message->Close();
    message.reset();
    QCoreApplication::processEvents();  // runs the queued close against the freed message's state
    SUCCEED();
}

// ---- file and folder dialogs ----------------------------------------------------------------

struct TFilterCase {
    std::string filter;
    QStringList expected;
};

void PrintTo(const TFilterCase& c, std::ostream* os) {
    *os << '"' << c.filter << '"';
}

class FilterConversionTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FilterConversionTest, DialogFilterBecomesQtNameFilters) {
    EXPECT_EQ(NameFiltersFromDialogFilter(GetParam().filter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterConversionTest,
    ::testing::Values(TFilterCase{"", {}},
                      TFilterCase{"Zip files (*.zip)|*.ZIP", {"Zip files (*.zip) (*.ZIP)"}},
                      TFilterCase{"Excel files|*.xlsx;*.xls|All files|*.*",
                                  {"Excel files (*.xlsx *.xls)", "All files (*.*)"}},
                      TFilterCase{"Model files | *.qea ; *.eap |", {"Model files (*.qea *.eap)"}},
                      TFilterCase{"Model files|*.qea||", {"Model files (*.qea)"}},
                      TFilterCase{"Text only", {"Text only (*)"}},
                      TFilterCase{"|*.xml", {"*.xml (*.xml)"}},
                      TFilterCase{"Grüne Dateien|*.grün", {"Grüne Dateien (*.grün)"}}),
    [](const auto& info) { return "Filter" + std::to_string(info.index); });

class QtFileDialogTest : public QtUserInterfaceTest {
  protected:
    void SetUp() override {
        QtUserInterfaceTest::SetUp();
        folder = zelvanto::testing::IsolatedEnvironment::TempDir() / "dialogs";
        fs::create_directories(folder);
        std::ofstream(folder / "a.zip") << "zip";
        std::ofstream(folder / "b.txt") << "text";
    }
    fs::path folder;
};

TEST_F(QtFileDialogTest, OpenFileStartsWhereAskedAndAnswersTheChosenFile) {
    TFileDialogOptions options;
    options.title = "Choose history file";
    options.filter = "Zip files (*.zip)|*.ZIP|All files|*.*";
    options.initialDir = folder.string();
    options.fileName = "a.zip";
    QString title, directory;
    QStringList filters, selected;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    TModalWatcher<QFileDialog> watcher([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        directory = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        selected = dialog.selectedFiles();
        mode = dialog.acceptMode();
        static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
    });
    const auto chosen = ui.OpenFile(options);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(fs::path(*chosen), folder / "a.zip");
    EXPECT_EQ(title, "Choose history file");
    EXPECT_EQ(directory.toStdString(), folder.string());
    EXPECT_EQ(filters, (QStringList{"Zip files (*.zip) (*.ZIP)", "All files (*.*)"}));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(mode, QFileDialog::AcceptOpen);
}

TEST_F(QtFileDialogTest, CancelledDialogsAnswerNothing) {
    TFileDialogOptions options;
    options.initialDir = folder.string();
    {
        TModalWatcher<QFileDialog> watcher([](QFileDialog& dialog) { dialog.reject(); });
        EXPECT_FALSE(ui.OpenFile(options).has_value());
    }
    {
        TModalWatcher<QFileDialog> watcher([](QFileDialog& dialog) { dialog.reject(); });
        EXPECT_FALSE(ui.SaveFile(options).has_value());
    }
    {
        TModalWatcher<QFileDialog> watcher([](QFileDialog& dialog) { dialog.reject(); });
        EXPECT_FALSE(ui.SelectFolder("Results", folder.string()).has_value());
    }
}

TEST_F(QtFileDialogTest, SaveFileAddsTheDefaultExtensionToATypedName) {
    TFileDialogOptions options;
    options.title = "Download Zip file to ...";
    options.filter = "Zip files (*.zip)|*.ZIP";
    options.initialDir = folder.string();
    options.fileName = "release-17";
    options.defaultExt = "zip";
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString suffix;
    TModalWatcher<QFileDialog> watcher([&](QFileDialog& dialog) {
        mode = dialog.acceptMode();
        suffix = dialog.defaultSuffix();
        static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
    });
    const auto chosen = ui.SaveFile(options);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(fs::path(*chosen), folder / "release-17.zip");
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(suffix, "zip");
}

TEST_F(QtFileDialogTest, SelectFolderOffersFoldersOnlyAndAnswersTheChosenFolder) {
    fs::create_directories(folder / "Results");
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    QString title;
    TModalWatcher<QFileDialog> watcher([&](QFileDialog& dialog) {
        fileMode = dialog.fileMode();
        dirsOnly = dialog.testOption(QFileDialog::ShowDirsOnly);
        title = dialog.windowTitle();
        dialog.selectFile((folder / "Results").string().c_str());
        static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
    });
    const auto chosen = ui.SelectFolder("Results folder", folder.string());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(fs::path(*chosen), folder / "Results");
    EXPECT_EQ(fileMode, QFileDialog::Directory);
    EXPECT_TRUE(dirsOnly);
    EXPECT_EQ(title, "Results folder");
}

// As the platform's own dialogs fall back: no start folder, or one that does not exist here
// (a Windows path of the shared settings), opens the picker in the user's home folder.
TEST_F(QtFileDialogTest, APickerWithoutAnExistingStartFolderOpensInTheHomeFolder) {
    const std::string home = QDir::homePath().toStdString();
    ASSERT_NE(fs::path(home), fs::current_path());
    for (const std::string start : {"", "C:\\temp", "/no/such/folder"}) {
        std::vector<std::string> seen;
        const auto note = [&](QFileDialog& dialog) {
            seen.push_back(dialog.directory().absolutePath().toStdString());
            dialog.reject();
        };
        TFileDialogOptions options;
        options.initialDir = start;
        {
            TModalWatcher<QFileDialog> watcher(note);
            ui.OpenFile(options);
        }
        {
            TModalWatcher<QFileDialog> watcher(note);
            ui.SaveFile(options);
        }
        {
            TModalWatcher<QFileDialog> watcher(note);
            ui.SelectFolder("", start);
        }
        EXPECT_EQ(seen, std::vector<std::string>(3, home)) << "start folder \"" << start << "\"";
    }
}

// ---- the dialogs' owner ---------------------------------------------------------------------

// Each kind of dialog the seam shows, run until the user rejects it.
struct TDialogCase {
    std::string kind;
    std::function<void(TQtUserInterface&)> show;
};

void PrintTo(const TDialogCase& c, std::ostream* os) {
    *os << c.kind;
}

class QtDialogOwnerTest : public QtUserInterfaceTest,
                          public ::testing::WithParamInterface<TDialogCase> {
  protected:
    // The dialog's owner and its centre, as it is shown.
    struct TSeen {
        QWidget* parent = nullptr;
        QPoint centre;
    };
    TSeen ShowAndReject() {
        TSeen seen;
        TModalWatcher<QDialog> watcher([&](QDialog& dialog) {
            seen.parent = dialog.parentWidget();
            seen.centre = dialog.frameGeometry().center();
            dialog.reject();
        });
        GetParam().show(ui);
        EXPECT_TRUE(watcher.Handled());
        return seen;
    }
};

TEST_P(QtDialogOwnerTest, TheHostsMainWindowOwnsTheDialogAndHasItOverItself) {
    QMainWindow host;
    host.setGeometry(40, 40, 300, 200);  // away from the screen's centre
    host.show();
    host.activateWindow();
    ProcessEventsUntil([&] { return host.isVisible(); });
    ASSERT_EQ(ApplicationMainHandle(), &host);
    const TSeen seen = ShowAndReject();
    EXPECT_EQ(seen.parent, &host);
    EXPECT_TRUE(host.frameGeometry().contains(seen.centre))
        << seen.centre.x() << "," << seen.centre.y();
}

TEST_P(QtDialogOwnerTest, WithoutAHostWindowTheDialogHasNoOwner) {
    QMainWindow hidden;  // a main window that is not shown is no host window
    ASSERT_EQ(ApplicationMainHandle(), nullptr);
    EXPECT_EQ(ShowAndReject().parent, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QtDialogOwnerTest,
    ::testing::Values(TDialogCase{"message box",
                                  [](TQtUserInterface& ui) {
                                      EXPECT_EQ(ui.MessageDlg("Sure?", TMsgDlgType::mtConfirmation,
                                                              mbYes | mbNo | mbCancel),
                                                mrCancel);
                                  }},
                      TDialogCase{"login dialog",
                                  [](TQtUserInterface& ui) {
                                      auto login = ui.CreateModalMessage(
                                          "Please login using the webbrowser",
                                          TMsgDlgType::mtInformation, mbOK | mbCancel);
                                      EXPECT_EQ(login->ShowModal(), mrCancel);
                                  }},
                      TDialogCase{"open file", [](TQtUserInterface& ui) { ui.OpenFile({}); }},
                      TDialogCase{"save file", [](TQtUserInterface& ui) { ui.SaveFile({}); }},
                      TDialogCase{"select folder",
                                  [](TQtUserInterface& ui) { ui.SelectFolder("", ""); }}));

TEST_F(QtUserInterfaceTest, AFloatingDockOfTheHostLeadsToItsMainWindow) {
    QMainWindow host;
    host.show();
    auto* dock = new QDockWidget("Zelvanto SaaS (Tessivar)", &host);
    host.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setFloating(true);
    dock->show();
    QMainWindow other;  // another shown main window, not the active one's
    other.show();
    dock->activateWindow();
    ProcessEventsUntil([&] { return QApplication::activeWindow() == dock; });
    EXPECT_EQ(ApplicationMainHandle(), &host);
}

TEST_F(QtUserInterfaceTest, AHostWindowThatGoesWhileItsBoxIsShownTakesTheBoxAlong) {
    auto host = std::make_unique<QMainWindow>();
    host->show();
    const auto closeHost = [&](QMessageBox& shown) {
        QPointer<QMessageBox> box = &shown;
        host.reset();
        EXPECT_FALSE(box) << "the box outlived its owner";
        if (box) box->reject();
    };
    TModalWatcher<QMessageBox> watcher(closeHost);
    EXPECT_EQ(ui.MessageDlg("Sure?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrCancel);
    EXPECT_TRUE(watcher.Handled());

    host = std::make_unique<QMainWindow>();
    host->show();
    auto login = ui.CreateModalMessage("Please login", TMsgDlgType::mtInformation, mbOK | mbCancel);
    TModalWatcher<QMessageBox> again(closeHost);
    EXPECT_EQ(login->ShowModal(), mrCancel);
    login->Close();  // nothing shown any more
    QCoreApplication::processEvents();
}

// ---- clipboard and cursor -----------------------------------------------------------------

TEST_F(QtUserInterfaceTest, ClipboardTextIsSetAlsoFromAnotherThread) {
    ui.SetClipboardText("job-4711 – ü");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("job-4711 – ü"));

    std::atomic<bool> done = false;
    std::thread worker([&] {
        ui.SetClipboardText("job-4712");
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "job-4712");
}

bool ShowsWaitCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST_F(QtUserInterfaceTest, NestedBusyCursorsBalance) {
    ui.SetBusyCursor(true);
    ui.SetBusyCursor(true);
    EXPECT_TRUE(ShowsWaitCursor());
    ui.SetBusyCursor(false);
    EXPECT_TRUE(ShowsWaitCursor());
    ui.SetBusyCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtUserInterfaceTest, UnbalancedIdleCallLeavesAnotherOverrideCursorAlone) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    ui.SetBusyCursor(false);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    ui.SetBusyCursor(true);
    EXPECT_TRUE(ShowsWaitCursor());
    ui.SetBusyCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST_F(QtUserInterfaceTest, HourglassOfAWorkerIsSetOnTheApplicationThread) {
    auto previous = SetUserInterface(std::make_unique<TQtUserInterface>());
    std::atomic<bool> busy = false;
    std::atomic<bool> done = false;
    bool waitCursorSeen = false;
    std::thread worker([&] {
        {
            THourglass hourglass;
            busy = true;
            while (busy) std::this_thread::yield();
        }
        done = true;
    });
    ProcessEventsUntil([&] { return busy.load(); });
    waitCursorSeen = ShowsWaitCursor();
    busy = false;
    ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(waitCursorSeen);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetUserInterface(std::move(previous));
}

}  // namespace
}  // namespace zelvanto::platform::ui
