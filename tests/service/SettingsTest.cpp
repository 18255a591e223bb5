/*
 * Exercises TSettings against a real settings file in a roaming folder taken from XDG_CONFIG_HOME.
 * It covers first-run creation and permissions, missing-key defaults, parsing of flags and
 * numbers, and password and secret enciphering by encryptionVersion. It also covers %APPDATA%
 * expansion, resets of defaults when credentials change, and failed saves. The helpers read and
 * write the file directly, bypassing TSettings, so each test can compare raw file content with
 * what the getters return. Every helper depends on the variable the SettingsTest fixture sets,
 * which TEST_F provides before each test body runs.
 */
#include "service/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "BuildSettings.h"
#include "platform/Text.h"
#include "platform/win/WinError.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

namespace zelvanto {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedEnvironment;

// The roaming folder of the running test (each test has a fresh one, see SettingsTest).
fs::path ConfigHome() {
    // Valid only while a SettingsTest fixture exists; outside one the variable may be unset and
    // getenv gives a null pointer.
    return std::getenv("XDG_CONFIG_HOME");
}
fs::path SettingsFolder() {
    // TSettings keeps its file two folders below the roaming folder; tests check the mode of both
    // levels.
    return ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}
fs::path SettingsFile() {
    return SettingsFolder() / "EAZelvantoAddin.ini";
}

// The folder chain is created first so a test can place a file before TSettings ever runs. Binary
// mode keeps "\r\n" and "\n" exactly as given. The temporary stream is closed at the end of the
// statement, so the file is complete before the next line runs.
void WriteSettingsFile(const std::string& content) {
    fs::create_directories(SettingsFolder());
    std::ofstream(SettingsFile(), std::ios::binary) << content;
}

std::string ReadSettingsFile() {
    // Binary mode again, so comparisons see line endings byte for byte.
    std::ifstream file(SettingsFile(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> SettingsFileLines() {
    std::vector<std::string> lines;
    std::istringstream content(ReadSettingsFile());
    for (std::string line; std::getline(content, line);) {
        // Dropping a trailing '\r' lets expected lines match whether the file was written with
        // CRLF or LF endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The form an enciphered value takes in the file: UTF-8 converted to UTF-16, enciphered by
// EncryptV1 with the build's key, and converted back. Tests write it to build files enciphered
// beforehand and compare saved values with it.
std::string Enciphered(const std::string& value) {
    return platform::Utf16ToUtf8(EncryptV1(platform::Utf8ToUtf16(value), build::IniCipherKey));
}

std::string StoredValue(const std::string& section, const std::string& key) {
    // TIniFile reads the raw text, so no deciphering or path expansion applies; "<missing>" tells
    // an absent key from an empty one.
    return platform::win::TIniFile(SettingsFile().string()).ReadString(section, key, "<missing>");
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Masking with 0777 keeps only the permission bits, so a regular file's 0100600 becomes 0600;
    // a failed stat is reported with the path.
    return info.st_mode & 0777;
}

std::string RoamingFolder() {
    // Used to build expected expanded paths: "%appdata%\\R" is read back as RoamingFolder() +
    // "/R".
    return ConfigHome().string();
}

// Every test starts without a settings folder: it gets a roaming folder of its own, so no test
// sees what an earlier one left when the program runs all its tests in one process.
class SettingsTest : public ::testing::Test {
  protected:
    // The folder name ends in the current test's name, so tests never share files. FConfigHome is
    // declared before FVariable, so it is initialised first and the variable's value can be taken
    // from it. remove_all then clears what an earlier run left, and create_directories makes an
    // empty roaming folder without the settings subfolders.
    SettingsTest()
        : FConfigHome(IsolatedEnvironment::Root() / "settings-tests" /
                      ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          FVariable("XDG_CONFIG_HOME", FConfigHome.string()) {
        fs::remove_all(FConfigHome);
        fs::create_directories(FConfigHome);
    }
    // Some tests leave the settings folder without write permission, which would keep remove_all
    // from deleting its content, so owner rights are restored first. The error_code overloads keep
    // the destructor from throwing when a folder is absent.
    ~SettingsTest() override {
        std::error_code ignored;
        fs::permissions(SettingsFolder(), fs::perms::owner_all, ignored);
        fs::remove_all(FConfigHome, ignored);
    }

  private:
    fs::path FConfigHome;
    // Built with XDG_CONFIG_HOME and this test's folder; ConfigHome() and TSettings take the
    // roaming folder from that variable.
    testing::ScopedEnvironmentVariable FVariable;
};

// Opens the configuration lists that the service fills.
class TTestSettings : public TSettings {
  public:
    // Sets the protected lists directly so tests can see which entries become defaults without a
    // service answer. clear() runs first, so a second call replaces the runtypes rather than
    // adding to them. Each runtype name gets a TRuntypeInfo with empty second and third arguments.
    void SetConfiguration(std::vector<std::string> processes, std::vector<std::string> runtypes) {
        FAvailableProcesses = std::move(processes);
        FAvailableProperties.clear();
        for (auto& name : runtypes)
            FAvailableProperties.push_back({name, std::make_unique<TRuntypeInfo>(name, "", "")});
    }
};

TEST_F(SettingsTest, FirstRunCreatesTheFolderChainAndFileWithNewFileValues) {
    // The fixture removed everything, so construction must create both folders and the file.
    ASSERT_FALSE(fs::exists(ConfigHome() / "TessivarSolutions"));
    TSettings settings;

    // New-file values differ from those used for a missing key: here includeDiagrams is 0, scope
    // is "openid" and the stereotypes include "informatiemodel".
    const std::vector<std::string> expected = {
        "[app-settings]",
        std::string("zelvantoURL=") + build::DefaultServiceUrl,
        "urlPostFix=zelvanto-executor/",
        "username=",
        "password=",
        "defaultProcessName=",
        "defaultProperties=",
        "defaultPropertiesFilePath=C:\\temp\\SampleApplication.1.properties",
        "defaultHistoryFilePath=C:\\temp\\SampleApplication.1.versiehistorie.xls",
        "zelvantoStereotypes=toepassing,application,informatiemodel,basismodel,base,koppelvlak,"
        "product,proces,"
        "service",
        "timeOutInSeconds=600",
        "retryInterval=3",
        "resultsPath=%appdata%\\TessivarSolutions\\EAZelvantoAddin\\Results",
        "modelDocPath=",
        "proxy=",
        "includeDiagrams=0",
        "encryptionVersion=2",
        "[oauth2-settings]",
        "useOAuth2=0",
        "authURL=",
        "tokenURL=",
        "redirectURL=",
        "grantType=auth2Code",
        "scope=openid",
        "clientId=",
        "secret=",
        "ssl=0",
        "ip=127.0.0.1",
        "port=8157",
    };
    EXPECT_EQ(SettingsFileLines(), expected);
    // The file is readable by its owner only, and each folder that construction made is closed to
    // group and others.
    EXPECT_EQ(Mode(SettingsFile()), 0600u);
    EXPECT_EQ(Mode(SettingsFolder()), 0700u);
    EXPECT_EQ(Mode(SettingsFolder().parent_path()), 0700u);
    EXPECT_EQ(settings.FileName(), SettingsFile().string());

    EXPECT_FALSE(settings.IncludeDiagrams());
    EXPECT_EQ(
        settings.ZelvantoStereotypes(),
        "toepassing,application,informatiemodel,basismodel,base,koppelvlak,product,proces,service");
    EXPECT_EQ(settings.Scope(), "openid");
    // The stored "%appdata%\\..." text is expanded to the roaming folder with forward slashes on
    // read.
    EXPECT_EQ(settings.ResultsPath(),
              RoamingFolder() + "/TessivarSolutions/EAZelvantoAddin/Results");
    EXPECT_EQ(settings.ZelvantoURL(), build::DefaultServiceUrl);
    EXPECT_EQ(settings.TimeOutInSeconds(), 600);
    EXPECT_EQ(settings.RetryInterval(), 3);
    EXPECT_EQ(settings.Port(), 8157);
    EXPECT_EQ(settings.IP(), "127.0.0.1");
    EXPECT_EQ(settings.GrantType(), "auth2Code");
    EXPECT_FALSE(settings.UseOAuth2());
    EXPECT_FALSE(settings.SSL());
    EXPECT_TRUE(settings.AvailableProcesses().empty());
    EXPECT_TRUE(settings.AvailableProperties().empty());
    EXPECT_TRUE(settings.Authorities().empty());
    EXPECT_EQ(settings.Owner(), "");
}

TEST_F(SettingsTest, AnExistingFolderOfTheUsersIsClosedToOthers) {
    WriteSettingsFile("[app-settings]\r\nusername=existing\r\n");
    // The folder is opened to group and others (0755) before construction; TSettings must narrow
    // it back to 0700 and still read the existing file.
    fs::permissions(SettingsFolder(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    const TSettings settings;
    EXPECT_EQ(Mode(SettingsFolder()), 0700u);
    EXPECT_EQ(settings.Username(), "existing");
}

TEST_F(SettingsTest, ExistingFileIsNotRewrittenOnCreation) {
    WriteSettingsFile("; mine\n[app-settings]\nusername=anna\n");
    TSettings settings;
    // Byte for byte: construction neither adds the missing keys nor rewrites the line endings or
    // the comment.
    EXPECT_EQ(ReadSettingsFile(), "; mine\n[app-settings]\nusername=anna\n");
    EXPECT_EQ(settings.Username(), "anna");
}

// One row per key: name goes into the failure message, and read turns the getter's result into
// text so text and number getters share one table.
struct MissingKeyCase {
    const char* name;
    std::function<std::string(const TSettings&)> read;
    std::string expected;
};

TEST_F(SettingsTest, EveryMissingKeyYieldsItsMissingKeyValue) {
    WriteSettingsFile("");  // exists, holds nothing
    const TSettings settings;
    // text and number wrap a member-function pointer; number goes through to_string, so a bool
    // reads as "0" or "1".
    auto text = [](auto getter) {
        return [getter](const TSettings& s) { return std::string((s.*getter)()); };
    };
    auto number = [](auto getter) {
        return [getter](const TSettings& s) { return std::to_string((s.*getter)()); };
    };
    // Compared with new-file values, a missing key gives includeDiagrams 1, scope "openid profile
    // email", an empty resultsPath and stereotypes without "informatiemodel".
    const MissingKeyCase cases[] = {
        {"zelvantoURL", text(&TSettings::ZelvantoURL), build::DefaultServiceUrl},
        {"urlPostFix", text(&TSettings::UrlPostFix), "zelvanto-executor/"},
        {"username", text(&TSettings::Username), ""},
        {"password", text(&TSettings::Password), ""},
        {"defaultProcessName", text(&TSettings::DefaultProcessName), ""},
        {"defaultProperties", text(&TSettings::DefaultProperties), ""},
        {"defaultPropertiesFilePath", text(&TSettings::DefaultPropertiesFilePath),
         "C:\\temp\\SampleApplication.1.properties"},
        {"defaultHistoryFilePath", text(&TSettings::DefaultHistoryFilePath),
         "C:\\temp\\SampleApplication.1.versiehistorie.xls"},
        {"zelvantoStereotypes", text(&TSettings::ZelvantoStereotypes),
         "toepassing,application,basismodel,base,koppelvlak,product,proces,service"},
        {"timeOutInSeconds", number(&TSettings::TimeOutInSeconds), "600"},
        {"retryInterval", number(&TSettings::RetryInterval), "3"},
        {"resultsPath", text(&TSettings::ResultsPath), ""},
        {"modelDocPath", text(&TSettings::ModelDocPath), ""},
        {"proxy", text(&TSettings::Proxy), ""},
        {"includeDiagrams", number(&TSettings::IncludeDiagrams), "1"},
        {"useOAuth2", number(&TSettings::UseOAuth2), "0"},
        {"authURL", text(&TSettings::AuthURL), ""},
        {"tokenURL", text(&TSettings::TokenURL), ""},
        {"redirectURL", text(&TSettings::RedirectURL), ""},
        {"grantType", text(&TSettings::GrantType), "auth2Code"},
        {"scope", text(&TSettings::Scope), "openid profile email"},
        {"clientId", text(&TSettings::ClientId), ""},
        {"secret", text(&TSettings::Secret), ""},
        {"ssl", number(&TSettings::SSL), "0"},
        {"ip", text(&TSettings::IP), "127.0.0.1"},
        {"port", number(&TSettings::Port), "8157"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(settings), c.expected) << c.name;
    EXPECT_EQ(ReadSettingsFile(), "");  // reading never writes
}

TEST_F(SettingsTest, EncryptionVersionZeroOrAbsentReadsPlainPasswordAndSaveEnciphers) {
    // Both an explicit 0 and no encryptionVersion key mean values are stored as plain text. Each
    // round rewrites the file and builds a new object, so rounds share no state.
    for (const char* version : {"encryptionVersion=0\n", ""}) {
        WriteSettingsFile(std::string("[app-settings]\n") + version +
                          "password=plain pw\n[oauth2-settings]\nsecret=plain secret\n");
        TSettings settings;
        EXPECT_EQ(settings.Password(), "plain pw") << version;
        EXPECT_EQ(settings.Secret(), "plain secret") << version;
        // Saving writes version 2 and enciphers both values; a fresh object then deciphers them
        // back to the plain text.
        settings.SaveConfig();
        EXPECT_EQ(StoredValue("app-settings", "encryptionVersion"), "2");
        EXPECT_EQ(StoredValue("app-settings", "password"), Enciphered("plain pw"));
        EXPECT_EQ(StoredValue("oauth2-settings", "secret"), Enciphered("plain secret"));
        const TSettings reread;
        EXPECT_EQ(reread.Password(), "plain pw");
        EXPECT_EQ(reread.Secret(), "plain secret");
    }
}

TEST_F(SettingsTest, EncryptionVersionOneDeciphersPasswordOnly) {
    // Under version 1 only the password is enciphered and the secret is plain; after a save both
    // are stored enciphered.
    WriteSettingsFile("[app-settings]\nencryptionVersion=1\npassword=" + Enciphered("pw") +
                      "\n[oauth2-settings]\nsecret=plain secret\n");
    TSettings settings;
    EXPECT_EQ(settings.Password(), "pw");
    EXPECT_EQ(settings.Secret(), "plain secret");
    settings.SaveConfig();
    EXPECT_EQ(StoredValue("app-settings", "password"), Enciphered("pw"));
    EXPECT_EQ(StoredValue("oauth2-settings", "secret"), Enciphered("plain secret"));
}

TEST_F(SettingsTest, EncryptionVersionTwoAndAboveDeciphersBoth) {
    // Any version from 2 up deciphers both values; "pw €" checks that non-ASCII text survives the
    // UTF-16 round trip.
    for (const char* version : {"2", "7"}) {
        WriteSettingsFile(std::string("[app-settings]\nencryptionVersion=") + version +
                          "\npassword=" + Enciphered("pw €") +
                          "\n[oauth2-settings]\nsecret=" + Enciphered("s3cret") + "\n");
        const TSettings settings;
        EXPECT_EQ(settings.Password(), "pw €") << version;
        EXPECT_EQ(settings.Secret(), "s3cret") << version;
    }
}

TEST_F(SettingsTest, NegativeEncryptionVersionLeavesPasswordEmpty) {
    // With a negative version the password reads as empty, while the secret is still read as plain
    // text.
    WriteSettingsFile(
        "[app-settings]\nencryptionVersion=-1\npassword=plain "
        "pw\n[oauth2-settings]\nsecret=plain\n");
    const TSettings settings;
    EXPECT_EQ(settings.Password(), "");
    EXPECT_EQ(settings.Secret(), "plain");
}

TEST_F(SettingsTest, MalformedEncipheredValuesYieldEmpty) {
    // Text that cannot be deciphered gives an empty value rather than an exception.
    WriteSettingsFile(
        "[app-settings]\nencryptionVersion=2\npassword=$G1$00\nusername=anna\n"
        "[oauth2-settings]\nsecret=garbage\nclientId=c\n");
    const TSettings settings;
    EXPECT_EQ(settings.Password(), "");
    EXPECT_EQ(settings.Secret(), "");
    EXPECT_EQ(settings.Username(), "anna");  // the rest of the file is still read
    EXPECT_EQ(settings.ClientId(), "c");
}

// Raw text written after "key=", and the getter's result expected as text.
struct ValueCase {
    const char* stored;
    std::string read;
};

// Writes a file holding just that key, then reads it through a temporary TSettings. Each case
// therefore starts from a new object, and every other key takes its missing-key value.
std::string ReadOne(const std::string& section, const std::string& key, const std::string& stored,
                    const std::function<std::string(const TSettings&)>& read) {
    WriteSettingsFile("[" + section + "]\n" + key + "=" + stored + "\n");
    return read(TSettings());
}

TEST_F(SettingsTest, IncludeDiagramsReadsBooleanTextsAndNumbers) {
    // Boolean words in any letter case and numbers are read, any non-zero number as true ("-1"
    // gives 1, "0.0" gives 0). Text that is neither, including empty, gives the missing-key value
    // 1.
    const ValueCase cases[] = {{"true", "1"}, {"TRUE", "1"},  {"True", "1"},  {"1", "1"},
                               {"-1", "1"},   {"0", "0"},     {"false", "0"}, {"FALSE", "0"},
                               {"0.0", "0"},  {"maybe", "1"}, {"", "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadOne("app-settings", "includeDiagrams", c.stored,
                          [](const TSettings& s) { return std::to_string(s.IncludeDiagrams()); }),
                  c.read)
            << c.stored;
}

TEST_F(SettingsTest, UseOAuth2AndSslReadIntegersOnly) {
    // Only integers count, non-zero as true; words such as "true" give 0 here, unlike
    // includeDiagrams.
    const ValueCase cases[] = {{"1", "1"},    {"-1", "1"},   {"0", "0"},
                               {"true", "0"}, {"True", "0"}, {"x", "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadOne("oauth2-settings", "useOAuth2", c.stored,
                          [](const TSettings& s) { return std::to_string(s.UseOAuth2()); }),
                  c.read)
            << c.stored;
        EXPECT_EQ(ReadOne("oauth2-settings", "ssl", c.stored,
                          [](const TSettings& s) { return std::to_string(s.SSL()); }),
                  c.read)
            << c.stored;
    }
}

TEST_F(SettingsTest, PortReadsDecimalOrHexElseDefault) {
    // "0x1FDD" is hexadecimal: 1·4096 + 15·256 + 13·16 + 13 = 8157. Text that is not wholly a
    // number, like "80x", gives the default 8157.
    const ValueCase cases[] = {
        {"0x1FDD", "8157"}, {"9000", "9000"}, {"abc", "8157"}, {"", "8157"}, {"80x", "8157"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadOne("oauth2-settings", "port", c.stored,
                          [](const TSettings& s) { return std::to_string(s.Port()); }),
                  c.read)
            << c.stored;
}

TEST_F(SettingsTest, MalformedTimeOutAndRetryIntervalYieldTheirDefaults) {
    // The whole text must be an integer: "12.5" and "3s" fall back to the defaults 600 and 3,
    // while "-5" is kept as read.
    const ValueCase timeOuts[] = {
        {"1200", "1200"}, {"abc", "600"}, {"", "600"}, {"12.5", "600"}, {"-5", "-5"}};
    for (const auto& c : timeOuts)
        EXPECT_EQ(ReadOne("app-settings", "timeOutInSeconds", c.stored,
                          [](const TSettings& s) { return std::to_string(s.TimeOutInSeconds()); }),
                  c.read)
            << c.stored;
    const ValueCase intervals[] = {{"10", "10"}, {"x", "3"}, {"3s", "3"}};
    for (const auto& c : intervals)
        EXPECT_EQ(ReadOne("app-settings", "retryInterval", c.stored,
                          [](const TSettings& s) { return std::to_string(s.RetryInterval()); }),
                  c.read)
            << c.stored;
}

TEST_F(SettingsTest, AppDataInPathsIsExpandedOnReadAndKeptOnSave) {
    // %APPDATA% is matched in any letter case and replaced by the roaming folder, with backslashes
    // turned into slashes. SaveConfig writes back the unexpanded text, not the expanded path.
    WriteSettingsFile(
        "[app-settings]\nresultsPath=%APPDATA%\\Results\\Sub\nmodelDocPath=%AppData%\\docs\n");
    TSettings settings;
    EXPECT_EQ(settings.ResultsPath(), RoamingFolder() + "/Results/Sub");
    EXPECT_EQ(settings.GetResultsPath(), RoamingFolder() + "/Results/Sub");
    EXPECT_EQ(settings.ModelDocPath(), RoamingFolder() + "/docs");
    settings.SaveConfig();
    EXPECT_EQ(StoredValue("app-settings", "resultsPath"), "%APPDATA%\\Results\\Sub");
    EXPECT_EQ(StoredValue("app-settings", "modelDocPath"), "%AppData%\\docs");
}

TEST_F(SettingsTest, PathsWithoutAppDataAreReturnedAsPaths) {
    // Without the token only separators change: "D:\\docs" reads as "D:/docs", and "/srv/results"
    // is unchanged.
    WriteSettingsFile("[app-settings]\nresultsPath=/srv/results\nmodelDocPath=D:\\docs\n");
    const TSettings settings;
    EXPECT_EQ(settings.ResultsPath(), "/srv/results");
    EXPECT_EQ(settings.ModelDocPath(), "D:/docs");
}

TEST_F(SettingsTest, SetZelvantoUrlEndsInSlash) {
    TSettings settings;
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"}, {"https://host/", "https://host/"}, {"https://host", "https://host/"}};
    for (const auto& [url, stored] : cases) {
        settings.SetZelvantoURL(url);
        EXPECT_EQ(settings.ZelvantoURL(), stored) << url;
    }
}

TEST_F(SettingsTest, ChangedCredentialsOrProxyResetDefaultsToFirstLoadedEntries) {
    using Setter = void (TSettings::*)(std::string_view);
    const std::pair<const char*, Setter> setters[] = {{"username", &TSettings::SetUsername},
                                                      {"password", &TSettings::SetPassword},
                                                      {"proxy", &TSettings::SetProxy}};
    for (const auto& [name, set] : setters) {
        // The first call below happens before any lists exist, so the later call with the same
        // text is truly no change.
        TTestSettings settings;
        (settings.*set)("Anna");
        // Lists and chosen defaults are set after the first value, so a later change can be seen
        // to move the defaults away from "MIM 1.2" and "full".
        settings.SetConfiguration({"MIM 1.1", "MIM 1.2"}, {"check", "full"});
        settings.SetDefaultProcessName("MIM 1.2");
        settings.SetDefaultProperties("full");

        (settings.*set)("Anna");  // the same value changes nothing
        EXPECT_EQ(settings.DefaultProcessName(), "MIM 1.2") << name;
        EXPECT_EQ(settings.DefaultProperties(), "full") << name;

        (settings.*set)("anna");  // another case is another value
        // Defaults go back to the first loaded entries, "MIM 1.1" and "check".
        EXPECT_EQ(settings.DefaultProcessName(), "MIM 1.1") << name;
        EXPECT_EQ(settings.DefaultProperties(), "check") << name;

        // With empty lists, a change leaves both defaults empty.
        settings.SetConfiguration({}, {});
        (settings.*set)("Bob");
        EXPECT_EQ(settings.DefaultProcessName(), "") << name;
        EXPECT_EQ(settings.DefaultProperties(), "") << name;
    }
}

TEST_F(SettingsTest, SetterValuesAreStored) {
    TSettings settings;
    settings.SetUsername("user");
    settings.SetPassword("pw");
    settings.SetProxy("http://proxy:3128");
    EXPECT_EQ(settings.Username(), "user");
    EXPECT_EQ(settings.Password(), "pw");
    EXPECT_EQ(settings.Proxy(), "http://proxy:3128");
}

TEST_F(SettingsTest, SavedFieldsAreReadBackByTheNextObject) {
    {
        // The writing object lives in an inner scope, so it is gone before the reading object is
        // built. The values include non-ASCII text, a 2000-character secret and a URL without a
        // trailing slash.
        TSettings settings;
        settings.SetZelvantoURL("https://other.example");
        settings.SetUsername("ännä");
        settings.SetPassword("pässwörd € 漢");
        settings.SetProxy("http://u:p@proxy:3128");
        settings.SetDefaultProcessName("MIM 1.2");
        settings.SetDefaultProperties("full");
        settings.SetDefaultPropertiesFilePath("D:\\x.properties");
        settings.SetDefaultHistoryFilePath("D:\\x.xls");
        settings.SetZelvantoStereotypes("a,b");
        settings.SetTimeOutInSeconds(30);
        settings.SetRetryInterval(7);
        settings.SetResultsPath("%appdata%\\R");
        settings.SetModelDocPath("D:\\docs");
        settings.SetUrlPostFix("exec/");
        settings.SetIncludeDiagrams(true);
        settings.SetUseOAuth2(true);
        settings.SetAuthURL("https://idp/auth");
        settings.SetTokenURL("https://idp/token");
        settings.SetRedirectURL("http://127.0.0.1:8157/");
        settings.SetGrantType("auth2CodePKCE");
        settings.SetScope("openid email");
        settings.SetClientId("client");
        settings.SetSecret(std::string(2000, 's'));
        settings.SetSSL(true);
        settings.SetIP("0.0.0.0");
        settings.SetPort(9000);
        settings.SaveConfig();
    }
    // includeDiagrams is stored as "-1" for true, while useOAuth2 and ssl are stored as "1"; each
    // getter's own parser reads its form back as true.
    EXPECT_EQ(StoredValue("app-settings", "includeDiagrams"), "-1");
    EXPECT_EQ(StoredValue("oauth2-settings", "useOAuth2"), "1");
    EXPECT_EQ(StoredValue("oauth2-settings", "ssl"), "1");
    EXPECT_EQ(StoredValue("oauth2-settings", "ip"), "0.0.0.0");
    EXPECT_EQ(StoredValue("app-settings", "password"), Enciphered("pässwörd € 漢"));

    const TSettings settings;
    // The setter appended the slash before saving.
    EXPECT_EQ(settings.ZelvantoURL(), "https://other.example/");
    EXPECT_EQ(settings.Username(), "ännä");
    EXPECT_EQ(settings.Password(), "pässwörd € 漢");
    EXPECT_EQ(settings.Proxy(), "http://u:p@proxy:3128");
    EXPECT_EQ(settings.DefaultProcessName(), "MIM 1.2");
    EXPECT_EQ(settings.DefaultProperties(), "full");
    EXPECT_EQ(settings.DefaultPropertiesFilePath(), "D:\\x.properties");
    EXPECT_EQ(settings.DefaultHistoryFilePath(), "D:\\x.xls");
    EXPECT_EQ(settings.ZelvantoStereotypes(), "a,b");
    EXPECT_EQ(settings.TimeOutInSeconds(), 30);
    EXPECT_EQ(settings.RetryInterval(), 7);
    // "%appdata%\\R" is kept on save and expanded on read.
    EXPECT_EQ(settings.ResultsPath(), RoamingFolder() + "/R");
    EXPECT_EQ(settings.ModelDocPath(), "D:/docs");
    EXPECT_EQ(settings.UrlPostFix(), "exec/");
    EXPECT_TRUE(settings.IncludeDiagrams());
    EXPECT_TRUE(settings.UseOAuth2());
    EXPECT_EQ(settings.AuthURL(), "https://idp/auth");
    EXPECT_EQ(settings.TokenURL(), "https://idp/token");
    EXPECT_EQ(settings.RedirectURL(), "http://127.0.0.1:8157/");
    EXPECT_EQ(settings.GrantType(), "auth2CodePKCE");
    EXPECT_EQ(settings.Scope(), "openid email");
    EXPECT_EQ(settings.ClientId(), "client");
    EXPECT_EQ(settings.Secret(), std::string(2000, 's'));
    EXPECT_TRUE(settings.SSL());
    EXPECT_EQ(settings.IP(), "0.0.0.0");
    EXPECT_EQ(settings.Port(), 9000);
}

TEST_F(SettingsTest, SaveKeepsCommentsAndUnknownKeys) {
    // Comments, unknown keys, an unknown section and CRLF endings must all survive a save. rfind
    // at position 0 checks that the file still starts with the old text byte for byte, and the
    // mode stays 0600 after the rewrite.
    WriteSettingsFile(
        "; my notes\r\n[app-settings]\r\nusername=anna\r\nmyOwnKey=keep me\r\n[other]\r\nx=1\r\n");
    TSettings settings;
    settings.SaveConfig();
    const std::string content = ReadSettingsFile();
    EXPECT_EQ(
        content.rfind("; my notes\r\n[app-settings]\r\nusername=anna\r\nmyOwnKey=keep me\r\n", 0),
        0u);
    EXPECT_NE(content.find("[other]\r\nx=1\r\n"), std::string::npos);
    EXPECT_EQ(Mode(SettingsFile()), 0600u);
}

TEST_F(SettingsTest, RefusedSaveLeavesTheOldFileAndNamesIt) {
    TSettings settings;
    const std::string before = ReadSettingsFile();
    // A 64 KiB value cannot fit under the 8192-byte limit, so the save must fail.
    settings.SetZelvantoStereotypes(std::string(64 * 1024, 'x'));
    const testing::ScopedFileSizeLimit limit(8192);
    // Without an active limit the save would not be refused and the checks below would test
    // nothing.
    ASSERT_TRUE(limit.Active());
    try {
        settings.SaveConfig();
        ADD_FAILURE() << "expected EIniFileException";
    } catch (const platform::win::EIniFileException& error) {
        EXPECT_NE(std::string(error.what()).find(SettingsFile().string()), std::string::npos)
            << error.what();
    }
    // After the failure the file keeps its old content, and the folder holds one entry, the
    // settings file alone.
    EXPECT_EQ(ReadSettingsFile(), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(SettingsFolder()), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, RefusedSaveInReadOnlyFolderLeavesTheOldFile) {
    // A process running as root can write into the read-only folder, so the refusal cannot happen
    // there.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TSettings settings;
    const std::string before = ReadSettingsFile();
    settings.SetUsername("changed");
    // Read and execute only: existing files stay readable, but nothing new can be created in the
    // folder.
    fs::permissions(SettingsFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(settings.SaveConfig(), platform::win::EIniFileException);
    fs::permissions(SettingsFolder(), fs::perms::owner_all);
    EXPECT_EQ(ReadSettingsFile(), before);
}

TEST_F(SettingsTest, UncreatableFolderRaisesFromConstruction) {
    // A file where the roaming folder's subfolder should be.
    std::ofstream(ConfigHome() / "TessivarSolutions") << "not a folder";
    // Folder creation fails on that file, so construction must throw platform::Exception.
    EXPECT_THROW(TSettings(), platform::Exception);
}

TEST_F(SettingsTest, VersionTexts) {
    const TSettings settings;
    EXPECT_EQ(settings.AddInVersion(), std::to_string(build::VersionMajor) + "." +
                                           std::to_string(build::VersionMinor) + "." +
                                           std::to_string(build::VersionRelease) + "." +
                                           std::to_string(build::VersionBuild));
    // Only non-emptiness is checked, since the text depends on the machine.
    EXPECT_FALSE(settings.OSVersion().empty());
}

}  // namespace
}  // namespace zelvanto
