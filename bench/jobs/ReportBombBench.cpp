// Peak memory of a publication whose report poll is answered with a gzip bomb (about 1 MB that
// inflates to 1 GB) against the same publication with normal reports: refused at the bound of
// answers read into memory, the bomb may cost no more than that bound (and the request's own
// buffers) above the normal run.
// Each run has a process of its own, so that each peak is its own.
//   bench_jobs_report_bomb
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "JobBenchRig.h"
#include "platform/http/HttpTypes.h"

namespace {

constexpr const char* RunOption = "--run";
// What a request costs besides its body (the decoder, the transfer's buffers, the allocator's
// rounding): the bomb fills the bound itself, so its run lies a little above it.
constexpr long AllowanceMb = 4;

struct RunResult {
    std::string status;
    long peakKb = 0;
};

// In this process: one publication against the service's scenario; prints status and peak.
int RunOne(const char* program, const std::string& scenario) {
    const benchjobs::BenchRoot root;
    const benchjobs::ServiceProcess service(program, scenario);
    benchjobs::SampleJob job(root, service.Url());
    const std::string status = job.Run();
    std::cout << benchjobs::PeakRssKb() << " " << status << std::endl;
    return 0;
}

// This program again, running one publication; reads what it printed.
RunResult RunInChild(const char* program, const std::string& scenario) {
    const benchjobs::ChildProcess child =
        benchjobs::StartReadingOutput({program, RunOption, scenario});
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(child.Output, buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(child.Output);
    int exitStatus = 0;
    waitpid(child.Pid, &exitStatus, 0);
    RunResult result;
    std::istringstream(output) >> result.peakKb >> result.status;
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0 || result.peakKb == 0)
        throw std::runtime_error("the run against \"" + scenario + "\" failed");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == RunOption) return RunOne(argv[0], argv[2]);
        const RunResult normal = RunInChild(argv[0], "default");
        const RunResult bomb = RunInChild(argv[0], "report-bomb");
        const long boundMb =
            static_cast<long>(zelvanto::platform::http::MaxAnswerBytesInMemory >> 20);
        const long extraMb = (bomb.peakKb - normal.peakKb) / 1024;
        const bool met = extraMb <= boundMb + AllowanceMb;
        std::cout << "peak RSS with normal reports: " << normal.peakKb / 1024 << " MB (status \""
                  << normal.status << "\")\n"
                  << "peak RSS with a gzip bomb as report: " << bomb.peakKb / 1024
                  << " MB (status \"" << bomb.status << "\")\n"
                  << "ratio bomb / normal: " << static_cast<double>(bomb.peakKb) / normal.peakKb
                  << "\nthe bomb's extra: " << extraMb << " MB; goal: at most the bound of "
                  << boundMb << " MB (and " << AllowanceMb
                  << " MB for the request's own buffers): " << (met ? "met" : "missed") << "\n";
        return met && normal.status == "Finished" && bomb.status == "Error" ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "bench_jobs_report_bomb: " << error.what() << "\n";
        return 1;
    }
}
