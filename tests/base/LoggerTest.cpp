#include "base/Logger.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/Exception.h"
#include "platform/log/LogTestSupport.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

using testing::IsolatedEnvironment;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

std::filesystem::path Folder() {
    return IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}
std::filesystem::path File() {
    return Folder() / "EAZelvantoAddin64.log";
}
long ThisThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// date, level, logger, thread id, message, CR LF
const std::regex kRecord(
    R"((\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}),(\d{3}) \[(info|warn|error)\] Addin \((\d+)\) - ([^\r\n]*)\r\n)");

struct TRecord {
    std::string Level;
    long ThreadId = 0;
    std::string Message;
};

// Splits a log text into its records; fails the test on any text that is not a whole record.
std::vector<TRecord> Records(const std::string& text) {
    std::vector<TRecord> records;
    auto it = text.cbegin();
    std::smatch match;
    while (it != text.cend()) {
        if (!std::regex_search(it, text.cend(), match, kRecord,
                               std::regex_constants::match_continuous)) {
            ADD_FAILURE() << "not a record: " << std::string(it, text.cend());
            break;
        }
        records.push_back(TRecord{match[8], std::stol(match[9]), match[10]});
        it = match[0].second;
    }
    return records;
}

TEST(LoggerTest, RecordHasDateLevelLoggerThreadAndMessage) {
    ConfigureLog(Folder());
    EXPECT_EQ(LogFilePath(), File());
    Log().Info("Starting EAZelvantoAddin ...");
    const std::string text = ReadWholeFile(File());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, kRecord)) << text;
    EXPECT_EQ(match[8], "info");
    EXPECT_EQ(std::stol(match[9]), ThisThreadId());
    EXPECT_EQ(match[10], "Starting EAZelvantoAddin ...");
    const int month = std::stoi(match[2]), day = std::stoi(match[3]), hour = std::stoi(match[4]);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23) << text;
}

TEST(LoggerTest, LevelsAreLowerCaseAndNothingBelowInfoIsWritten) {
    ConfigureLog(Folder());
    Log().Trace("trace");
    Log().Debug("debug");
    Log().Info("info");
    Log().Warn("warn");
    Log().Error("error");
    const auto records = Records(ReadWholeFile(File()));
    ASSERT_EQ(records.size(), 3u);
    for (const TRecord& record : records) EXPECT_EQ(record.Level, record.Message);
}

TEST(LoggerTest, AnExceptionHandedWithTheMessageIsNotWritten) {
    ConfigureLog(Folder());
    Log().Error("Upload failed", std::runtime_error("inner detail"));
    Log().Warn("Retrying", platform::Exception("other detail"));
    const std::string text = ReadWholeFile(File());
    EXPECT_EQ(text.find("detail"), std::string::npos) << text;
    ASSERT_EQ(Records(text).size(), 2u);
}

TEST(LoggerTest, AnotherThreadWritesItsOwnNumericId) {
    ConfigureLog(Folder());
    long workerId = 0;
    std::thread worker([&] {
        workerId = ThisThreadId();
        Log().Info("from the worker");
    });
    worker.join();
    const auto records = Records(ReadWholeFile(File()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ThreadId, workerId);
    EXPECT_NE(records[0].ThreadId, ThisThreadId());
}

TEST(LoggerTest, NewRecordsAreAppendedToAnExistingFile) {
    std::filesystem::create_directories(Folder());
    const std::string earlier = "2020-01-01 00:00:00,000 [info] Addin (1) - an earlier run\r\n";
    WriteWholeFile(File(), earlier);
    ConfigureLog(Folder());
    Log().Info("this run");
    const std::string text = ReadWholeFile(File());
    ASSERT_EQ(text.substr(0, earlier.size()), earlier);
    const auto records = Records(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Message, "this run");
}

TEST(LoggerTest, RecordsBeforeConfigurationAreWrittenOnceConfigured) {
    long workerId = 0;
    std::thread worker([&] {
        workerId = ThisThreadId();
        Log().Warn("Settings file created with defaults");
        Log().Debug("not written");
    });
    worker.join();
    EXPECT_FALSE(LogConfigured());
    EXPECT_FALSE(std::filesystem::exists(File()));
    ConfigureLog(Folder());
    Log().Info("configured");
    const auto records = Records(ReadWholeFile(File()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Level, "warn");
    EXPECT_EQ(records[0].Message, "Settings file created with defaults");
    EXPECT_EQ(records[0].ThreadId, workerId);
    EXPECT_EQ(records[1].Message, "configured");
}

TEST(LoggerTest, RecordsWrittenWhileTheLogIsConfiguredAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;  // fewer than the records kept before configuration
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread)
        writers.emplace_back([thread] {
            for (int i = 0; i < kRecords; ++i)
                Log().Info("writer " + std::to_string(thread) + " record " + std::to_string(i));
        });
    ConfigureLog(Folder());
    for (auto& writer : writers) writer.join();
    const auto records = Records(ReadWholeFile(File()));
    std::set<std::string> messages;
    for (const TRecord& record : records) messages.insert(record.Message);
    EXPECT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRecords));
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kRecords));
}

