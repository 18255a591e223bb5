/*
 * Checks that a properties text passed to TLogPropertyConfigurator::Configure builds a working
 * logger hierarchy. A child logger writes through the root's rolling file appender, and appender
 * options reach the appender. The threshold and the root level both filter records, unknown names
 * or values throw ELogConfigError, and a second Configure replaces the appenders instead of adding
 * to them. Each test builds its own TLogHierarchy, configures it from FileConfiguration, logs, and
 * compares the whole log file with the expected text.
 */
#include "platform/log/PropertyConfigurator.h"

#include <gtest/gtest.h>

#include "platform/log/LogTestSupport.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::log {
namespace {

using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ReadWholeFile;

// The log file inside the isolated test root. FileConfiguration and the fixtures' ScopedRemoval
// both call this, so the file the tests configure is the one they clean up.
std::filesystem::path LogFile() {
    return IsolatedEnvironment::Root() / "configured.log";
}

// Builds the properties text with the two levels under test filled in; every other key is fixed.
// The pattern [%p] %c - %m%n gives lines such as "[info] Addin - one" ending in CR LF, and
// maxFileSize=1KB must parse to 1024 bytes, as AppenderOptionsAreApplied checks.
std::string FileConfiguration(std::string_view threshold, std::string_view rootLevel) {
    return "# a comment\n"
           "log4d.threshold=" +
           std::string(threshold) + "\n" + "log4d.rootLogger=" + std::string(rootLevel) +
           ",ROOT\n"
           "log4d.appender.ROOT=TLogRollingFileAppender\n"
           "log4d.appender.ROOT.append=TRUE\n"
           "log4d.appender.ROOT.fileName=" +
           LogFile().string() +
           "\n"
           "log4d.appender.ROOT.errorHandler=TLogOnlyOnceErrorHandler\n"
           "log4d.appender.ROOT.layout=TLogPatternLayout\n"
           "log4d.appender.ROOT.layout.pattern=[%p] %c - %m%n\n"
           "log4d.appender.ROOT.maxBackupIndex=3\n"
           "log4d.appender.ROOT.maxFileSize=1KB\n";
}

// Each test starts without the log file and leaves none.
class TLogPropertyConfiguratorTest : public ::testing::Test {
    // Held as a member so that its construction and destruction bracket every test of the fixture.
    zelvanto::testing::ScopedRemoval FLog{LogFile()};
};

TEST_F(TLogPropertyConfiguratorTest, ChildLoggerWritesThroughTheRootAppender) {
    TLogHierarchy hierarchy;
    TLogPropertyConfigurator::Configure(hierarchy, FileConfiguration("info", "INFO"));
    // Addin has no settings of its own, so its records reach the file only through the root
    // logger's ROOT appender.
    TLogLogger& addin = hierarchy.GetLogger("Addin");
    addin.Info("one");
    addin.Warn("two");
    addin.Error("three");
    // The level prints in lower case even though the root level is given as INFO.
    EXPECT_EQ(ReadWholeFile(LogFile()),
              "[info] Addin - one\r\n[warn] Addin - two\r\n[error] Addin - three\r\n");
}

TEST_F(TLogPropertyConfiguratorTest, AppenderOptionsAreApplied) {
    TLogHierarchy hierarchy;
    TLogPropertyConfigurator::Configure(hierarchy, FileConfiguration("info", "INFO"));
    // The cast yields null if ROOT was built as another appender class, and the ASSERT stops the
    // test before the dereferences below.
    const auto appender =
        std::dynamic_pointer_cast<TLogRollingFileAppender>(hierarchy.Root().Appender("ROOT"));
    ASSERT_TRUE(appender);
    EXPECT_EQ(appender->FileName(), LogFile());
    EXPECT_EQ(appender->MaxFileSize(), 1024u);
    EXPECT_EQ(appender->MaxBackupIndex(), 3);
    EXPECT_TRUE(appender->AppendsToExisting());
}

// One row of the threshold table: the log4d.threshold value, the root logger level, and the exact
// file contents expected after one record is logged at each of the five levels.
struct LevelCase {
    const char* Threshold;
    const char* RootLevel;
    const char* Expected;
};

// Lets gtest print a case as threshold/level in test names and failure messages instead of raw
// bytes.
void PrintTo(const LevelCase& value, std::ostream* out) {
    *out << value.Threshold << "/" << value.RootLevel;
}

class ThresholdTest : public ::testing::TestWithParam<LevelCase> {
    zelvanto::testing::ScopedRemoval FLog{LogFile()};
};

// A record is written only when its level passes both the hierarchy threshold and the root level,
// so the stricter of the two decides. For example, warn/INFO keeps only warn and error, and
// info/DEBUG keeps info and above. The last case shows that a lower-case level name is accepted as
// well.
TEST_P(ThresholdTest, NothingBelowTheThresholdOrTheLoggerLevel) {
    TLogHierarchy hierarchy;
    TLogPropertyConfigurator::Configure(
        hierarchy, FileConfiguration(GetParam().Threshold, GetParam().RootLevel));
    TLogLogger& addin = hierarchy.GetLogger("Addin");
    for (TLogLevel level :
         {TLogLevel::Trace, TLogLevel::Debug, TLogLevel::Info, TLogLevel::Warn, TLogLevel::Error})
        addin.Log(level, "x");
    EXPECT_EQ(ReadWholeFile(LogFile()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ThresholdTest,
    ::testing::Values(
        LevelCase{"info", "INFO", "[info] Addin - x\r\n[warn] Addin - x\r\n[error] Addin - x\r\n"},
        LevelCase{"all", "INFO", "[info] Addin - x\r\n[warn] Addin - x\r\n[error] Addin - x\r\n"},
        LevelCase{"info", "DEBUG", "[info] Addin - x\r\n[warn] Addin - x\r\n[error] Addin - x\r\n"},
        LevelCase{"warn", "INFO", "[warn] Addin - x\r\n[error] Addin - x\r\n"},
        LevelCase{"all", "trace",
                  "[trace] Addin - x\r\n[debug] Addin - x\r\n[info] Addin - x\r\n"
                  "[warn] Addin - x\r\n[error] Addin - x\r\n"}));

// Each call must throw for a different reason: an unknown level name, an unknown appender class,
// an appender referenced but never defined, an unknown logger factory, and a file size that is not
// a number. The same hierarchy is reused across the calls.
TEST_F(TLogPropertyConfiguratorTest, UnknownClassesAndLevelsAreErrors) {
    TLogHierarchy hierarchy;
    EXPECT_THROW(TLogPropertyConfigurator::Configure(hierarchy, "log4d.rootLogger=LOUD,ROOT\n"),
                 ELogConfigError);
    EXPECT_THROW(
        TLogPropertyConfigurator::Configure(
            hierarchy, "log4d.rootLogger=INFO,ROOT\nlog4d.appender.ROOT=TLogSocketAppender\n"),
        ELogConfigError);
    EXPECT_THROW(TLogPropertyConfigurator::Configure(hierarchy, "log4d.rootLogger=INFO,MISSING\n"),
                 ELogConfigError);
    EXPECT_THROW(
        TLogPropertyConfigurator::Configure(hierarchy, "log4d.loggerFactory=TLogOtherFactory\n"),
        ELogConfigError);
    EXPECT_THROW(TLogPropertyConfigurator::Configure(
                     hierarchy,
                     FileConfiguration("info", "INFO") + "log4d.appender.ROOT.maxFileSize=lots\n"),
                 ELogConfigError);
}

// Two Configure calls with the same text must leave a single ROOT appender; if the second one
// added a copy, the record would appear twice in the file.
TEST_F(TLogPropertyConfiguratorTest, ConfiguringAgainReplacesTheAppenders) {
    TLogHierarchy hierarchy;
    TLogPropertyConfigurator::Configure(hierarchy, FileConfiguration("info", "INFO"));
    TLogPropertyConfigurator::Configure(hierarchy, FileConfiguration("info", "INFO"));
    hierarchy.GetLogger("Addin").Info("once");
    EXPECT_EQ(ReadWholeFile(LogFile()), "[info] Addin - once\r\n");
}

}  // namespace
}  // namespace zelvanto::platform::log
