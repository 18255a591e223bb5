/*
 * Drives the about dialog through Qt and checks its texts, fonts, sizes and window flags, and that
 * the OK button keeps its distance to the bottom-right corner on resize. It also checks that
 * showing the dialog fills the version label from the build settings or from a loaded module, that
 * it opens centred, that OK and Enter end a modal run with Accepted, and that closing it frees it.
 * The fixture installs a shell handler that records requests instead of acting on them, so the
 * link click can be checked, and restores the previous handler on tear-down. Create hands out
 * forms tracked by a QPointer, so TearDown closes only a form still alive and then flushes
 * deferred deletes.
 */
#include "ui/AboutForm.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <vector>

#include "BuildSettings.h"
#include "platform/win/Shell.h"

namespace zelvanto {
namespace {

using platform::win::TShellRequest;

// Deletes what closing scheduled for deletion.
void RunDeferredDeletes() {
    // Closing a widget with WA_DeleteOnClose posts a DeferredDelete event instead of deleting at
    // once; sending posted events of that type lets a test see the deletion through a QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class AboutFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Requests are appended under the lock, which the link test also takes before reading
        // them; the handler that was in place before the test is kept to be put back.
        previousShell = platform::win::SetShellHandler([this](const TShellRequest& request) {
            std::lock_guard guard(lock);
            requests.push_back(request);
        });
    }
    void TearDown() override {
        // QPointer is null once the form has deleted itself, so only a live form is closed;
        // deferred deletes run before the previous handler returns, so the form is gone while the
        // recording handler is still installed.
        if (form) form->close();
        RunDeferredDeletes();
        platform::win::SetShellHandler(std::move(previousShell));
    }
    // A null module makes the dialog show the add-in's own build version; other tests pass a
    // handle from dlopen.
    TAboutFrm& Create(platform::win::HMODULE module = nullptr) {
        form = new TAboutFrm(nullptr, module);  // deletes itself when closed
        return *form;
    }

