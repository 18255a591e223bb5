// What exception tracking adds to a throw and catch: nothing listening must cost next to
// nothing; a notifier with stack capture costs the capture. Compare the rows of one run.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "platform/stacktrace/ExceptionTracking.h"

namespace st = zelvanto::platform::stacktrace;

namespace {

[[gnu::noinline]] void ThrowAndCatch() {
    try {
        throw std::runtime_error("measured");
    } catch (const std::exception& error) {
        benchmark::DoNotOptimize(error.what());
    }
}

void RunThrows(benchmark::State& state) {
    for (auto _ : state) ThrowAndCatch();
}

void TrackingStopped(benchmark::State& state) {
    st::StopExceptionTracking();
    RunThrows(state);
}

void TrackingWithoutNotifier(benchmark::State& state) {
    st::StartExceptionTracking();
    RunThrows(state);
    st::StopExceptionTracking();
}

void NotifierWithoutFrames(benchmark::State& state) {
    st::RemoveTrackingOptions(st::toExceptionFrames);
    st::StartExceptionTracking();
    st::TExceptNotifierRegistration notifier([](const st::TExceptObject&, void*, bool) {});
    RunThrows(state);
    st::StopExceptionTracking();
}

void NotifierWithFrames(benchmark::State& state) {
    st::AddTrackingOptions(st::toExceptionFrames);
    st::StartExceptionTracking();
    st::TExceptNotifierRegistration notifier([](const st::TExceptObject&, void*, bool) {});
    RunThrows(state);
    st::StopExceptionTracking();
    st::RemoveTrackingOptions(st::toExceptionFrames);
}

}  // namespace

BENCHMARK(TrackingStopped);
BENCHMARK(TrackingWithoutNotifier);
BENCHMARK(NotifierWithoutFrames);
BENCHMARK(NotifierWithFrames);
