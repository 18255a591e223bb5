// The configuration request and the configuration lists against the reference service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "LoopbackSockets.h"
#include "ReferenceService.h"
#include "base/Logger.h"
#include "service/Settings.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

// The exact message raised when a needed credential is empty, before any request is made.
constexpr const char* MissingCredentials =
    "Please configure your username and password in the Zelvanto SaaS Settings dialog first";

std::string ConfigWith(const std::string& body) {
    // Wraps a body in a UTF-8 declaration and a config element, so each test writes only the parts
    // it needs.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>" + body + "</config>\n";
}

class ConfigRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service starts first so its base URL is known when the settings are made; username
        // and password are filled in so requests get through.
        Service.Start();
        Settings = std::make_unique<TSettings>();
        Settings->SetZelvantoURL(Service.BaseUrl());
        Settings->SetUsername("user");
        Settings->SetPassword("secret");
    }

    void ServeConfig(const std::string& document) {
        // Replaces only the raw config of the current scenario and keeps everything else it
        // serves.
        auto scenario = Service.CurrentScenario();
        scenario.RawConfig = document;
        Service.SetScenario(scenario);
    }
    void ServeFault(refservice::Fault fault) {
        // Installs a fault for the config request only and leaves the rest of the scenario.
        auto scenario = Service.CurrentScenario();
        scenario.Faults["config"] = fault;
        Service.SetScenario(scenario);
    }
    // The URL that log lines and messages are expected to quote.
    std::string ConfigUrl() const { return Service.ServiceUrl() + "config"; }

    // Runs the load, returning the raised message ("" when none) and the log written meanwhile.
    std::pair<std::string, std::string> LoadCapturingLog() {
        // The log is configured and read before the load, so its earlier text can be cut off and
        // only what this load wrote is returned.
        ConfigureLog(IsolatedEnvironment::Root() / "log");
        const auto logged = ReadLog();
        std::string message;
        try {
            Settings->LoadAvailableConfigs();
        } catch (const platform::Exception& error) {
            message = error.Message();
        }
        return {message, ReadLog().substr(logged.size())};
    }

    static std::string ReadLog() { return testing::ReadWholeFile(LogFilePath()); }

    std::vector<std::string> RunTypeNames() const {
        std::vector<std::string> names;
        // The names are collected in the order LoadAvailableConfigs stored them.
        for (const auto& entry : Settings->AvailableProperties()) names.push_back(entry.Name);
        return names;
    }

    refservice::ReferenceService Service;
    std::unique_ptr<TSettings> Settings;
};

TEST_F(ConfigRequestTest, FillsTheListsInDocumentOrderKeepingDuplicates) {
    // R3 sits under an unrelated element yet is still listed, so releases are found anywhere,
    // while the nested authority is not. Duplicate runtypes and authorities are kept as they come.
    ServeConfig(ConfigWith(
        "<releases><release><name>R2</name></release><release><name>R1</name></release></releases>"
        "<more><release><name>R3</name></release></more>"
        "<runtypes><runtype><name>B</name><desc>second</desc><project>P</project></runtype>"
        "<runtype><name>A</name><desc>first</desc><project>Q</project></runtype>"
        "<runtype><name>B</name><desc>again</desc><project>P</project></runtype></runtypes>"
        "<owner>Owner One</owner>"
        "<authorities><authority>JOB-LIST-ALL</authority><authority>ADD-USER</authority>"
        "<authority>ADD-USER</authority></authorities>"
        "<nested><authorities><authority>DELETE-USER</authority></authorities></nested>"));
    Settings->LoadAvailableConfigs();
    EXPECT_THAT(Settings->AvailableProcesses(), ::testing::ElementsAre("R2", "R1", "R3"));
    EXPECT_THAT(RunTypeNames(), ::testing::ElementsAre("B", "A", "B"));
    // The third runtype shares its name with the first, so its own description shows entries are
    // not merged by name.
    const auto& third = *Settings->AvailableProperties()[2].Info;
    EXPECT_EQ(third.Name(), "B");
    EXPECT_EQ(third.Description(), "again");
    EXPECT_EQ(third.Project(), "P");
    EXPECT_EQ(Settings->Owner(), "Owner One");
    // only authorities directly under the document element's "authorities" count
    EXPECT_THAT(Settings->Authorities(),
                ::testing::ElementsAre("JOB-LIST-ALL", "ADD-USER", "ADD-USER"));
}

