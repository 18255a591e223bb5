// One publication of one EA package: its properties file, export and archives, the upload,
// the polling of the service's report and the download of the result archive. The run
// happens on the job's worker thread; the user-interface thread reads the job's state.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jobs/BackgroundWorker.h"
#include "jobs/EAZelvantoException.h"
#include "jobs/JobPathRegistry.h"
#include "jobs/JobReport.h"
#include "jobs/JobSettings.h"
#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"
#include "platform/http/HttpClient.h"
#include "platform/xml/XmlDocument.h"

namespace zelvanto {

class TJob {
  public:
    using TimePoint = std::chrono::system_clock::time_point;
    using TClock = std::function<TimePoint()>;

    // On the user-interface thread. The job owns `Settings`. The package's name is read here,
    // once, so the worker thread never calls into EA except through the export hand-over.
    TJob(platform::com::ComPtr<platform::ea::IDualRepository> Repository,
         platform::com::ComPtr<platform::ea::IDualPackage> Package,
         std::unique_ptr<TJobSettings> Settings);
    // A busy worker is asked to cancel and waited for (its hand-overs keep being served).
    virtual ~TJob();
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    // The clock that the start time and the time-outs are read from (the system's unless a
    // test sets another); set before the job starts.
    void SetClock(TClock Clock);
    // Gives the job the worker that will run it; the job owns it from then on.
    void SetBackgroundWorker(std::unique_ptr<TBackgroundWorker> BackgroundWorker);
    // The whole run, on the worker's thread. Never raises.
    void StartJob(TBackgroundWorker* BackgroundWorker);
    // One more poll (user-interface thread, only after the worker has ended).
    void RefreshStatus();

    // ---- what the user-interface thread reads ----
    std::string Status() const;
    std::string JobID() const;
    std::string Message() const;
    void SetMessage(const std::string& value);
    bool MessageChanged() const { return FMessageChanged; }
    void SetMessageChanged(bool value) { FMessageChanged = value; }
    std::int32_t Tries() const { return FTries; }
    void SetTries(std::int32_t value) { FTries = value; }
    bool TimedOut() const { return FTimedOut; }
    TimePoint StartDateTime() const;
    std::string DownloadPath() const;
    std::string ZipUrl() const;
    std::string DocUrl() const;
    TMessageList Warnings() const;
    TMessageList Errors() const;
    TJobSettings& Settings() const { return *FSettings; }
    // A new copy of the job's settings for a retry (user-interface thread); safe while the
    // worker writes the generated properties file into them.
    std::unique_ptr<TJobSettings> CopySettings() const;
    const platform::com::ComPtr<platform::ea::IDualPackage>& SourcePackage() const {
        return FSourcePackage;
    }
    std::int32_t JobNumber() const { return FJobNumber; }
    std::string ReportUrl() const;
    std::string StartUrl() const;

    // ---- the job's tabs (user-interface thread) ----
    // Lists the errors, then the warnings, in the messages tab, each with its model item.
    void ViewMessages();
    // Shows the job's HTML report in the report tab; nothing without a report address.
    void ShowReport();
    // Opens the downloaded result archive; nothing before a download succeeded.
    void OpenResults();

  private:
    // ---- the run ----
    void Run();
    void SetStatus(const std::string& JobStatus);
    void GetJobReport();
    std::int64_t WholeSecondsSince(TimePoint start) const;
    bool CancellationPending() const;
    // Sleeps, ending early on cancellation; false when cancelled.
    bool SleepUnlessCancelled(std::chrono::milliseconds duration) const;

    // ---- requests ----
    std::unique_ptr<platform::http::HttpClient> NewHttpClient() const;
    struct TUploadResult {
        std::string JobID;
        std::string Failure;  // why there is no job id, for the log; empty once logged
    };
    TUploadResult Upload(const std::string& ActionUrl, const std::string& ProcessName,
                         const std::string& ZelvantoProperties, const std::string& ModelFilePath,
                         const std::string& HistoryFilePath, const std::string& PropertiesFilePath,
                         const std::string& ModelDocsFilePath);
    void RequestStart();
    struct TReportAnswer {
        std::optional<platform::xml::TXmlDocument> Document;  // none: no report could be had
        int StatusCode = 0;  // the last answer's HTTP status; 0 when the last try got none
    };
    TReportAnswer GetReport(const std::string& ReportURL, std::optional<TimePoint> StartTimeStamp);
    void DownloadZip();

    // ---- files ----
    std::string CreateSpecificPropertiesFile();
    std::string GetZippedModelContent();
    std::string GetZippedModelDocs();
    void ExportToXMI(const std::string& FilePath, bool IncludeDiagrams);
    bool ConfirmModelDocDirEvent(const std::filesystem::path& Item) const;

    // ---- messages ----
    void SetMessages(const platform::xml::TXmlDocument& XmlReport);
    // The one log record of a job that the service failed: its id, the service's status text
    // and message, and every error and warning in the order the messages tab lists them.
    void LogServiceFailure(const std::string& ServiceStatus) const;

    void SetField(std::string& field, std::string value);
    std::string GetField(const std::string& field) const;

    static std::atomic<std::int32_t> ClassJobNumber;

    platform::com::ComPtr<platform::ea::IDualRepository> FRepository;
    platform::com::ComPtr<platform::ea::IDualPackage> FSourcePackage;
    std::string FPackageName;
    std::int32_t FJobNumber = 0;
    std::unique_ptr<TJobSettings> FSettings;
    // Guards what the worker writes into FSettings against a copy made meanwhile.
    mutable std::mutex FSettingsLock;
    TClock FClock = [] { return std::chrono::system_clock::now(); };
    std::unique_ptr<TBackgroundWorker> FOwnedWorker;
    std::atomic<TBackgroundWorker*> FBackgroundWorker{nullptr};

    // Text fields the worker writes and the user-interface thread reads, under FLock.
    mutable std::mutex FLock;
    std::string FJobID;
    std::string FStatus;
    std::string FZipUrl;
    std::string FDocUrl;
    std::string FMessage;
    std::string FDownloadPath;
    TimePoint FStartDateTime{};
    TMessageList FWarnings;
    TMessageList FErrors;

    std::atomic<bool> FTimedOut{false};
    std::atomic<bool> FStartRequested{false};
    std::atomic<bool> FMessageChanged{false};
    std::atomic<std::int32_t> FTries{0};

    std::string FPackageDirName;
    std::string FModelPackagePath;
    std::string FModelDocParentPath;
    // The running job's export folder and archives, which the model-close clean-up leaves.
    std::vector<TJobPathLease> FPathsInUse;
    // The properties file the run made in the temporary directory; removed with the job.
    std::filesystem::path FPropertiesFile;
};

}  // namespace zelvanto
