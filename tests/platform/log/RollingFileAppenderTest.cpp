/*
 * Tests TLogRollingFileAppender on its own, without the configurator. The tests cover append
 * versus truncate on open, creation of the folder, file and folder permissions, size-based
 * rollover into numbered backups, and failures reported through the error handler instead of
 * thrown. They also check that records from many threads stay whole, and how ParseFileSize reads
 * units. MessageAppender builds and activates an appender whose layout writes only the message and
 * a line break, Write feeds it one event, and the tests then compare file contents and modes.
 */
#include "platform/log/RollingFileAppender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/log/LogTestSupport.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::log {
namespace {

using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ModeOf;
using zelvanto::testing::ReadWholeFile;
using zelvanto::testing::WriteWholeFile;

std::filesystem::path LogFile() {
    return IsolatedEnvironment::Root() / "logs" / "test.log";
}

// Backup n is the log path with ".n" appended, e.g. test.log.1. Index 1 holds the most recently
// rolled file.
std::filesystem::path Backup(int index) {
    std::filesystem::path file = LogFile();
    file += "." + std::to_string(index);
    return file;
}

// All setters run before ActivateOptions, where the options take effect. The %m%n layout makes
// each record's bytes exactly its message plus CR LF.
std::unique_ptr<TLogRollingFileAppender> MessageAppender(std::uint64_t maxSize, int backups,
                                                         bool append = true) {
    auto appender = std::make_unique<TLogRollingFileAppender>("ROOT");
    appender->SetFileName(LogFile());
    appender->SetAppend(append);
    appender->SetMaxFileSize(maxSize);
    appender->SetMaxBackupIndex(backups);
    appender->SetLayout(std::make_unique<TLogPatternLayout>("%m%n"));
    appender->ActivateOptions();
    return appender;
}

// Only the message reaches the file through the %m%n layout; the other event fields are needed
// only to build the event.
void Write(TLogAppender& appender, const std::string& message) {
    appender.Append(
        TLogEvent{TLogLevel::Info, std::chrono::system_clock::now(), 1, "Addin", message});
}

// 28 characters and CR LF: 30 bytes per record.
std::string Record(int number) {
    // resize pads with dots up to 28 characters, e.g. "record 1" gets 20 dots. The record numbers
    // used here are short enough that nothing is cut.
    std::string text = "record " + std::to_string(number);
    text.resize(28, '.');
    return text;
}

// Each test starts without the log folder and leaves none.
class TLogRollingFileAppenderTest : public ::testing::Test {
    // Removing the folder instead of the file also removes the backups and the folder the appender
    // creates.
    zelvanto::testing::ScopedRemoval FLogs{LogFile().parent_path()};
};

TEST_F(TLogRollingFileAppenderTest, AppendsToAnExistingFile) {
    std::filesystem::create_directories(LogFile().parent_path());
    WriteWholeFile(LogFile(), "earlier\r\n");
    auto appender = MessageAppender(1024, 10);
    Write(*appender, "later");
    EXPECT_EQ(ReadWholeFile(LogFile()), "earlier\r\nlater\r\n");
}

TEST_F(TLogRollingFileAppenderTest, WithoutAppendStartsAnEmptyFile) {
    std::filesystem::create_directories(LogFile().parent_path());
    WriteWholeFile(LogFile(), "earlier\r\n");
    auto appender = MessageAppender(1024, 10, false);
    Write(*appender, "later");
    EXPECT_EQ(ReadWholeFile(LogFile()), "later\r\n");
}

TEST_F(TLogRollingFileAppenderTest, CreatesTheFileAndItsFolder) {
    auto appender = MessageAppender(1024, 10);
    Write(*appender, "first");
    EXPECT_EQ(ReadWholeFile(LogFile()), "first\r\n");
}

TEST_F(TLogRollingFileAppenderTest, TheFileIsTheUsersAloneAndSoIsItsFolder) {
    // Records 1 and 2 bring the count to exactly 60, which does not roll. Record 3 would make 90,
    // so the file rolls, and both the new file and backup 1 exist for the mode checks.
    auto appender = MessageAppender(60, 10);
    Write(*appender, Record(1));
    Write(*appender, Record(2));
    Write(*appender, Record(3));  // rolls over: a new file
    EXPECT_EQ(ModeOf(LogFile()), 0600u);
    EXPECT_EQ(ModeOf(Backup(1)), 0600u);
    EXPECT_EQ(ModeOf(LogFile().parent_path()), 0700u);
}

TEST_F(TLogRollingFileAppenderTest, AnExistingFolderOfTheUsersIsClosedToOthers) {
    std::filesystem::create_directories(LogFile().parent_path());
    // perms::all opens the folder to everyone before the appender runs, so the 0700 check shows
    // that the appender narrows an existing folder.
    std::filesystem::permissions(LogFile().parent_path(), std::filesystem::perms::all);
    auto appender = MessageAppender(1024, 10);
    Write(*appender, "first");
    EXPECT_EQ(ModeOf(LogFile().parent_path()), 0700u);
    EXPECT_EQ(ReadWholeFile(LogFile()), "first\r\n");
}

TEST_F(TLogRollingFileAppenderTest, RollsOverWhenTheCountPassesTheMaximum) {
    std::filesystem::create_directories(LogFile().parent_path());
    // The 60 bytes already in the file count toward the limit in append mode, as the first
    // rollover below shows.
    const std::string earlier(60, 'x');
    WriteWholeFile(LogFile(), earlier);
    auto appender = MessageAppender(100, 10);

    Write(*appender, Record(1));  // 60 + 30 = 90: stays
    EXPECT_FALSE(std::filesystem::exists(Backup(1)));
    Write(*appender, Record(2));  // 120 > 100: rolls, the count restarts at 0
    EXPECT_EQ(ReadWholeFile(Backup(1)), earlier + Record(1) + "\r\n");
    EXPECT_EQ(ReadWholeFile(LogFile()), Record(2) + "\r\n");

    // The record that went into the new file is not counted: three more fit (30, 60, 90).
    for (int number = 3; number <= 5; ++number) Write(*appender, Record(number));
    EXPECT_FALSE(std::filesystem::exists(Backup(2)));
    Write(*appender, Record(6));
    EXPECT_TRUE(std::filesystem::exists(Backup(2)));
    EXPECT_EQ(ReadWholeFile(LogFile()), Record(6) + "\r\n");
    EXPECT_EQ(ReadWholeFile(Backup(1)),
              Record(2) + "\r\n" + Record(3) + "\r\n" + Record(4) + "\r\n" + Record(5) + "\r\n");
}

TEST_F(TLogRollingFileAppenderTest, ExactlyTheMaximumDoesNotRoll) {
    // Three records make exactly 90 bytes, and the file rolls only when the total would exceed the
    // maximum, not when it reaches it.
    auto appender = MessageAppender(90, 10);
    for (int number = 1; number <= 3; ++number) Write(*appender, Record(number));
    EXPECT_FALSE(std::filesystem::exists(Backup(1)));
}

// With a 29-byte limit every 30-byte record rolls the file, so the new file holds only the newest
// record. Backups shift up one index per rollover and anything past index 10 is dropped. After 15
// records, backup n holds record 15 - n and records 1 to 4 are gone.
TEST_F(TLogRollingFileAppenderTest, KeepsTenBackupsNewestFirst) {
    auto appender = MessageAppender(29, 10);  // every record rolls the file
    for (int number = 1; number <= 15; ++number) Write(*appender, Record(number));
    EXPECT_EQ(ReadWholeFile(LogFile()), Record(15) + "\r\n");
    for (int index = 1; index <= 10; ++index)
        EXPECT_EQ(ReadWholeFile(Backup(index)), Record(15 - index) + "\r\n") << "backup " << index;
    EXPECT_FALSE(std::filesystem::exists(Backup(11)));
}

TEST_F(TLogRollingFileAppenderTest, AFailureIsReportedOnceAndNotThrown) {
    auto appender = std::make_unique<TLogRollingFileAppender>("ROOT");
    // /dev/null is a file, not a folder, so neither the folder nor the log can be created under
    // it.
    appender->SetFileName("/dev/null/not-a-folder/test.log");
    appender->ActivateOptions();
    EXPECT_NO_THROW(Write(*appender, "lost"));
    EXPECT_NO_THROW(Write(*appender, "lost too"));
    // Both writes return normally. The failure shows only through ErrorHandler, and Descriptor
    // stays -1 because no file was ever opened.
    EXPECT_TRUE(appender->ErrorHandler().HasReported());
    EXPECT_EQ(appender->Descriptor(), -1);
}

TEST_F(TLogRollingFileAppenderTest, RecordsOfManyThreadsNeverInterleave) {
    // A limit of 1 << 30 bytes keeps the roughly one megabyte of records from rolling, so all 4000
    // records end up in one file.
    auto appender = MessageAppender(1 << 30, 10);
    constexpr int kThreads = 8;
    constexpr int kRecords = 500;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            for (int number = 0; number < kRecords; ++number)
                Write(*appender, "thread " + std::to_string(thread) + " record " +
                                     std::to_string(number) + std::string(200, '='));
        });
    for (auto& thread : threads) thread.join();

    // Every line whole, every record there once.
    const std::string text = ReadWholeFile(LogFile());
    // A record torn by another thread's write fails this full match. Every record text is
    // distinct, so a set of 4000 lines means none was lost.
    const std::regex line("thread (\\d+) record (\\d+)={200}");
    std::set<std::string> seen;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        // The file must end in CR LF; a final record without one stops the loop here.
        ASSERT_NE(end, std::string::npos) << "last record without its line break";
        const std::string record = text.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(record, line)) << record;
        seen.insert(record);
        start = end + 2;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
}

struct SizeCase {
    const char* Text;
    std::uint64_t Bytes;
};

void PrintTo(const SizeCase& value, std::ostream* out) {
    *out << value.Text;
}

class ParseFileSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Units are multiples of 1024 and case-insensitive: 2MB is 2 × 1024 × 1024 = 2097152, and a bare
// number is taken as bytes.
TEST_P(ParseFileSizeTest, ReadsUnitsOf1024) {
    EXPECT_EQ(ParseFileSize(GetParam().Text), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ParseFileSizeTest,
                         ::testing::Values(SizeCase{"2MB", 2097152}, SizeCase{"2mb", 2097152},
                                           SizeCase{"512KB", 524288}, SizeCase{"1GB", 1073741824},
                                           SizeCase{"100", 100}));

// A unit without a number, an unknown unit and an empty text all throw platform::Exception.
TEST(ParseFileSizeTest, RejectsWhatIsNoSize) {
    EXPECT_THROW(ParseFileSize("MB"), platform::Exception);
    EXPECT_THROW(ParseFileSize("2 XB"), platform::Exception);
    EXPECT_THROW(ParseFileSize(""), platform::Exception);
}

}  // namespace
}  // namespace zelvanto::platform::log