TEST_F(ConfigRequestTest, MissingElementsGiveEmptyTextsAndKeepTheOwner) {
    Settings->LoadAvailableConfigs();  // the default scenario names an owner
    const std::string owner = Settings->Owner();
    ASSERT_FALSE(owner.empty());
    // The second runtype is empty, and there is no owner, release or authority element.
    ServeConfig(ConfigWith("<runtypes><runtype><name>Only</name></runtype><runtype/></runtypes>"));
    Settings->LoadAvailableConfigs();
    EXPECT_TRUE(Settings->AvailableProcesses().empty());
    EXPECT_TRUE(Settings->Authorities().empty());
    ASSERT_EQ(Settings->AvailableProperties().size(), 2u);
    EXPECT_EQ(Settings->AvailableProperties()[0].Info->Description(), "");
    EXPECT_EQ(Settings->AvailableProperties()[0].Info->Project(), "");
    EXPECT_EQ(Settings->AvailableProperties()[1].Name, "");
    EXPECT_EQ(Settings->Owner(), owner);
}

TEST_F(ConfigRequestTest, TextOutsideAsciiArrivesIntact) {
    // The named scenario serves non-ASCII names, which must arrive as the same UTF-8 text.
    Service.SetScenario(refservice::Scenario::Named("non-ascii"));
    Settings->LoadAvailableConfigs();
    EXPECT_THAT(Settings->AvailableProcesses(),
                ::testing::ElementsAre("Versie één", "Ausgabe für Straße"));
    ASSERT_EQ(Settings->AvailableProperties().size(), 1u);
    EXPECT_EQ(Settings->AvailableProperties()[0].Name, "Contrôle");
    EXPECT_EQ(Settings->AvailableProperties()[0].Info->Description(), "Prüft das Modell – schnell");
    EXPECT_EQ(Settings->Owner(), "Gemeente Súdwest-Fryslân");
}

TEST_F(ConfigRequestTest, DeclaredSingleByteEncodingIsHonoured) {
    // "Versie één" in ISO-8859-1: é is the single byte 0xE9
    ServeConfig(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<config><releases><release><name>Versie \xE9\xE9n</name></release></releases>"
        "</config>");
    Settings->LoadAvailableConfigs();
    EXPECT_THAT(Settings->AvailableProcesses(), ::testing::ElementsAre("Versie één"));
}

// The service's ANSI answers carry no declaration; their bytes are read as Windows-1252.
TEST_F(ConfigRequestTest, UndeclaredBytesThatAreNotUtf8AreReadAsWindows1252) {
    // The second name is split after \xE9 so the letters that follow are not read as more hex
    // digits of the escape.
    ServeConfig(
        "<config><releases><release><name>Caf\xE9 \x80</name></release></releases>"
        "<runtypes><runtype><name>Valid\xE9"
        "er</name></runtype></runtypes></config>");
    Settings->LoadAvailableConfigs();
    EXPECT_THAT(Settings->AvailableProcesses(), ::testing::ElementsAre("Café €"));
    EXPECT_THAT(RunTypeNames(), ::testing::ElementsAre("Validéer"));
}

TEST_F(ConfigRequestTest, MalformedDocumentGivesEmptyListsWithoutError) {
    ServeFault(refservice::Fault{.MalformedBody = true});
    // A malformed body counts as an empty configuration, not an error.
    EXPECT_NO_THROW(Settings->LoadAvailableConfigs());
    EXPECT_TRUE(Settings->AvailableProcesses().empty());
    EXPECT_TRUE(Settings->AvailableProperties().empty());
}

struct MissingCredentialCase {
    const char* UserName;
    const char* Password;
    bool UseOAuth2;
};

class MissingCredentialTest : public ConfigRequestTest,
                              public ::testing::WithParamInterface<MissingCredentialCase> {};

TEST_P(MissingCredentialTest, IsRaisedBeforeAnyRequestWithoutALogLine) {
    // Each case leaves at least one credential empty; with OAuth2 switched on, an empty username
    // or password still raises.
    Settings->SetUsername(GetParam().UserName);
    Settings->SetPassword(GetParam().Password);
    Settings->SetUseOAuth2(GetParam().UseOAuth2);
    const auto [message, log] = LoadCapturingLog();
    EXPECT_EQ(message, MissingCredentials);
    EXPECT_EQ(log, "");
    // The service log shows that no request reached it.
    EXPECT_EQ(Service.Log().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Credentials, MissingCredentialTest,
                         ::testing::Values(MissingCredentialCase{"user", "", false},
                                           MissingCredentialCase{"", "secret", false},
                                           MissingCredentialCase{"", "", false},
                                           MissingCredentialCase{"user", "", true},
                                           MissingCredentialCase{"", "secret", true}));

TEST_F(ConfigRequestTest, RefusedCredentialIsInvalidUsernameOrPassword) {
    // A wrong password draws a 401. The log line quotes the URL and the empty proxy, then gives
    // the message and the status.
    Settings->SetPassword("wrong");
    const auto [message, log] = LoadCapturingLog();
    EXPECT_EQ(message, "Invalid username and/or password");
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + ConfigUrl() +
                               "\" using proxy \"\"; Invalid username and/or password; HTTP "
                               "status code: 401"));
}