TEST(LoggerTest, RollsOverAtTwoMegabytesKeepingTenBackups) {
    ConfigureLog(Folder());
    const std::string message(64 * 1024, 'x');
    for (int i = 0; i < 12 * 33; ++i) Log().Info(message);

    constexpr std::uint64_t kMaxSize = 2097152;
    for (int index = 1; index <= 10; ++index) {
        std::filesystem::path backup = File();
        backup += "." + std::to_string(index);
        ASSERT_TRUE(std::filesystem::exists(backup)) << backup;
        const auto size = std::filesystem::file_size(backup);
        // a full file: the next record would have passed 2 MB
        EXPECT_LE(size, kMaxSize + message.size() + 100) << backup;
        EXPECT_GT(size, kMaxSize - message.size() - 100) << backup;
    }
    std::filesystem::path eleventh = File();
    eleventh += ".11";
    EXPECT_FALSE(std::filesystem::exists(eleventh));
    EXPECT_GT(std::filesystem::file_size(File()), message.size());
}

TEST(LoggerTest, AFolderNameWithALineBreakIsRefused) {
    EXPECT_THROW(ConfigureLog(IsolatedEnvironment::Root() / "bad\nlog4d.threshold=off"),
                 platform::Exception);
}

struct RedactCase {
    const char* Url;
    const char* Expected;
};

void PrintTo(const RedactCase& value, std::ostream* out) {
    *out << value.Url;
}

class RedactUrlTest : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactUrlTest, KeepsNoSecret) {
    EXPECT_EQ(RedactUrl(GetParam().Url), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RedactUrlTest,
    ::testing::Values(
        RedactCase{"https://zelvanto.example/zelvanto-executor/config",
                   "https://zelvanto.example/zelvanto-executor/config"},
        RedactCase{"http://joe:s3cret@proxy.example:3128", "http://proxy.example:3128"},
        RedactCase{"http://joe@proxy.example:3128/", "http://proxy.example:3128/"},
        RedactCase{"joe:s3cret@proxy.example:8080", "proxy.example:8080"},
        RedactCase{"https://host/api/user/reset?user=ann&password=p%40ss&x=1",
                   "https://host/api/user/reset?user=ann&password=***&x=1"},
        RedactCase{"https://host/a?newPassword=1&oldPassword=2",
                   "https://host/a?newPassword=***&oldPassword=***"},
        RedactCase{"https://host/token?client_secret=abc&grant_type=client_credentials",
                   "https://host/token?client_secret=***&grant_type=client_credentials"},
        RedactCase{"https://host/cb?access_token=abc&refresh_token=def",
                   "https://host/cb?access_token=***&refresh_token=***"},
        RedactCase{"https://host/a?pwd=1&pass=2", "https://host/a?pwd=***&pass=***"},
        RedactCase{"https://host/a?password", "https://host/a?password"},
        RedactCase{"https://host/a?", "https://host/a?"},
        RedactCase{"http://joe:pw@[::1]:8080/x?token=t", "http://[::1]:8080/x?token=***"},
        RedactCase{"http://[fe80::1]:8080/path@part", "http://[fe80::1]:8080/path@part"},
        RedactCase{"https://host/mail/joe@example.org", "https://host/mail/joe@example.org"},
        RedactCase{"", ""}),
    [](const ::testing::TestParamInfo<RedactCase>& info) {
        return "case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace zelvanto
