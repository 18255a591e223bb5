// Peak memory of one publication whose model-documentation folder is large (1 GB by
// default): the archives and the upload must stream their files, never read them whole.
// The reference service runs as a process of its own, so only the add-in's memory counts.
//   bench_jobs_peak_memory [MB]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "JobBenchRig.h"
#include "jobs/JobFiles.h"

namespace {

namespace fs = std::filesystem;

// Files of 64 MB each, half compressible text and half random bytes, written in 1 MB steps.
void MakeDocumentFolder(const fs::path& folder, long megabytes) {
    fs::create_directories(folder / "images");
    std::mt19937_64 random(42);
    std::vector<char> chunk(1 << 20);
    for (long written = 0, file = 0; written < megabytes; ++file) {
        std::ofstream out(
            folder / (file % 2 ? "images" : ".") / ("doc" + std::to_string(file) + ".bin"),
            std::ios::binary);
        for (int i = 0; i < 64 && written < megabytes; ++i, ++written) {
            if (file % 2) {
                for (auto& c : chunk) c = static_cast<char>(random());
            } else {
                for (std::size_t k = 0; k < chunk.size(); ++k)
                    chunk[k] = "model documentation "[k % 20];
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    try {
        const benchjobs::BenchRoot root;
        const benchjobs::ServiceProcess service(argv[0], "default");
        benchjobs::SampleJob job(root, service.Url());
        job.Settings().SetModelDocPath((root.Path() / "docs").string());
        MakeDocumentFolder(root.Path() / "docs" / "modeldoc" /
                               zelvanto::SanitizeFileName(job.Facts().publishedPackageName),
                           megabytes);
        const long before = benchjobs::PeakRssKb();
        const std::string status = job.Run();
        const long after = benchjobs::PeakRssKb();
        std::cout << "publication with " << megabytes << " MB of model documents: status \""
                  << status << "\"\npeak RSS " << after / 1024 << " MB (before the job "
                  << before / 1024 << " MB); goal: under 64 MB\n";
        return status == "Finished" ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "bench_jobs_peak_memory: " << error.what() << "\n";
        return 1;
    }
}
