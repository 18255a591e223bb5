// Builds a client and fetches the configuration from the reference service a thousand
// times, then lets the curl program make the same thousand requests in one process, each
// on a new connection as our per-request clients do ("Connection: close"). Prints both
// times and their ratio (goal: at most 1.1). Best of five interleaved rounds for each side.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReferenceService.h"
#include "platform/http/HttpClient.h"

// Passed to posix_spawnp so curl sees this process's environment, PATH included.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Both sides make this many requests: the loop below and the url lines of the curl config.
constexpr int Requests = 1000;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// A new client is built and set up for every request, so each request pays its own setup and
// connection; a status other than 200 throws and ends the whole bench through main's catch.
double OurClient(const std::string& url) {
    const auto start = Clock::now();
    for (int i = 0; i < Requests; ++i) {
        zelvanto::platform::http::HttpClient client;
        client.SetCredentials("user", "secret");
        client.SetCustomHeader("OS-Version", "Linux");
        client.SetCustomHeader("EA-Version", "16.1.1628");
        client.SetCustomHeader("AddIn-Version", "1.0.0.0");
        client.SetConnectionTimeout(5000);
        client.SetSendTimeout(5000);
        client.SetResponseTimeout(5000);
        client.SetFollowRedirects(true);
        const auto response = client.Get(url);
        if (response.StatusCode != 200) throw std::runtime_error("config request failed");
    }
    return Seconds(Clock::now() - start);
}

// Written once and reused by every round; its timeouts and redirect following mirror the client
// settings, 5 seconds against 5000 ms.
std::filesystem::path WriteCurlConfig(const std::string& url) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zelvanto-bench-curl-" + std::to_string(getpid()) + ".conf");
    std::ofstream out(path);
    out << "silent\nuser = \"user:secret\"\n"
        << "header = \"OS-Version: Linux\"\nheader = \"EA-Version: 16.1.1628\"\n"
        << "header = \"AddIn-Version: 1.0.0.0\"\nheader = \"Accept-Encoding: gzip\"\n"
        << "header = \"Connection: close\"\nlocation\nconnect-timeout = 5\n";
    // One url line per request lets a single curl process make them all, so process start is paid
    // once, not a thousand times.
    for (int i = 0; i < Requests; ++i) out << "url = \"" << url << "\"\n";
    return path;
}

// The timer starts before the spawn, so curl's own start is in its time.
double CurlProgram(const std::filesystem::path& config) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Response bodies go to /dev/null, so printing them costs nothing.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string configText = config.string();
    std::vector<char*> argv{const_cast<char*>("curl"), const_cast<char*>("-K"),
                            const_cast<char*>(configText.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t child = -1;
    // posix_spawnp finds curl through PATH; a missing curl throws here.
    if (posix_spawnp(&child, "curl", &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("curl could not be started");
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = Seconds(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    return seconds;
}

}  // namespace

int main() {
    try {
        refservice::ReferenceService service;
        service.Start();
        const std::string url = service.ServiceUrl() + "config";
        const auto config = WriteCurlConfig(url);
        double ours = 1e9;
        double curl = 1e9;
        // Rounds alternate the two sides and each keeps its best, so a slow spell on the machine
        // hurts both alike.
        for (int round = 0; round < 5; ++round) {
            ours = std::min(ours, OurClient(url));
            curl = std::min(curl, CurlProgram(config));
        }
        std::filesystem::remove(config);
        std::printf(
            "%d config requests: HttpClient %.3f s, curl program %.3f s, ratio %.3f (goal <= "
            "1.1)\n",
            Requests, ours, curl, ours / curl);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench: " << error.what() << "\n";
        return 1;
    }
}