TEST_F(ConfigRequestTest, OtherStatusNamesTheCode) {
    ServeFault(refservice::Fault{.Status = 500});
    const auto [message, log] = LoadCapturingLog();
    EXPECT_EQ(message, "Error communicating with Zelvanto SaaS; HTTP status code: 500");
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + ConfigUrl() +
                               "\" using proxy \"\"; HTTP status code: 500"));
}

TEST_F(ConfigRequestTest, OnlyStatus200CountsAsSuccess) {
    // 204 is a success code in HTTP, yet anything other than 200 is treated as a failure.
    ServeFault(refservice::Fault{.Status = 204});
    const auto [message, log] = LoadCapturingLog();
    EXPECT_EQ(message, "Error communicating with Zelvanto SaaS; HTTP status code: 204");
}

TEST_F(ConfigRequestTest, FailedLoadLeavesTheListsEmpty) {
    Settings->LoadAvailableConfigs();
    ASSERT_FALSE(Settings->AvailableProcesses().empty());
    ServeFault(refservice::Fault{.Status = 503});
    LoadCapturingLog();
    // A failed load empties the three lists but keeps the owner from the earlier load.
    EXPECT_TRUE(Settings->AvailableProcesses().empty());
    EXPECT_TRUE(Settings->AvailableProperties().empty());
    EXPECT_TRUE(Settings->Authorities().empty());
    EXPECT_FALSE(Settings->Owner().empty());
}

TEST_F(ConfigRequestTest, TransportFailureCarriesItsMessage) {
    const int port = zelvanto::testing::UnusedLoopbackPort();
    // Nothing is expected to listen on this port, so the connection fails. The URL in the message
    // is the base with the executor's config path appended.
    Settings->SetZelvantoURL("http://127.0.0.1:" + std::to_string(port));
    const std::string url =
        "http://127.0.0.1:" + std::to_string(port) + "/zelvanto-executor/config";
    const auto [message, log] = LoadCapturingLog();
    EXPECT_THAT(message, ::testing::StartsWith("Error communicating with Zelvanto SaaS; "));
    EXPECT_THAT(message, HasSubstr("\"" + url + "\""));
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + url + "\" using proxy \"\""));
}

TEST_F(ConfigRequestTest, NoAnswerWithinFiveSecondsIsATimeOut) {
    // The service waits 60 s, well past the 5000 ms limit the message reports.
    ServeFault(refservice::Fault{.DelayMs = 60000});
    const auto [message, log] = LoadCapturingLog();
    EXPECT_THAT(message, HasSubstr("Error communicating with Zelvanto SaaS; No answer from"));
    EXPECT_THAT(message, HasSubstr("within 5000 ms"));
}

TEST_F(ConfigRequestTest, AnAnswerThatDripsEndsAtTheFiveSecondTimeOut) {
    // one byte every 200 ms: the whole configuration would take well over a minute
    ServeFault(refservice::Fault{.DribbleMs = 200, .DribbleBytes = 1});
    // At one byte per 200 ms only about 25 bytes arrive in 5 s. The 30 s bound shows the limit
    // covers the whole answer, not each gap between bytes.
    const auto start = std::chrono::steady_clock::now();
    const auto [message, log] = LoadCapturingLog();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(message, "Error communicating with Zelvanto SaaS; The answer from \"" + ConfigUrl() +
                           "\" was not complete within 5000 ms");
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + ConfigUrl() + "\""));
    EXPECT_TRUE(Settings->AvailableProcesses().empty());
}

TEST_F(ConfigRequestTest, AGzipBombIsRefusedAtTheBoundOfAnswersInMemory) {
    // The body unpacks to 256 MiB, and the read must stop at the 64 MB cap rather than inflate it
    // all.
    ServeFault(refservice::Fault{.GzipBombBytes = std::size_t{256} << 20});
    const auto [message, log] = LoadCapturingLog();
    EXPECT_EQ(message, "Error communicating with Zelvanto SaaS; The answer from \"" + ConfigUrl() +
                           "\" is larger than 64 MB, the most an answer read into memory may hold");
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + ConfigUrl() + "\""));
    EXPECT_TRUE(Settings->AvailableProcesses().empty());
}

