// Opening files and programs through the desktop, as the Windows shell does for the add-in:
// archives and links open with the desktop's opener, a program runs with its argument.
#pragma once

#include <functional>
#include <string>

namespace zelvanto::platform::win {

struct TShellRequest {
    std::string verb;        // "Open"
    std::string file;        // a program, a document or a URL
    std::string parameters;  // one argument for a program; empty for a document
};

using TShellHandler = std::function<void(const TShellRequest&)>;

// Runs the request without waiting for it: a program with `parameters` as its single
// argument (never through a command shell), anything else with the opener. Raises
// platform::Exception when nothing can be started.
void ShellExecute(const std::string& verb, const std::string& file,
                  const std::string& parameters = {});

// Replaces how requests are carried out (tests record them) and returns the handler it
// replaces; an empty handler restores the desktop's.
TShellHandler SetShellHandler(TShellHandler handler);

// The desktop's opener: $ZELVANTO_SHELL_OPENER, else "xdg-open".
std::string ShellOpener();

// The program file that `name` names, looked up as the opener is started: `name` itself when
// it holds a "/", else the first executable file of that name in the folders of $PATH. Empty
// when there is none.
std::string FindProgram(const std::string& name);

}  // namespace zelvanto::platform::win
