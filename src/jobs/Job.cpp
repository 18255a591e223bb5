#include "jobs/Job.h"

#include <thread>

#include "base/FailedRequest.h"
#include "base/Logger.h"
#include "jobs/JobArchive.h"
#include "jobs/JobFiles.h"
#include "jobs/JobReport.h"
#include "platform/RandomName.h"
#include "platform/Text.h"
#include "platform/ea/Calls.h"
#include "platform/http/FileDownload.h"
#include "platform/sync/Sync.h"
#include "service/ServiceAddress.h"

namespace zelvanto {

namespace ea = platform::ea;
namespace http = platform::http;
namespace xml = platform::xml;
using namespace std::chrono_literals;

std::atomic<std::int32_t> TJob::ClassJobNumber{0};

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return platform::LowerCase(text).starts_with(platform::LowerCase(prefix));
}

// Joins two path texts with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsUsableFile(const std::string& path) {
    return !path.empty() && std::filesystem::is_regular_file(path);
}

// The result archive's file name as the service names it: refused when it could leave the
// results folder or is no file name at all.
bool IsSafeArchiveName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '\\' || c == '/') return false;
    return true;
}

}  // namespace

TJob::TJob(platform::com::ComPtr<ea::IDualRepository> Repository,
           platform::com::ComPtr<ea::IDualPackage> Package, std::unique_ptr<TJobSettings> Settings)
    : FRepository(std::move(Repository)),
      FSourcePackage(std::move(Package)),
      FSettings(std::move(Settings)),
      FStatus("Created") {
    if (FSourcePackage) FPackageName = ea::Name(FSourcePackage.Get());
    FJobNumber = ++ClassJobNumber;
}

TJob::~TJob() {
    if (FOwnedWorker && FOwnedWorker->IsBusy()) FOwnedWorker->CancelAsync();
    // the worker's destructor waits for its thread and drops progress still queued for it
    FOwnedWorker.reset();
    // the properties file this job made; a job published again from it has its own by now
    std::error_code ignored;
    if (!FPropertiesFile.empty()) std::filesystem::remove(FPropertiesFile, ignored);
}

std::unique_ptr<TJobSettings> TJob::CopySettings() const {
    std::lock_guard guard(FSettingsLock);
    return std::make_unique<TJobSettings>(static_cast<const TSettings&>(*FSettings));
}

void TJob::SetClock(TClock Clock) {
    FClock = std::move(Clock);
}

void TJob::SetBackgroundWorker(std::unique_ptr<TBackgroundWorker> BackgroundWorker) {
    FOwnedWorker = std::move(BackgroundWorker);
}

// ---- state ------------------------------------------------------------------------------

void TJob::SetField(std::string& field, std::string value) {
    std::lock_guard guard(FLock);
    field = std::move(value);
}

std::string TJob::GetField(const std::string& field) const {
    std::lock_guard guard(FLock);
    return field;
}

std::string TJob::Status() const {
    return GetField(FStatus);
}
std::string TJob::JobID() const {
    return GetField(FJobID);
}
std::string TJob::Message() const {
    return GetField(FMessage);
}
void TJob::SetMessage(const std::string& value) {
    std::lock_guard guard(FLock);
    FMessageChanged = value != FMessage;
    FMessage = value;
}
std::string TJob::DownloadPath() const {
    return GetField(FDownloadPath);
}
std::string TJob::ZipUrl() const {
    return GetField(FZipUrl);
}
std::string TJob::DocUrl() const {
    return GetField(FDocUrl);
}
TJob::TimePoint TJob::StartDateTime() const {
    std::lock_guard guard(FLock);
    return FStartDateTime;
}
TMessageList TJob::Warnings() const {
    std::lock_guard guard(FLock);
    return FWarnings;
}
TMessageList TJob::Errors() const {
    std::lock_guard guard(FLock);
    return FErrors;
}
std::string TJob::ReportUrl() const {
    return ServiceAddress(*FSettings, "report", {{"job", JobID(), TQueryEncoding::AsIs}});
}
std::string TJob::StartUrl() const {
    return ServiceAddress(*FSettings, "execute", {{"job", JobID(), TQueryEncoding::AsIs}});
}

std::int64_t TJob::WholeSecondsSince(TimePoint start) const {
    return std::chrono::duration_cast<std::chrono::seconds>(FClock() - start).count();
}

bool TJob::CancellationPending() const {
    TBackgroundWorker* worker = FBackgroundWorker;
    return worker != nullptr && worker->IsBusy() && worker->CancellationPending();
}

bool TJob::SleepUnlessCancelled(std::chrono::milliseconds duration) const {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (CancellationPending()) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(20ms, until - std::chrono::steady_clock::now()));
    }
    return !CancellationPending();
}

// ---- the run ------------------------------------------------------------------------------

