// The reference service itself: credentials, scenarios, its document, a clean stop, the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "Authenticator.h"
#include "ConfigDocument.h"
#include "JobEndpoints.h"
#include "ReferenceService.h"
#include "platform/http/HttpClient.h"
#include "support/ZipReading.h"

extern char** environ;

namespace refservice {
namespace {

using ::testing::HasSubstr;
using zelvanto::platform::http::HttpClient;

struct AuthorizationCase {
    const char* Header;
    bool Accepted;
};

class AuthenticatorTest : public ::testing::TestWithParam<AuthorizationCase> {};

TEST_P(AuthenticatorTest, AcceptsOnlyKnownCredentials) {
    const Scenario scenario = Scenario::Default();
    EXPECT_EQ(Authenticator(scenario).Accepts(GetParam().Header), GetParam().Accepted);
}

INSTANTIATE_TEST_SUITE_P(Headers, AuthenticatorTest,
                         ::testing::Values(AuthorizationCase{"Basic dXNlcjpzZWNyZXQ=", true},
                                           AuthorizationCase{"Basic dXNlcjpzZWNyZXQ", true},
                                           AuthorizationCase{"Basic dXNlcjp3cm9uZw==", false},
                                           AuthorizationCase{"Basic dXNlcg==", false},
                                           AuthorizationCase{"Basic !!!", false},
                                           AuthorizationCase{"Bearer token-1", true},
                                           AuthorizationCase{"Bearer token-2", false},
                                           AuthorizationCase{"", false},
                                           AuthorizationCase{"Digest x", false}));

TEST(ConfigDocumentTest, EscapesMarkupInTexts) {
    Scenario scenario;
    scenario.Owner = "A & B <C>";
    const std::string xml = ConfigDocument(scenario).Render();
    EXPECT_THAT(xml, HasSubstr("<owner>A &amp; B &lt;C&gt;</owner>"));
}

TEST(ConfigDocumentTest, OwnerElementOnlyWhenThereIsOne) {
    Scenario scenario;
    EXPECT_THAT(ConfigDocument(scenario).Render(), ::testing::Not(HasSubstr("<owner>")));
}

TEST(ScenarioTest, EveryNamedScenarioExistsAndUnknownNamesAreRefused) {
    for (const char* name :
         {"default", "slow", "refuse-401", "refuse-500", "malformed", "drop", "hang", "non-ascii",
          "messages", "failed", "no-status", "report-503", "report-bomb"})
        EXPECT_NO_THROW(Scenario::Named(name)) << name;
    EXPECT_THROW(Scenario::Named("nonsense"), std::invalid_argument);
}

TEST(ScenarioTest, EndpointFaultOverridesTheGeneralOne) {
    Scenario scenario;
    scenario.Faults["*"].Status = 500;
    scenario.Faults["config"].Status = 403;
    EXPECT_EQ(scenario.FaultFor("config").Status, 403);
    EXPECT_EQ(scenario.FaultFor("upload").Status, 500);
}

struct UploadPartsCase {
    const char* Name;
    std::vector<const char*> Parts;
    bool Accepted;
};

LoggedPart PartNamed(const std::string& name) {
    static const std::map<std::string, std::string> types = {{"umlfile", "application/zip"},
                                                             {"modeldocsfile", "application/zip"},
                                                             {"hisfile", "application/x-msexcel"},
                                                             {"propfile", "text/plain"}};
    LoggedPart part;
    part.Name = name;
    if (types.count(name)) {
        part.FileName = name + ".bin";
        part.ContentType = types.at(name);
    }
    return part;
}

TEST(JobEndpointsTest, UploadPartsMustComeOnceEachInTheAddInsOrder) {
    const UploadPartsCase cases[] = {
        {"all six",
         {"procname", "properties", "umlfile", "modeldocsfile", "hisfile", "propfile"},
         true},
        {"optional files left out", {"procname", "properties", "umlfile", "propfile"}, true},
        {"history file before model documentation",
         {"procname", "properties", "umlfile", "hisfile", "modeldocsfile", "propfile"},
         false},
        {"properties file before the model",
         {"procname", "properties", "propfile", "umlfile"},
         false},
        {"model twice", {"procname", "properties", "umlfile", "umlfile"}, false},
        {"no model", {"procname", "properties", "propfile"}, false},
    };
    for (const auto& c : cases) {
        std::vector<LoggedPart> parts;
        for (const char* name : c.Parts) parts.push_back(PartNamed(name));
        std::string problem;
        EXPECT_EQ(JobEndpoints::CheckParts(parts, problem), c.Accepted) << c.Name;
        EXPECT_EQ(problem.empty(), c.Accepted) << c.Name << ": " << problem;
    }
}

TEST(ReferenceServiceTest, StopEndsARequestThatIsHeld) {
    Scenario scenario = Scenario::Default();
    scenario.Faults["config"].NeverAnswer = true;
    ReferenceService service(scenario);
    service.Start();
    auto pending = std::async(std::launch::async, [&] {
        HttpClient client;
        client.SetCredentials("user", "secret");
        client.SetResponseTimeout(0);  // wait as long as it takes
        return client.Get(service.ServiceUrl() + "config").StatusCode;
    });
    while (service.Log().Count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    service.Stop();
    EXPECT_EQ(pending.get(), 503);
}

TEST(ReferenceServiceTest, RestartsAfterStop) {
    ReferenceService service;
    service.Start();
    service.Stop();
    service.Start();
    HttpClient client;
    client.SetCredentials("user", "secret");
    EXPECT_EQ(client.Get(service.ServiceUrl() + "config").StatusCode, 200);
}

TEST(ReferenceServiceTest, RequestsWithoutCredentialAreRefusedAndLogged) {
    ReferenceService service;
    service.Start();
    HttpClient client;
    const auto response = client.Get(service.ServiceUrl() + "config?x=1");
    EXPECT_EQ(response.StatusCode, 401);
    EXPECT_THAT(response.Header("WWW-Authenticate"), HasSubstr("Basic"));
    const auto requests = service.Log().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Path, "/zelvanto-executor/config");
    EXPECT_EQ(requests[0].Query, "x=1");
}

TEST(ReferenceServiceTest, MalformedScenarioSendsABodyThatIsNotXml) {
    ReferenceService service(Scenario::Named("malformed"));
    service.Start();
    HttpClient client;
    client.SetCredentials("user", "secret");
    const auto response = client.Get(service.ServiceUrl() + "config");
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_THAT(response.Body, ::testing::Not(HasSubstr("</config>")));
}

// ---- the job list and its archives -------------------------------------------------------

ListedJob MakeJob(std::string id, std::string user, std::string owner, int ageDays,
                  std::string release = "R1") {
    ListedJob job;
    job.SubPath = "Sub/" + id;
    job.RunDate = "2024-01-01";
    job.JobId = std::move(id);
    job.User = std::move(user);
    job.Owner = std::move(owner);
    job.ReleaseName = std::move(release);
    job.AgeDays = ageDays;
    return job;
}

class JobListServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Scenario scenario = Scenario::Default();
        scenario.Owner = "Tessivar";
        scenario.Accounts["other"] = "pw";
        scenario.JobList = {MakeJob("own-new", "user", "Tessivar", 5),
                            MakeJob("own-old", "user", "Tessivar", 400),
                            MakeJob("colleague", "other", "Tessivar", 10, "R 2 & more"),
                            MakeJob("stranger", "someone", "Elsewhere", 10)};
        Service.SetScenario(scenario);
        Service.Start();
        Client.SetCredentials("user", "secret");
    }
    void Authorities(std::vector<std::string> authorities) {
        Service.ChangeScenario(
            [&](Scenario& s) { s.UserAuthorities["user"] = std::move(authorities); });
    }
    std::vector<std::string> Listed(const std::string& days) {
        const auto response = Client.Get(Service.ServiceUrl() + "job-list?days=" + days);
        EXPECT_EQ(response.StatusCode, 200);
        std::vector<std::string> ids;
        for (auto at = response.Body.find("<job-id>"); at != std::string::npos;
             at = response.Body.find("<job-id>", at + 1)) {
            const auto start = at + 8;
            ids.push_back(response.Body.substr(start, response.Body.find('<', start) - start));
        }
        return ids;
    }

