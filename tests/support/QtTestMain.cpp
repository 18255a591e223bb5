// The main of the widget tests: a private environment as in every test process, and the
// QApplication the forms need, on the offscreen platform unless one is chosen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "support/IsolatedEnvironment.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleMock(&argc, argv);
    // The application reads HOME and XDG_* when it starts, so the environment comes first.
    zelvanto::testing::IsolatedEnvironment::SetUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    zelvanto::testing::IsolatedEnvironment::TearDown();
    return result;
}