void TJob::StartJob(TBackgroundWorker* BackgroundWorker) {
    {
        std::lock_guard guard(FLock);
        FStartDateTime = FClock();
    }
    FBackgroundWorker = BackgroundWorker;
    try {
        Run();
    } catch (const std::exception& failure) {
        SetStatus("Error");
        Log().Error(std::string("Error in StartJob: ") + failure.what(), failure);
    } catch (...) {
        SetStatus("Error");
        Log().Error("Error in StartJob: unknown failure");
    }
    FPathsInUse.clear();
}

void TJob::Run() {
    if (!FSourcePackage) {
        SetStatus("Error");
        Log().Error("No «project» package found");
        return;
    }
    const std::string propertiesFile = CreateSpecificPropertiesFile();
    {
        // a retry may be copying these settings on the user-interface thread
        std::lock_guard guard(FSettingsLock);
        FSettings->SetDefaultPropertiesFilePath(propertiesFile);
    }
    if (CancellationPending()) return SetStatus("Cancelled");

    const std::string modelFile = GetZippedModelContent();
    const std::string modelDocsFile = CancellationPending() ? std::string() : GetZippedModelDocs();
    if (CancellationPending() || !std::filesystem::exists(modelFile)) return SetStatus("Cancelled");

    SetStatus("Uploading Model");
    const std::string uploadUrl = ServiceAddress(*FSettings, "upload");
    const TUploadResult upload = Upload(
        uploadUrl, FSettings->DefaultProcessName(), FSettings->DefaultProperties(), modelFile,
        FSettings->DefaultHistoryFilePath(), FSettings->DefaultPropertiesFilePath(), modelDocsFile);
    SetField(FJobID, upload.JobID);
    if (upload.JobID.empty()) {
        // without a job id there is nothing to poll: report the failure instead of a success
        if (!upload.Failure.empty()) Log().Error(upload.Failure);
        return SetStatus("Error");
    }
    SetStatus("Upload Finished");
    GetJobReport();
}

void TJob::SetStatus(const std::string& JobStatus) {
    std::int32_t number = -1;
    if (!platform::TryStrToInt(JobStatus, number)) number = -1;
    if (number == 1) return SetStatus("Queued");
    if (number == 2) return SetStatus("In Progress");
    if (number == 3) return SetStatus("Compiled");
    if (number != -1) return SetStatus("Error");
    {
        std::lock_guard guard(FLock);
        if (JobStatus != FStatus || FMessageChanged) FTries = 0;
        FStatus = JobStatus;
    }
    TBackgroundWorker* worker = FBackgroundWorker;
    if (worker != nullptr && worker->IsBusy()) worker->ReportProgress(0, this);
}

void TJob::GetJobReport() {
    while (true) {
        const std::string reportUrl = ReportUrl();
        const TReportAnswer answer = GetReport(reportUrl, std::nullopt);
        if (!answer.Document) {
            if (CancellationPending()) return SetStatus("Cancelled");
            SetStatus("Error");
            const std::string failure = FailedRequestText("Cannot get report from ", reportUrl);
            Log().Error(answer.StatusCode == 0 ? failure
                                               : WithHttpStatus(failure, answer.StatusCode));
            return;
        }
        const xml::TXmlDocument& report = *answer.Document;
        const xml::TXmlNode status = report.SelectSingleNode("//status");
        // A report without a status says nothing new: it counts as one more report of the
        // current status, and the job waits for the next one until its time-out.
        SetStatus(status ? status.Text() : Status());

        const std::string current = Status();
        if (!status || current == "Queued" || current == "In Progress") {
            if (status && current == "Queued" && !JobID().empty() && !FStartRequested)
                RequestStart();
            if (status && current == "In Progress" && report.SelectSingleNode("//track")) {
                SetMessages(report);
                SetStatus(Status());
            }
            if (WholeSecondsSince(StartDateTime()) >= FSettings->TimeOutInSeconds()) {
                FTimedOut = true;
                SetStatus(Status());
                if (!status)
                    Log().Warn(FailedRequestText("No status in the report from ", reportUrl) +
                               "; the job timed out waiting for one");
                return;
            }
            if (!SleepUnlessCancelled(std::chrono::milliseconds(
                    static_cast<std::int64_t>(FSettings->RetryInterval()) * 1000)))
                return SetStatus("Cancelled");
            ++FTries;
            continue;
        }
        if (current == "Compiled") {
            if (const xml::TXmlNode zip = report.SelectSingleNode("//zip")) {
                SetField(FZipUrl, FSettings->ZelvantoURL() + zip.Text());
                SetStatus("Getting Results");
                DownloadZip();
            }
            if (const xml::TXmlNode doc = report.SelectSingleNode("//doc"))
                SetField(FDocUrl, FSettings->ZelvantoURL() + doc.Text());
            SetMessages(report);
            SetStatus("Finished");
            return;
        }
        if (current == "Error") {
            SetMessages(report);
            LogServiceFailure(status.Text());
        }
        return;
    }
}

