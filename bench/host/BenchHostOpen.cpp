// Opening a generated model of 100,000 elements and showing its project browser, against
// the same for a model of 1,000 elements, in one run. The host reads only what the browser
// shows, so the large model should cost about what the small one does. Prints the ratio
// (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "RatioReporter.h"
#include "app/MainWindow.h"
#include "app/ModelHost.h"
#include "model/SampleModel.h"

namespace {

namespace fs = std::filesystem;

constexpr int SmallModel = 1000;
constexpr int LargeModel = 100000;

fs::path Folder() {
    static const fs::path folder = [] {
        char name[] = "/tmp/bench-host-open-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("Cannot make a temporary folder");
        return fs::path(name);
    }();
    return folder;
}

fs::path ModelOf(int elements) {
    const fs::path file = Folder() / ("model-" + std::to_string(elements) + ".qea");
    if (!fs::exists(file)) modelhost::WriteSampleModel(file, elements);
    return file;
}

// A host without add-ins and its window, shown once for every benchmark.
struct Host {
    std::ostringstream told;
    modelhost::StreamMessages messages{told};
    modelhost::ModelHost host{messages};
    modelhost::MainWindow window{host};
    Host() { window.show(); }
    ~Host() { host.Shutdown(); }
};

void OpenAndShowBrowser(benchmark::State& state, Host& host) {
    const fs::path file = ModelOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!host.window.OpenModel(file)) state.SkipWithError(host.told.str().c_str());
        QApplication::processEvents();  // laid out and painted
        benchmark::DoNotOptimize(host.window.Browser().topLevelItemCount());
        state.PauseTiming();
        host.window.CloseModel();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The models are written before anything is timed.
    ModelOf(SmallModel);
    ModelOf(LargeModel);
    auto host = std::make_unique<Host>();
    benchmark::RegisterBenchmark(
        "OpenAndShowBrowser",
        [&host](benchmark::State& state) { OpenAndShowBrowser(state, *host); })
        ->Arg(SmallModel)
        ->Arg(LargeModel)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto ratio = reporter.Ratio("OpenAndShowBrowser/" + std::to_string(LargeModel),
                                          "OpenAndShowBrowser/" + std::to_string(SmallModel)))
        std::cout << "open and show " << LargeModel << " elements / " << SmallModel
                  << " elements: " << *ratio << " (goal: at most 1.5)\n";
    benchmark::Shutdown();
    host.reset();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return 0;
}
