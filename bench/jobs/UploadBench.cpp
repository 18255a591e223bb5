// Uploading a job's archives to the reference service: the HTTP client's streamed multipart
// POST against `curl -F` with the same parts, best of five interleaved rounds, and the ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "ReferenceService.h"
#include "platform/http/HttpClient.h"

namespace fs = std::filesystem;
namespace http = zelvanto::platform::http;
using Clock = std::chrono::steady_clock;

namespace {

// Writes size bytes of seeded pseudo-random data in 1 MiB blocks, cutting the last block to size -
// written. For example, 2.5 MiB is written as 1 + 1 + 0.5.
void WriteRandomFile(const fs::path& path, std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            // Each 64-bit value fills eight bytes, and the block size is a multiple of eight, so
            // the copy never runs past the block.
            const auto value = random();
            std::copy_n(reinterpret_cast<const char*>(&value), 8, block.data() + i);
        }
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("upload-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path model = folder / "model.zip", docs = folder / "docs.zip",
                   properties = folder / "job.properties";
    // 200 MiB plus 100 MiB are the 300 MB named in the printed line.
    WriteRandomFile(model, 200u << 20, 1);
    WriteRandomFile(docs, 100u << 20, 2);
    std::ofstream(properties) << "\r\napplication = Bench";

    refservice::ReferenceService service;
    service.Start();
    const std::string url = service.ServiceUrl() + "upload";

    // The form and client are built fresh each round, but only the Post is timed. A non-200 answer
    // is reported, yet its time still counts.
    auto ours = [&] {
        http::MultipartFormData form;
        form.AddField("procname", "Release 2024.1");
        form.AddField("properties", "Validate");
        form.AddFile("umlfile", model, "application/zip");
        form.AddFile("modeldocsfile", docs, "application/zip");
        form.AddFile("propfile", properties, "text/plain");
        http::HttpClient client;
        client.SetCredentials("user", "secret");
        client.SetExpect("100-continue");
        const auto start = Clock::now();
        const int status = client.Post(url, form).StatusCode;
        const auto took = Clock::now() - start;
        if (status != 200) std::cerr << "upload answered " << status << "\n";
        return took;
    };
    // Same field names, file types, credentials and Expect header as the HttpClient side. Paths
    // and the URL are single-quoted for the shell.
    const std::string curl =
        "curl -s -o /dev/null -u user:secret -H 'Expect: 100-continue' -F 'procname=Release 2024.1'"
        " -F properties=Validate -F 'umlfile=@" +
        model.string() +
        ";type=application/zip'"
        " -F 'modeldocsfile=@" +
        docs.string() +
        ";type=application/zip'"
        " -F 'propfile=@" +
        properties.string() + ";type=text/plain' '" + url + "'";
    auto reference = [&] {
        const auto start = Clock::now();
        // This timing includes starting the shell and curl.
        if (std::system(curl.c_str()) != 0) std::cerr << "curl failed\n";
        return Clock::now() - start;
    };

    Clock::duration bestOurs = Clock::duration::max(), bestCurl = Clock::duration::max();
    // Interleaving the two sides lets both see similar cache and load conditions, and the minimum
    // of five is kept for each.
    for (int round = 0; round < 5; ++round) {
        bestOurs = std::min(bestOurs, ours());
        bestCurl = std::min(bestCurl, reference());
    }
    service.Stop();
    fs::remove_all(folder);
    std::cout << "upload 300 MB: HttpClient " << Seconds(bestOurs) << " s, curl -F "
              << Seconds(bestCurl) << " s, ratio " << Seconds(bestOurs) / Seconds(bestCurl)
              << " (goal <= 1.1)\n";
    // Always exits 0; the ratio is only printed.
    return 0;
}