void TJob::RefreshStatus() {
    FSettings->SetTimeOutInSeconds(1);
    GetJobReport();
}

// ---- requests ------------------------------------------------------------------------------

// Each request takes a new client from the job's own settings.
std::unique_ptr<http::HttpClient> TJob::NewHttpClient() const {
    return FSettings->GetHttpClient();
}

TJob::TUploadResult TJob::Upload(const std::string& ActionUrl, const std::string& ProcessName,
                                 const std::string& ZelvantoProperties,
                                 const std::string& ModelFilePath,
                                 const std::string& HistoryFilePath,
                                 const std::string& PropertiesFilePath,
                                 const std::string& ModelDocsFilePath) {
    const std::string where = FailedRequestText("Error uploading ZIP file to ", ActionUrl);
    try {
        http::MultipartFormData form;
        form.AddField("procname", ProcessName);
        form.AddField("properties", ZelvantoProperties);
        if (IsUsableFile(ModelFilePath)) form.AddFile("umlfile", ModelFilePath, "application/zip");
        if (IsUsableFile(ModelDocsFilePath))
            form.AddFile("modeldocsfile", ModelDocsFilePath, "application/zip");
        if (IsUsableFile(HistoryFilePath))
            form.AddFile("hisfile", HistoryFilePath, "application/x-msexcel");
        if (IsUsableFile(PropertiesFilePath))
            form.AddFile("propfile", PropertiesFilePath, "text/plain");
        std::unique_ptr<http::HttpClient> client = NewHttpClient();
        client->SetExpect("100-continue");
        const http::HttpResponse answer = client->Post(ActionUrl, form);
        if (answer.StatusCode != 200) return {{}, WithHttpStatus(where, answer.StatusCode)};
        std::string jobId = ReadUploadJobId(answer.Body);
        if (jobId.empty()) return {{}, where + ": the answer holds no job id"};
        return {std::move(jobId), {}};
    } catch (const std::exception& failure) {
        // the one record of this failure; the exception's own entry carries its message
        Log().Error(where, failure);
        return {};
    }
}

void TJob::RequestStart() {
    std::unique_ptr<http::HttpClient> client = NewHttpClient();
    client->Get(StartUrl());
    FStartRequested = true;
}

TJob::TReportAnswer TJob::GetReport(const std::string& ReportURL,
                                    std::optional<TimePoint> StartTimeStamp) {
    const TimePoint start = StartTimeStamp.value_or(FClock());
    const std::string failure = FailedRequestText("Error getting report from ", ReportURL);
    bool malformedLogged = false;
    try {
        while (true) {
            http::HttpResponse answer = NewHttpClient()->Get(ReportURL);
            if (answer.StatusCode == 200) {
                xml::TXmlDocument document;
                if (document.Load(answer.Body)) return {std::move(document), answer.StatusCode};
                // An answer that does not parse is no report: asked for again like a refusal,
                // so a broken answer ends in "Error" instead of polling stopping unseen.
                if (!malformedLogged)
                    Log().Error(WithHttpStatus(failure, answer.StatusCode) +
                                ": the answer is not well-formed XML");
                malformedLogged = true;
            }
            if (WholeSecondsSince(start) >= FSettings->TimeOutInSeconds())
                return {std::nullopt, answer.StatusCode};
            if (!SleepUnlessCancelled(500ms)) return {std::nullopt, answer.StatusCode};
            // Each failed try counts, and the row is redrawn, so that it shows the job waiting.
            ++FTries;
            SetStatus(Status());
        }
    } catch (const std::exception&) {
        Log().Error(failure);
        return {};
    }
}

void TJob::DownloadZip() {
    const std::string resultsFolder = FSettings->ResultsPath();
    if (resultsFolder.empty()) {
        Log().Error("\"Results Folder\" is not configured yet!");
        return;
    }
    const std::string address = ZipUrl();
    const std::string where = FailedRequestText("Error downloading ZIP file from ", address);
    const std::string name = address.substr(address.rfind('/') + 1);
    if (!IsSafeArchiveName(name)) {
        Log().Error(where + " (the file name " + Quoted(name) + " is not allowed)");
        return;
    }
    const std::filesystem::path target = std::filesystem::path(resultsFolder) / name;
    try {
        std::filesystem::create_directories(resultsFolder);
        // The archive is written beside the target and takes its place only after a complete
        // answer, so an older archive of the same name survives a failed download; the model's
        // clean-up leaves the unfinished file alone while it is written.
        TJobPathLease lease;
        const int status = http::DownloadReplacing(*NewHttpClient(), address, target,
                                                   [&](const std::filesystem::path& partial) {
                                                       lease = TJobPathLease(partial);
                                                   })
                               .StatusCode;
        if (status != 200) {
            Log().Error(WithHttpStatus(where, status));
            return;
        }
        SetField(FDownloadPath, target.string());
    } catch (const std::exception& failure) {
        Log().Error(where + " " + failure.what(), failure);
    }
}

