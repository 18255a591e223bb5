// What the host's tests share: the add-in's settings pointing at a reference service, and
// running the model-host program as a child process with the test's private environment.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/ModelHost.h"

namespace modelhost::testing {

// The host as model-host runs it in this process: its window shown and the listed add-ins
// loaded; ended (add-ins released, libraries unloaded) when it goes.
class RunningHost {
  public:
    explicit RunningHost(HostMessages& messages);
    ~RunningHost();
    ModelHost& Host() const { return *host_; }
    MainWindow& Window() const { return *window_; }

  private:
    std::unique_ptr<ModelHost> host_;
    std::unique_ptr<MainWindow> window_;
};

// Writes the add-in's settings file for the user of the test: the service, its demo
// account, the default process and mode, and the results folder.
void WriteAddinSettings(const std::string& baseUrl, const std::filesystem::path& resultsFolder);

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not end in time or died of a signal
    std::string out;
    std::string err;
};

// Runs the program with the arguments, offscreen, and waits at most `seconds` for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      int seconds = 180);

// Runs the script's text in this process, as "test.script", until it ends; answers its
// status. Progress goes to `out`, failures to `err`.
int RunScript(MainWindow& window, ModelHost& host, StreamMessages& messages,
              const std::string& text, std::ostream& out, std::ostream& err);

// The lines of a text file; none when it is missing.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

// Whether the file begins as a PNG picture does.
bool IsPng(const std::filesystem::path& file);

}  // namespace modelhost::testing
