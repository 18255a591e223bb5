/*
 * Shared helpers for the host tests. RunningHost builds a host with its main window inside the
 * test process, shows the window and loads the add-ins, and its destructor takes them down in
 * reverse. WriteAddinSettings points the add-in at a service. RunProgram runs the host program as
 * a child process with a time limit and keeps its output in files. RunScript runs script text in
 * this process on a local event loop until the runner reports a status.
 */
#include "HostTesting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Script.h"
#include "app/ScriptRunner.h"

#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost::testing {

namespace fs = std::filesystem;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ReadWholeFile;

RunningHost::RunningHost(HostMessages& messages)
    : host_(std::make_unique<ModelHost>(messages)), window_(std::make_unique<MainWindow>(*host_)) {
    // The window is shown before the add-ins load.
    window_->show();
    host_->LoadAddins();
}

RunningHost::~RunningHost() {
    // Shuts the host down while its window still exists, and only then destroys the window.
    host_->Shutdown();
    window_.reset();
}

// Writes the settings file the add-in reads when it starts: the service address, the results
// folder where job archives are saved, a 60-second time-out and a retry interval of 0.
void WriteAddinSettings(const std::string& baseUrl, const fs::path& resultsFolder) {
    const fs::path folder =
        IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
    fs::create_directories(folder);
    std::ofstream(folder / "EAZelvantoAddin.ini")
        << "[app-settings]\n"
        << "zelvantoURL=" << baseUrl << "\n"
        << "urlPostFix=zelvanto-executor/\n"
        << "username=user\n"
        << "password=secret\n"
        << "defaultProcessName=Release 2024.1\n"
        << "defaultProperties=Validate\n"
        << "timeOutInSeconds=60\n"
        << "retryInterval=0\n"
        << "resultsPath=" << resultsFolder.string() << "\n";
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      int seconds) {
    // A static counter gives each run its own numbered out and err files, so the output of earlier
    // runs stays in the test root.
    static int runs = 0;
    const fs::path out = IsolatedEnvironment::Root() / ("run-" + std::to_string(++runs) + ".out");
    const fs::path err = IsolatedEnvironment::Root() / ("run-" + std::to_string(runs) + ".err");
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Flushes stdio buffers before the fork, so text still buffered is not written a second time
    // by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child sends stdout and stderr to the two files and replaces itself with the program. It
    // exits with 127 if execv returns.
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Checks every 20 ms whether the child has ended. Once the deadline passes, the child is
    // killed and reaped.
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only a normal exit sets run.status. A kill at the deadline or death by a signal leaves it at
    // the value ProgramRun starts with.
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    return run;
}

int RunScript(MainWindow& window, ModelHost& host, StreamMessages& messages,
              const std::string& text, std::ostream& out, std::ostream& err) {
    std::istringstream in(text);
    // Error messages name the script "test.script", which is why the tests in this process look
    // for "test.script:" followed by a script line.
    ScriptRunner runner(window, host, messages, ParseScript(in), "test.script", out, err);
    QEventLoop loop;
    int status = -1;
    // The callback stores the status and ends the local loop, so RunScript returns only when the
    // runner has finished.
    runner.Start([&](int result) {
        status = result;
        loop.exit();
    });
    loop.exec();
    return status;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsPng(const fs::path& file) {
    // A file counts as a PNG when its bytes begin with the eight-byte PNG signature. rfind from
    // position 0 compares only the start of the file.
    return ReadWholeFile(file).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

}  // namespace modelhost::testing