    ReferenceService Service;
    HttpClient Client;
};

TEST_F(JobListServiceTest, AUserIsListedWhatTheAuthoritiesShowOverThePeriod) {
    using V = std::vector<std::string>;
    Authorities({});
    EXPECT_EQ(Listed("30"), V({"own-new"}));
    EXPECT_EQ(Listed("1000"), V({"own-new", "own-old"}));
    Authorities({"JOB-LIST-OWNER"});
    EXPECT_EQ(Listed("30"), V({"own-new", "colleague"}));
    Authorities({"job-list-owner", "JOB-LIST-ALL"});
    EXPECT_EQ(Listed("30"), V({"own-new", "colleague", "stranger"}));
    // Another account keeps the scenario's own authorities.
    Client.SetCredentials("other", "pw");
    EXPECT_EQ(Listed("30"), V({"own-new", "colleague"}));
}

TEST_F(JobListServiceTest, APeriodThatIsNoWholeNumberIsRefused) {
    for (const char* days : {"", "abc", "-1", "3x"})
        EXPECT_EQ(Client.Get(Service.ServiceUrl() + "job-list?days=" + days).StatusCode, 400)
            << days;
}

TEST_F(JobListServiceTest, ArchivesOfListedJobsAndReleasesAreZipsAndOthersAreNotFound) {
    const auto job = Client.Get(Service.ServiceUrl() + "job-zip?jobId=colleague");
    ASSERT_EQ(job.StatusCode, 200);
    const auto file = std::filesystem::path(::testing::TempDir()) / "job.zip";
    {
        std::ofstream out(file, std::ios::binary);
        out << job.Body;
    }
    const auto entries = zelvanto::testing::ReadZipEntries(file);
    EXPECT_EQ(entries.at("job.txt"), "Job colleague\n");

    const auto release = Client.Get(Service.ServiceUrl() + "release-zip?releaseName=R+2+%26+more");
    EXPECT_EQ(release.StatusCode, 200);
    EXPECT_EQ(Client.Get(Service.ServiceUrl() + "job-zip?jobId=missing").StatusCode, 404);
    EXPECT_EQ(Client.Get(Service.ServiceUrl() + "release-zip?releaseName=R+9").StatusCode, 404);
}

std::string ProgramPath() {
    return std::string(ZELVANTO_BINARY_DIR) + "/tools/reference-service/reference-service";
}

TEST(ReferenceServiceProgramTest, ServesUntilTerminated) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string program = ProgramPath();
    std::vector<char*> argv{
        const_cast<char*>(program.c_str()), const_cast<char*>("--port"),    const_cast<char*>("0"),
        const_cast<char*>("--scenario"),    const_cast<char*>("non-ascii"), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    FILE* output = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    const bool announced = fgets(line, sizeof line, output) != nullptr;
    std::string url = line;
    if (announced && url.starts_with("listening on ")) {
        url = url.substr(std::string("listening on ").size());
        url.pop_back();  // the newline
        HttpClient client;
        client.SetCredentials("user", "secret");
        const auto response = client.Get(url + "zelvanto-executor/config");
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_THAT(response.Body, HasSubstr("Versie één"));
    } else {
        ADD_FAILURE() << "the program did not announce its address: " << url;
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(output);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ReferenceServiceProgramTest, UnknownScenarioIsAnError) {
    const std::string command = ProgramPath() + " --port 0 --scenario nonsense 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace refservice
