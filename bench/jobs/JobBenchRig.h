// What the job benchmarks share: a private environment, the reference service as a process of
// its own (so only the add-in's memory counts), and a publication of the sample model run to
// its end on a worker.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Repository.h"
#include "model/SampleModel.h"
#include "service/Settings.h"

namespace benchjobs {

// The process's peak resident memory so far, in kilobytes.
long PeakRssKb();

// A program started with `words` (its path first), its standard output going into a pipe.
struct ChildProcess {
    pid_t Pid = 0;
    int Output = -1;  // the pipe's reading end, the caller's to close
};
ChildProcess StartReadingOutput(std::vector<std::string> words);

// A private folder with HOME, XDG_CONFIG_HOME and TMPDIR under it; removed with the object.
class BenchRoot {
  public:
    BenchRoot();
    ~BenchRoot();
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

  private:
    std::filesystem::path FPath;
};

// The reference-service program beside the benchmarks of the build, serving `scenario` on a
// free loopback port until the object goes.
class ServiceProcess {
  public:
    ServiceProcess(const char* benchProgram, const std::string& scenario);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    const std::string& Url() const { return FUrl; }

  private:
    pid_t FPid = 0;
    std::string FUrl;
};

// The sample model in the private folder, with settings that publish its marked package to
// the service and keep the results in the private folder.
class SampleJob {
  public:
    SampleJob(const BenchRoot& root, const std::string& serviceUrl);
    zelvanto::TSettings& Settings() { return *FSettings; }
    const modelhost::SampleModelFacts& Facts() const { return FFacts; }
    // Publishes the package with the settings as they are now; answers the job's last status.
    std::string Run();

  private:
    std::unique_ptr<zelvanto::TSettings> FSettings;
    modelhost::SampleModelFacts FFacts;
    zelvanto::platform::com::ComPtr<modelhost::Repository> FRepository;
};

}  // namespace benchjobs
