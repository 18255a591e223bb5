/*
 * Runs the httplib server behind ReferenceService on a thread of its own, answering every GET,
 * POST and OPTIONS request from a copy of the current scenario. Each request is logged first. It
 * is then either opened for CORS or checked for Basic authentication, mapped to an endpoint name
 * and dispatched to the document and endpoint classes. The answer goes out through the Responder
 * with the scenario's fault for that endpoint. The Responder shares two stop signals: one ends
 * held requests on Stop, the other releases them on demand.
 */
#include "ReferenceService.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "AccountEndpoints.h"
#include "Authenticator.h"
#include "BrowserPages.h"
#include "ConfigDocument.h"
#include "JobEndpoints.h"
#include "JobListEndpoints.h"
#include "MetadataDocument.h"
#include "Responder.h"
#include "StopSignal.h"

namespace refservice {

namespace {

LoggedRequest Describe(const httplib::Request& request) {
    LoggedRequest logged;
    logged.Method = request.method;
    logged.Path = request.path;
    // Query is the text after the first "?" of the target, as sent; a target without "?" leaves it
    // empty.
    if (const auto mark = request.target.find('?'); mark != std::string::npos)
        logged.Query = request.target.substr(mark + 1);
    // Copies every header, repeated ones included, into the log's multimap.
    logged.Headers.insert(request.headers.begin(), request.headers.end());
    logged.BodySize = request.body.size();
    return logged;
}

// Reads a multipart body part by part, keeping each part's size and hash only.
std::vector<LoggedPart> ReadParts(const httplib::ContentReader& reader, std::size_t& total) {
    // The header callback opens a new entry for each part and the data callback adds to the latest
    // one, so data always belongs to the part whose header came last.
    std::vector<LoggedPart> parts;
    reader(
        [&](const httplib::MultipartFormData& header) {
            // Size 0 and the hash of empty input: continuing that hash over each chunk gives the
            // same value ContentHash would give for the whole part.
            parts.push_back(LoggedPart{
                header.name, header.filename, header.content_type, 0, ContentHash(""), {}});
            return true;
        },
        [&](const char* data, std::size_t length) {
            LoggedPart& part = parts.back();
            // continue the FNV-1a hash over the new bytes
            for (std::size_t i = 0; i < length; ++i) {
                part.Hash ^= static_cast<unsigned char>(data[i]);
                part.Hash *= 1099511628211ull;
            }
            part.Size += length;
            total += length;
            // Only fields keep their text; a file part's bytes are hashed and counted, then
            // dropped.
            if (part.FileName.empty()) part.Value.append(data, length);
            return true;
        });
    return parts;
}

}  // namespace

class ReferenceService::Impl {
  public:
    // FResponder is given FStop and FRelease, which are declared above it and so are already
    // constructed.
    explicit Impl(Scenario scenario)
        : FScenario(std::move(scenario)), FResponder(FStop, FRelease) {}

