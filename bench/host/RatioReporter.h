// The console report of a benchmark run that keeps each benchmark's time per iteration, so
// that the program can print the ratio of two of them measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of `measured` over the time of `reference`; nothing when one did not run.
    std::optional<double> Ratio(const std::string& measured, const std::string& reference) const {
        const auto a = times_.find(measured);
        const auto b = times_.find(reference);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return std::nullopt;
        return a->second / b->second;
    }

  private:
    std::map<std::string, double> times_;
};
