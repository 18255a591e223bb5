// How the host tells the user what went wrong: in a message box when a person works with
// it, on standard error in script mode (where a failure also fails the running line).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class QWidget;

namespace modelhost {

enum class Severity {
    Warning,  // the host goes on without the part that failed (an add-in that cannot load)
    Error     // what was asked failed (a model that cannot open, a failing add-in call)
};

class HostMessages {
  public:
    virtual ~HostMessages() = default;
    virtual void Tell(Severity severity, const std::string& text) = 0;
};

// Message boxes over the host's main window.
class BoxMessages : public HostMessages {
  public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    void Tell(Severity severity, const std::string& text) override;

  private:
    QWidget* parent_ = nullptr;
};

// Writes every message to a stream and keeps the errors until they are taken.
class StreamMessages : public HostMessages {
  public:
    explicit StreamMessages(std::ostream& out) : out_(out) {}
    void Tell(Severity severity, const std::string& text) override;
    std::vector<std::string> TakeErrors();

  private:
    std::ostream& out_;
    std::vector<std::string> errors_;
};

}  // namespace modelhost
