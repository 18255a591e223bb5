// Runs a script in the host's event loop, one line after the other, as a user would work:
// every action (opening, selecting, clicking) runs from the event loop, so that a dialog
// it shows is answered by the next line while the action waits for it. A line that fails
// ends the script: its file, line number and reason go to standard error, open dialogs are
// closed, and the status is 1.
#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HostMessages.h"
#include "MainWindow.h"
#include "ModelHost.h"
#include "Script.h"

class QWidget;

namespace modelhost {

// A line that failed while it ran.
class ScriptFailure : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

class ScriptRunner {
  public:
    ScriptRunner(MainWindow& window, ModelHost& host, StreamMessages& messages,
                 std::vector<ScriptLine> lines, std::string scriptName, std::ostream& out,
                 std::ostream& err);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Starts with the first line once the event loop runs; `finished` gets the status.
    void Start(std::function<void(int)> finished);
    bool Running() const { return finished_ != nullptr; }

  private:
    using Clock = std::chrono::steady_clock;
    // True when the line is done; raises ScriptFailure when it failed.
    using Poll = std::function<bool()>;

    void Next();
    void Tick();
    void Fail(const std::string& reason);
    void Finish(int status);
    Poll Begin(const ScriptLine& line);

    // An action run from the event loop: done when it has returned, or once a dialog it
    // opened waits for an answer; its failure fails the line.
    Poll Act(std::function<void()> action);
    Poll Open(const ScriptLine& line);
    Poll Select(const ScriptLine& line);
    Poll Click(const ScriptLine& line);
    Poll Answer(const ScriptLine& line);
    Poll Press(const ScriptLine& line);
    Poll CloseWindow(const ScriptLine& line);
    Poll ShowWindow(const ScriptLine& line);
    Poll WaitStatus(const ScriptLine& line);
    Poll WaitTab(const ScriptLine& line);
    Poll WaitPage(const ScriptLine& line);
    Poll Wait(const ScriptLine& line);
    Poll Screenshot(const ScriptLine& line);

    // The newest job's status in the add-in windows' job lists; nothing while none shows.
    std::optional<std::string> NewestJobStatus() const;
    // The line fails after `seconds`, with the reason `why` answers then.
    void Limit(double seconds, std::function<std::string()> why);

    MainWindow& window_;
    ModelHost& host_;
    StreamMessages& messages_;
    std::vector<ScriptLine> lines_;
    std::string scriptName_;
    std::ostream& out_;
    std::ostream& err_;
    std::function<void(int)> finished_;
    QTimer timer_;
    std::size_t current_ = 0;
    Poll poll_;
    Clock::time_point deadline_;
    std::function<std::string()> timeoutReason_;
    bool busy_ = false;
};

}  // namespace modelhost