TEST_F(ConfigRequestTest, ProxyIsLoggedAndShownWithoutItsCredential) {
    const int proxyPort = zelvanto::testing::UnusedLoopbackPort();
    const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
    // The proxy URL carries a user and password. The log must show it without them, and neither
    // the log nor the message may contain either one.
    Settings->SetProxy("http://proxyuser:proxypass@" + proxy);
    const auto [message, log] = LoadCapturingLog();
    EXPECT_THAT(log, HasSubstr("\" using proxy \"http://" + proxy + "\""));
    EXPECT_THAT(log, Not(HasSubstr("proxypass")));
    EXPECT_THAT(message, Not(HasSubstr("proxypass")));
    EXPECT_THAT(message, Not(HasSubstr("proxyuser")));
}

TEST_F(ConfigRequestTest, FailedOAuth2LoginIsACommunicationError) {
    Settings->SetUseOAuth2(true);
    const auto [message, log] = LoadCapturingLog();
    EXPECT_THAT(message, ::testing::StartsWith("Error communicating with Zelvanto SaaS; "));
    EXPECT_THAT(message, HasSubstr("OAuth2"));
    EXPECT_THAT(log, HasSubstr("Error getting config XML from \"" + ConfigUrl() + "\""));
    // The OAuth2 login fails before the config request, so the service never sees a request.
    EXPECT_EQ(Service.Log().Count(), 0u);
}

TEST_F(ConfigRequestTest, RequestCarriesTheLibraryAgent) {
    Settings->LoadAvailableConfigs();
    const auto requests = Service.Log().Requests();
    // Exactly one request goes out, to the executor's config path, with the client's default
    // agent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), platform::http::HttpClient::DefaultUserAgent);
    EXPECT_EQ(requests[0].Path, "/zelvanto-executor/config");
}

TEST(ConfigUrlTest, BaseUrlFromTheFileIsUsedAsStored) {
    refservice::ReferenceService service;
    service.Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port());
    // Writes the settings file under the isolated config home; the stored URL has no trailing
    // slash.
    const auto folder = IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "EAZelvantoAddin.ini")
        << "[app-settings]\nzelvantoURL=" << base << "\nusername=user\npassword=secret\n";
    TSettings settings;
    // The URL read from the file is kept exactly as stored.
    ASSERT_EQ(settings.ZelvantoURL(), base);
    // the host part and the post-fix run together
    try {
        settings.LoadAvailableConfigs();
        ADD_FAILURE() << "the run-together URL was accepted";
    } catch (const platform::Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("\"" + base + "zelvanto-executor/config\""));
    }
    // Set through SetZelvantoURL, the same value works, so the joined URL comes out right.
    settings.SetZelvantoURL(base);
    settings.LoadAvailableConfigs();
    EXPECT_FALSE(settings.AvailableProcesses().empty());
}

struct AuthorityCase {
    const char* Asked;
    bool Granted;
};

class HasAuthorityTest : public ConfigRequestTest,
                         public ::testing::WithParamInterface<AuthorityCase> {};

TEST_P(HasAuthorityTest, IgnoresCase) {
    ServeConfig(
        ConfigWith("<authorities><authority>ADD-USER</authority>"
                   "<authority>Job-List-Owner</authority></authorities>"));
    Settings->LoadAvailableConfigs();
    // Matching ignores letter case but nothing else: a trailing space, a prefix, an unlisted name
    // or an empty name is refused.
    EXPECT_EQ(Settings->HasAuthority(GetParam().Asked), GetParam().Granted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HasAuthorityTest,
    ::testing::Values(AuthorityCase{"ADD-USER", true}, AuthorityCase{"add-user", true},
                      AuthorityCase{"JOB-LIST-OWNER", true}, AuthorityCase{"ADD-USER ", false},
                      AuthorityCase{"ADD", false}, AuthorityCase{"DELETE-USER", false},
                      AuthorityCase{"", false}));

TEST(HasAuthorityWithoutConfigTest, IsFalseBeforeAnyLoad) {
    TSettings settings;
    // With no load there are no authorities, so the check is false.
    EXPECT_FALSE(settings.HasAuthority("ADD-USER"));
}

}  // namespace
}  // namespace zelvanto