    int Start(const std::string& host, int port) {
        // One server per instance: a second Start before Stop throws.
        if (FThread.joinable())
            throw std::runtime_error("the reference service is already running");
        // Both signals are cleared, so a stop or release from the last run does not carry over;
        // this is why a release lasts only until the next Start.
        FStop.Reset();
        FRelease.Reset();
        // UseTls takes effect here, so it has to be called before Start.
        if (FCertificate.empty())
            FServer = std::make_unique<httplib::Server>();
        else
            FServer = std::make_unique<httplib::SSLServer>(FCertificate.c_str(), FKey.c_str());
        if (!FServer->is_valid()) throw std::runtime_error("the server cannot start (TLS files?)");
        FServer->set_keep_alive_timeout(1);
        Route();
        FHost = host;
        // Port 0 lets the system pick a free port and reports it; a fixed port is echoed back when
        // bound, else -1 makes the next line throw.
        FPort = port == 0 ? FServer->bind_to_any_port(host)
                          : (FServer->bind_to_port(host, port) ? port : -1);
        if (FPort < 0) throw std::runtime_error("cannot bind " + host + ":" + std::to_string(port));
        FThread = std::thread([this] { FServer->listen_after_bind(); });
        // stop() is ignored until the server runs, so a quick Stop must wait for that
        while (!FServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FPort;
    }

    void Stop() {
        if (!FThread.joinable()) return;
        // The stop signal is raised before the server stops, so requests a fault holds end, and
        // join waits for the thread before the server object is freed.
        FStop.Stop();
        FServer->stop();
        FThread.join();
        FServer.reset();
    }

    void ReleaseHeldRequests() { FRelease.Stop(); }

    void UseTls(const std::string& certificate, const std::string& key) {
        FCertificate = certificate;
        FKey = key;
    }
    int Port() const { return FPort; }
    std::string BaseUrl() const {
        const std::string host = FHost.find(':') == std::string::npos ? FHost : "[" + FHost + "]";
        return std::string(FCertificate.empty() ? "http://" : "https://") + host + ":" +
               std::to_string(FPort) + "/";
    }

    void SetScenario(Scenario scenario) {
        std::lock_guard guard(FScenarioLock);
        FScenario = std::move(scenario);
    }
    Scenario CurrentScenario() const {
        std::lock_guard guard(FScenarioLock);
        // Returns a copy, so a request keeps one consistent scenario even if it is replaced
        // meanwhile.
        return FScenario;
    }
    void ChangeScenario(const std::function<void(Scenario&)>& change) {
        std::lock_guard guard(FScenarioLock);
        // The change runs under the lock, so no request sees the scenario half changed; it must
        // not call CurrentScenario or SetScenario, which take the same non-recursive mutex.
        change(FScenario);
    }
    RequestLog& Log() { return FLog; }

  private:
    void Route() {
        // Every GET goes to Serve with no parts, and its logged body size comes from Describe.
        FServer->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Serve(request, response, {});
        });
        FServer->Options(
            ".*", [this](const httplib::Request& request, httplib::Response& response) {
                // Preflight requests are logged like the others but never authenticated.
                const Scenario scenario = CurrentScenario();
                FLog.Add(Describe(request));
                // When the service is not open to everyone, a preflight gets a plain 404 with no
                // fault applied.
                if (!scenario.OpenToEveryone)
                    return FResponder.Send(Responder::Refusal(404), Fault{}, response);
                OpenTo(request, response);
                response.set_header("Access-Control-Allow-Methods", "GET, POST");
                // Echoes the headers the browser asked for, so any requested header is allowed.
                response.set_header("Access-Control-Allow-Headers",
                                    request.get_header_value("Access-Control-Request-Headers"));
                response.status = 204;
            });
        FServer->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
            // POST bodies are read through the content reader: multipart ones part by part, others
            // only counted, so nothing but field values is kept.
            std::size_t total = 0;
            std::vector<LoggedPart> parts;
            if (request.is_multipart_form_data()) {
                parts = ReadParts(reader, total);
            } else {
                reader([&](const char*, std::size_t length) {
                    total += length;
                    return true;
                });
            }
            Serve(request, response, std::move(parts), total);
        });
    }

    void Serve(const httplib::Request& request, httplib::Response& response,
               std::vector<LoggedPart> parts, std::size_t bodySize = 0) {
        const Scenario scenario = CurrentScenario();
        LoggedRequest logged = Describe(request);
        // Takes the larger of the stored body's size and the bytes counted while reading, so a
        // streamed POST still logs its real size.
        logged.BodySize = std::max(logged.BodySize, bodySize);
        logged.Parts = parts;
        // Logging comes before any check, so refused requests appear in the log too.
        FLog.Add(std::move(logged));

        const std::string endpoint = EndpointOf(request.path, scenario);
        // The fault is looked up once and serves both a refusal and the normal answer.
        const Fault fault = scenario.FaultFor(endpoint);
        // An open service skips authentication entirely and only adds the CORS origin header.
        if (scenario.OpenToEveryone) {
            OpenTo(request, response);
        } else if (!Authenticator(scenario).Accepts(request.get_header_value("Authorization")) ||
                   (request.method == "GET" && FPages.Challenges(endpoint))) {
            // Reached when the credentials are refused, or on a GET to an endpoint the pages
            // challenge even with accepted credentials.
            response.set_header("WWW-Authenticate", "Basic realm=\"Zelvanto\"");
            return FResponder.Send(Responder::Refusal(401), RefusalFault(endpoint, fault),
                                   response);
        }
        FResponder.Send(Dispatch(request, endpoint, parts, scenario), fault, response);
    }

    // A refusal comes at once, but a challenge page's as late as its fault says.
    static Fault RefusalFault(const std::string& endpoint, const Fault& fault) {
        Fault late;
        if (BrowserPages::IsChallengePage(endpoint)) {
            late.DelayMs = fault.DelayMs;
            late.HoldUntilReleased = fault.HoldUntilReleased;
        }
        return late;
    }

    // Lets the requesting page's origin read the answer.
    static void OpenTo(const httplib::Request& request, httplib::Response& response) {
        const std::string origin = request.get_header_value("Origin");
        response.set_header("Access-Control-Allow-Origin", origin.empty() ? "*" : origin);
    }

    // The endpoint's name: the path after "/" + post-fix, else the path below the root.
    static std::string EndpointOf(const std::string& path, const Scenario& scenario) {
        // Example with post-fix "api/": "/api/config" gives "config", and "/x.html" gives
        // "x.html". With an empty post-fix the prefix is "/", and every rooted path just loses it.
        const std::string prefix = "/" + scenario.PathPostFix;
        if (path.starts_with(prefix)) return path.substr(prefix.size());
        return path.empty() ? path : path.substr(1);
    }

    Answer Dispatch(const httplib::Request& request, const std::string& endpoint,
                    const std::vector<LoggedPart>& parts, const Scenario& scenario) {
        // The user is taken from the Authorization header whether or not the request went through
        // authentication above.
        const std::string user = Authenticator::UserOf(request.get_header_value("Authorization"));
        // Fixed endpoints are matched with their method first, so no redirect, page or file can
        // stand in for them.
        if (request.method == "GET" && endpoint == "config")
            return ConfigDocument(scenario, user).AsAnswer();
        if (request.method == "POST" && endpoint == "upload")
            return FJobs.Upload(parts, scenario.Jobs);
        if (request.method == "GET" && endpoint == "owners")
            return AccountEndpoints::Owners(scenario);
        if (request.method == "GET" && endpoint == "metagegevens")
            return MetadataDocument(scenario, request.get_param_value("version"),
                                    request.get_param_value("mimVersion"))
                .AsAnswer();
        // A POST that is neither upload nor an account request falls through to 404.
        if (request.method == "POST" && AccountEndpoints::IsAccountRequest(endpoint))
            return AccountEndpoints::Post(endpoint, QueryOf(request), scenario);
        // Unlike endpoint, file keeps the post-fix: "/api/x.html" gives file "api/x.html" but
        // endpoint "x.html", so Redirects, Pages and Files are keyed by the full path below the
        // root.
        const std::string file = request.path.empty() ? request.path : request.path.substr(1);
        if (request.method == "GET") {
            if (endpoint == "execute") return FJobs.Execute(request.get_param_value("job"));
            if (endpoint == "job-list")
                return JobListEndpoints::List(scenario, user, request.get_param_value("days"));
            if (endpoint == "job-zip")
                return JobListEndpoints::JobArchive(scenario, request.get_param_value("jobId"));
            if (endpoint == "release-zip")
                return JobListEndpoints::ReleaseArchive(scenario,
                                                        request.get_param_value("releaseName"));
            if (endpoint == "report")
                return FJobs.Report(request.get_param_value("job"), scenario.Jobs);
            // Redirects win over pages, pages over files, and files over the results/ and reports/
            // prefixes; BrowserPages is tried last.
            if (const auto found = scenario.Redirects.find(file); found != scenario.Redirects.end())
                return Answer{302, {}, "text/plain", found->second};
            if (const auto found = scenario.Pages.find(file); found != scenario.Pages.end())
                return PageAnswer(file, found->second, scenario);
            if (const auto found = scenario.Files.find(file); found != scenario.Files.end())
                return Answer{200, found->second, "application/zip"};
            if (file.starts_with("results/")) return FJobs.Result(file, scenario.Jobs);
            if (file.starts_with("reports/")) return FJobs.ReportPage(file);
            if (auto page = FPages.Get(endpoint, request.params, scenario)) return *page;
        }
        return Responder::Refusal(404);
    }

    // A scenario's page with its type and its further headers.
    static Answer PageAnswer(const std::string& file, const std::string& content,
                             const Scenario& scenario) {
        Answer answer{200, content, BrowserPages::ContentTypeOf(file)};
        // Further headers are set only for pages listed in PageHeaders; other pages carry just the
        // type ContentTypeOf gives for the file.
        if (const auto found = scenario.PageHeaders.find(file); found != scenario.PageHeaders.end())
            answer.Headers = found->second;
        return answer;
    }

    static AccountQuery QueryOf(const httplib::Request& request) {
        // A parameter missing from the request comes back from httplib as empty text.
        return AccountQuery{
            request.get_param_value("userId"),        request.get_param_value("owner"),
            request.get_param_value("userName"),      request.get_param_value("email"),
            request.get_param_value("authorization"), request.get_param_value("newPassword")};
    }

    mutable std::mutex FScenarioLock;
    Scenario FScenario;
    RequestLog FLog;
    StopSignal FStop;
    StopSignal FRelease;
    Responder FResponder;
    JobEndpoints FJobs;
    BrowserPages FPages;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    std::string FHost;
    int FPort = -1;
    std::string FCertificate;
    std::string FKey;
};

