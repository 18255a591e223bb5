#include "platform/log/PatternLayout.h"

#include <gtest/gtest.h>

#include "platform/log/LogTestSupport.h"

namespace zelvanto::platform::log {
namespace {

using zelvanto::testing::LocalTime;

TLogEvent Event(TLogLevel level, std::string message) {
    return TLogEvent{level, LocalTime(2024, 3, 7, 9, 5, 4, 7), 4711, "Addin", std::move(message)};
}

struct DateCase {
    const char* Format;
    const char* Expected;
};

void PrintTo(const DateCase& value, std::ostream* out) {
    *out << value.Format;
}

class FormatLogDateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatLogDateTimeTest, FormatsLocalTime) {
    const auto time = LocalTime(2024, 3, 7, 9, 5, 4, 7);
    EXPECT_EQ(FormatLogDateTime(GetParam().Format, time), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatLogDateTimeTest,
    ::testing::Values(
        // month after the year, minutes after the hour, whatever the letters' case
        DateCase{"yyyy-mm-dd hh:MM:ss,zzz", "2024-03-07 09:05:04,007"},
        DateCase{"yyyy-mm-dd hh:nn:ss,zzz", "2024-03-07 09:05:04,007"},
        DateCase{"YYYY-MM-DD HH:mm:SS", "2024-03-07 09:05:04"},
        DateCase{"d.m.yy h:n:s", "7.3.24 9:5:4"}, DateCase{"\"at\" hh'h'", "at 09h"}));

TEST(FormatLogDateTimeTest, HourIsZeroToTwentyThree) {
    EXPECT_EQ(FormatLogDateTime("hh:MM", LocalTime(2024, 12, 31, 23, 59, 0, 999)), "23:59");
    EXPECT_EQ(FormatLogDateTime("hh:MM", LocalTime(2024, 1, 1, 0, 0, 0, 0)), "00:00");
}

TEST(TLogPatternLayoutTest, RecordOfTheAddinPattern) {
    const TLogPatternLayout layout("%d [%p] %c (%t) - %m%n", "yyyy-mm-dd hh:MM:ss,zzz");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Warn, "Settings file missing")),
              "2024-03-07 09:05:04,007 [warn] Addin (4711) - Settings file missing\r\n");
}

TEST(TLogPatternLayoutTest, LevelNamesAreLowerCase) {
    const TLogPatternLayout layout("%p");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Info, "")), "info");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Warn, "")), "warn");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Error, "")), "error");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Debug, "")), "debug");
}

TEST(TLogPatternLayoutTest, MessageIsCopiedAsIsWithPercentSigns) {
    const TLogPatternLayout layout("%m|%%|%x");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Info, "100% done %d")), "100% done %d|%|%x");
}

TEST(TLogPatternLayoutTest, WidthPadsLeftOrRight) {
    const TLogPatternLayout layout("[%-5p][%5p]");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Info, "")), "[info ][ info]");
}

TEST(TLogPatternLayoutTest, OptionsSetPatternAndDateFormat) {
    TLogPatternLayout layout;
    layout.SetOption("Pattern", "%d %m%n");
    layout.SetOption("dateformat", "yyyy");
    EXPECT_EQ(layout.Format(Event(TLogLevel::Info, "x")), "2024 x\r\n");
}

}  // namespace
}  // namespace zelvanto::platform::log
