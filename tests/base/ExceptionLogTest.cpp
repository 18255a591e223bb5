#include "base/ExceptionLog.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/Logger.h"
#include "platform/Exception.h"
#include "platform/log/LogTestSupport.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

namespace st = platform::stacktrace;
using testing::IsolatedEnvironment;
using testing::ReadWholeFile;

std::filesystem::path Folder() {
    return IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}

constexpr int kThrowLine = __LINE__ + 2;
[[gnu::noinline]] void ThrowConnectError() {
    throw platform::Exception("Cannot connect to the service");
}

[[gnu::noinline]] void ThrowNumber() {
    throw 7;
}

// What the add-in object's notifier does: format the entry and write it at level error.
class ExceptionLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigureLog(Folder());
        st::AddTrackingOptions(st::toExceptionFrames | st::toRawMode);
        st::StartExceptionTracking();
        Notifier = st::TExceptNotifierRegistration(
            [](const st::TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS) {
                Log().Error(FormatExceptionEntry(ExceptObj, ExceptAddr, IsOS));
            });
    }

    static std::string LogText() { return ReadWholeFile(LogFilePath()); }

    st::TExceptNotifierRegistration Notifier;
};

TEST_F(ExceptionLogTest, CaughtExceptionIsLoggedWithItsLocationAndStack) {
    try {
        ThrowConnectError();
    } catch (const platform::Exception&) {
    }
    const std::string text = LogText();
    const std::regex entry(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[error\] Addin \(\d+\) - )"
        R"(Exception zelvanto::platform::Exception: Cannot connect to the service\r\n)"
        R"(  Exception occured at \$[0-9A-F]{16} \(Module "ExceptionLogTest", Procedure "[^"]*ThrowConnectError[^"]*", )"
        R"(Unit "ExceptionLogTest\.cpp", Line (\d+)\)\r\n)"
        R"((\[[0-9A-F]{16}\][^\r\n]*\r\n)+)"
        R"(\r\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, entry)) << text;
    EXPECT_EQ(std::stoi(match[1]), kThrowLine);
    const auto firstFrame = text.find("\r\n[");
    ASSERT_NE(firstFrame, std::string::npos);
    const std::string frame =
        text.substr(firstFrame + 2, text.find("\r\n", firstFrame + 2) - firstFrame - 2);
    EXPECT_NE(frame.find("ThrowConnectError"), std::string::npos) << frame;
    EXPECT_NE(frame.find("(Line " + std::to_string(kThrowLine) + ", \"ExceptionLogTest.cpp\" + "),
              std::string::npos)
        << frame;
    EXPECT_NE(text.find("CaughtExceptionIsLoggedWithItsLocationAndStack"), std::string::npos)
        << text;
}

TEST_F(ExceptionLogTest, ObjectThatIsNoExceptionGetsOnlyItsClass) {
    try {
        ThrowNumber();
    } catch (int) {
    }
    const std::string text = LogText();
    EXPECT_NE(text.find(" - Exception int\r\n  Exception occured at $"), std::string::npos) << text;
}

TEST_F(ExceptionLogTest, NothingIsLoggedOnceTheNotifierIsRemoved) {
    Notifier.Reset();
    try {
        ThrowConnectError();
    } catch (const platform::Exception&) {
    }
    EXPECT_EQ(LogText(), "");
}

TEST(ExceptionEntryTest, HeadlineNamesClassMessageAndOperatingSystem) {
    const std::string message = "Access violation";
    EXPECT_EQ(ExceptionHeadline("SIGSEGV", &message, true),
              "Exception SIGSEGV: Access violation (OS Exception)");
    EXPECT_EQ(ExceptionHeadline("std::bad_alloc", &message, false),
              "Exception std::bad_alloc: Access violation");
    EXPECT_EQ(ExceptionHeadline("int", nullptr, false), "Exception int");
}

TEST(ExceptionEntryTest, LocationWithoutDebugInformationHasEmptyTextsAndZero) {
    EXPECT_EQ(ExceptionLocationLine(nullptr),
              "  Exception occured at $0000000000000000 (Module \"\", Procedure \"\", Unit \"\", "
              "Line 0)");
}

}  // namespace
}  // namespace zelvanto