    // Turns null when the form deletes itself, which ClosingTheWindowFreesTheDialog relies on.
    QPointer<TAboutFrm> form;
    platform::win::TShellHandler previousShell;
    std::mutex lock;
    std::vector<TShellRequest> requests;
};

TEST_F(AboutFormTest, ComponentsCarryTheirTextsFontsAndSizes) {
    TAboutFrm& about = Create();
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(270, 216));
    EXPECT_EQ(about.Label1.text(), "Zelvanto SaaS Addin");
    EXPECT_EQ(about.Label1.font().family(), "Tahoma");
    EXPECT_EQ(about.Label1.font().pixelSize(), 20);
    EXPECT_FALSE(about.Label2.text().isEmpty());
    EXPECT_EQ(about.Label2.font().pixelSize(), 15);
    EXPECT_EQ(about.VersionLabel.text(), "Version");
    EXPECT_EQ(about.VersionLabel.font().family(), "Tahoma");
    EXPECT_EQ(about.VersionLabel.font().pixelSize(), 15);
    EXPECT_TRUE(about.LinkLabel1.text().contains(">Zelvanto Homepage</a>"));
    EXPECT_EQ(about.OKButton.text(), "OK");
    EXPECT_TRUE(about.OKButton.isDefault());
    EXPECT_FALSE(about.windowIcon().isNull());
    EXPECT_TRUE(about.testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

TEST_F(AboutFormTest, OKButtonStaysAnchoredToTheBottomRightCorner) {
    TAboutFrm& about = Create();
    about.show();
    const QRect before = about.OKButton.geometry();
    // QRect::right() is left + width - 1, so these distances are one more than the visible margin;
    // with a 270 wide form and a button ending at column 259 the value is 11, and the same formula
    // is used after the resize.
    const int right = about.width() - before.right();
    const int bottom = about.height() - before.bottom();
    about.resize(400, 300);
    QCoreApplication::processEvents();
    const QRect after = about.OKButton.geometry();
    EXPECT_EQ(about.width() - after.right(), right);
    EXPECT_EQ(about.height() - after.bottom(), bottom);
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(AboutFormTest, ShowingSetsTheAddinsOwnVersion) {
    TAboutFrm& about = Create();
    about.show();
    const QString expected = QString("Version: %1.%2.%3.%4")
                                 .arg(build::VersionMajor)
                                 .arg(build::VersionMinor)
                                 .arg(build::VersionRelease)
                                 .arg(build::VersionBuild);
    EXPECT_EQ(about.VersionLabel.text(), expected);
    EXPECT_EQ(expected, "Version: 1.0.0.0");  // the project's version in CMake
}

TEST_F(AboutFormTest, ShowingSetsTheVersionOfTheGivenModule) {
    // The dialog is closed and deleted before dlclose, so it does not outlive the handle it was
    // given.
    void* module = dlopen(VERSIONED_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    TAboutFrm& about = Create(module);
    about.show();
    EXPECT_EQ(about.VersionLabel.text(), "Version: 4.2.1.0");
    about.close();
    RunDeferredDeletes();
    dlclose(module);
}

TEST_F(AboutFormTest, ModuleWithoutVersionShowsZeros) {
    // dlopen with a null path gives the handle of the test program itself, which carries no
    // version, so all four parts come out as zero.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    TAboutFrm& about = Create(self);
    about.show();
    EXPECT_EQ(about.VersionLabel.text(), "Version: 0.0.0.0");
    about.close();
    RunDeferredDeletes();
    dlclose(self);
}

TEST_F(AboutFormTest, OpensCentredOnTheScreen) {
    TAboutFrm& about = Create();
    about.show();
    const QPoint centre = about.screen()->availableGeometry().center();
    const QPoint own = about.frameGeometry().center();
    // Two pixels of Manhattan distance allow for rounding when an odd size is halved.
    EXPECT_LE((own - centre).manhattanLength(), 2);
}

TEST_F(AboutFormTest, OKEndsTheModalDialogWithOKAndFreesIt) {
    bool destroyed = false;
    // A zero-delay timer fires only once Execute has entered its modal loop, so by then the dialog
    // is the active modal widget; the destroyed connection records that it is freed after Execute
    // returns.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        QObject::connect(about, &QObject::destroyed, [&] { destroyed = true; });
        QTest::mouseClick(&about->OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(TAboutFrm::Execute(nullptr), QDialog::Accepted);
    RunDeferredDeletes();
    EXPECT_TRUE(destroyed);
}

TEST_F(AboutFormTest, EnterPressesTheDefaultOKButton) {
    QTimer::singleShot(0, [] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        // Return goes to the dialog, which presses its default button, OK.
        QTest::keyClick(about, Qt::Key_Return);
    });
    EXPECT_EQ(TAboutFrm::Execute(nullptr), QDialog::Accepted);
}

TEST_F(AboutFormTest, ClosingTheWindowFreesTheDialog) {
    TAboutFrm& about = Create();
    about.show();
    about.close();
    RunDeferredDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST_F(AboutFormTest, DialogOwnedByAWindowIsFreedWhenClosed) {
    QWidget owner;
    // WA_DeleteOnClose deletes the dialog before the owner's child list would at scope end, and
    // the QPointer shows it is already gone.
    QPointer<TAboutFrm> about = new TAboutFrm(&owner);  // owned by `owner` and by itself
    about->show();
    about->OKButton.click();
    RunDeferredDeletes();
    EXPECT_TRUE(about.isNull());
}

TEST_F(AboutFormTest, ClickingTheLinkOpensTheProductPage) {
    TAboutFrm& about = Create();
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QFontMetrics metrics(about.LinkLabel1.font());
    // Half the advance of the link's first word at mid-height lands on the anchor; the click
    // should reach the recording handler as exactly one Open request with the product page URL and
    // no parameters.
    const QPoint onLink(metrics.horizontalAdvance("Zelvanto") / 2, about.LinkLabel1.height() / 2);
    QTest::mouseClick(&about.LinkLabel1, Qt::LeftButton, Qt::NoModifier, onLink);
    std::lock_guard guard(lock);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, "Open");
    EXPECT_EQ(requests[0].file, ProductPageUrl());
    EXPECT_EQ(requests[0].file, build::ProductPageUrl);
    EXPECT_TRUE(requests[0].parameters.empty());
}

}  // namespace
}  // namespace zelvanto