// ---- files ---------------------------------------------------------------------------------

std::string TJob::CreateSpecificPropertiesFile() {
    FPropertiesFile = WritePropertiesFile(FSettings->DefaultPropertiesFilePath(), FPackageName);
    return FPropertiesFile.string();
}

std::string TJob::GetZippedModelContent() {
    const std::filesystem::path jobFolder = JobTempFolder();
    const std::filesystem::path exportFolder = jobFolder / platform::RandomFileName();
    FPathsInUse.emplace_back(exportFolder);
    std::filesystem::create_directories(exportFolder);
    SetStatus("Exporting Model");
    const std::filesystem::path xmiFile = exportFolder / (SanitizeFileName(FPackageName) + ".xmi");
    ExportToXMI(xmiFile.string(), FSettings->IncludeDiagrams());
    SetStatus("Compressing File(s)");
    const std::filesystem::path archive =
        CompressDirectory(exportFolder, jobFolder, {}, [this] { return CancellationPending(); });
    FPathsInUse.emplace_back(archive);
    return archive.string();
}

std::string TJob::GetZippedModelDocs() {
    const std::string root = FSettings->ModelDocPath();
    if (root.empty()) return {};
    FModelDocParentPath = JoinPath(root, "modeldoc");
    FPackageDirName = SanitizeFileName(FPackageName);
    FModelPackagePath = JoinPath(FModelDocParentPath, FPackageDirName);
    if (!std::filesystem::is_directory(FModelPackagePath)) {
        Log().Warn("Model doc folder " + Quoted(FModelPackagePath) + " not found");
        return {};
    }
    SetStatus("Compressing File(s)");
    const std::filesystem::path archive = CompressDirectory(
        root, JobTempFolder(),
        [this](const std::filesystem::path& item) { return ConfirmModelDocDirEvent(item); });
    FPathsInUse.emplace_back(archive);
    return archive.string();
}

bool TJob::ConfirmModelDocDirEvent(const std::filesystem::path& Item) const {
    const std::string path = Item.string();
    return !(StartsWithIgnoringCase(path, FModelDocParentPath) &&
             !StartsWithIgnoringCase(path, FModelPackagePath));
}

void TJob::ExportToXMI(const std::string& FilePath, bool IncludeDiagrams) {
    ea::IDualRepository* repository = FRepository.Get();
    ea::IDualPackage* package = FSourcePackage.Get();
    platform::sync::Synchronize(this, [repository, package, FilePath, IncludeDiagrams] {
        ea::SetSuppressEADialogs(repository, true);
        try {
            platform::com::ComPtr<ea::IDualProject> project = ea::GetProjectInterface(repository);
            const std::string xmlGuid = ea::GUIDtoXML(project.Get(), ea::PackageGUID(package));
            ea::ExportPackageXMI(project.Get(), xmlGuid, ea::xmiEADefault, 2,
                                 IncludeDiagrams ? 3 : -1, 1, 0, FilePath);
        } catch (...) {
            ea::SetSuppressEADialogs(repository, false);
            throw;
        }
        ea::SetSuppressEADialogs(repository, false);
    });
}

// ---- messages ------------------------------------------------------------------------------

// Messages of every report taken are appended to those taken before; a faulty element adds
// nothing, since every record is made before any is kept.
void TJob::SetMessages(const xml::TXmlDocument& XmlReport) {
    TReportMessages messages = ReadReportMessages(XmlReport, FRepository);
    std::lock_guard guard(FLock);
    FMessage = std::move(messages.Message);
    FWarnings.insert(FWarnings.end(), messages.Warnings.begin(), messages.Warnings.end());
    FErrors.insert(FErrors.end(), messages.Errors.begin(), messages.Errors.end());
}

void TJob::LogServiceFailure(const std::string& ServiceStatus) const {
    std::string line = "Job " + Quoted(JobID()) + " failed on the service with status " +
                       Quoted(ServiceStatus) + " and message " + Quoted(Message());
    auto add = [&line](const TMessageList& messages) {
        for (const auto& message : messages) {
            line += "; " + message->ExceptionType();
            if (!message->Construct().empty()) line += " (" + message->Construct() + ")";
            line += ": " + message->Message();
        }
    };
    add(Errors());
    add(Warnings());
    Log().Error(line);
}

}  // namespace zelvanto