ReferenceService::ReferenceService(Scenario scenario)
    : FImpl(std::make_unique<Impl>(std::move(scenario))) {}
ReferenceService::~ReferenceService() {
    // Stopping here means a running server thread is always joined before Impl is destroyed.
    FImpl->Stop();
}
int ReferenceService::Start(const std::string& host, int port) {
    return FImpl->Start(host, port);
}
void ReferenceService::Stop() {
    FImpl->Stop();
}
void ReferenceService::ReleaseHeldRequests() {
    FImpl->ReleaseHeldRequests();
}
void ReferenceService::UseTls(const std::string& certificateFile, const std::string& keyFile) {
    FImpl->UseTls(certificateFile, keyFile);
}
int ReferenceService::Port() const {
    return FImpl->Port();
}
std::string ReferenceService::BaseUrl() const {
    return FImpl->BaseUrl();
}
std::string ReferenceService::ServiceUrl() const {
    // Reads the post-fix from a fresh scenario copy, so the result follows SetScenario and
    // ChangeScenario.
    return FImpl->BaseUrl() + FImpl->CurrentScenario().PathPostFix;
}
void ReferenceService::SetScenario(Scenario scenario) {
    FImpl->SetScenario(std::move(scenario));
}
void ReferenceService::ChangeScenario(const std::function<void(Scenario&)>& change) {
    FImpl->ChangeScenario(change);
}
Scenario ReferenceService::CurrentScenario() const {
    return FImpl->CurrentScenario();
}
RequestLog& ReferenceService::Log() {
    return FImpl->Log();
}

}  // namespace refservice
