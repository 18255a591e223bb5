// The host's script: one command a line, words separated by blanks, a word with blanks
// between double quotes (\" and \\ inside them), "#" beginning a comment line.
//
//   open FILE                          open a model
//   close                              close the model
//   select PATH                        select a package by its path of names: Model/Sub
//   click MENU/.../ITEM                click a menu item: Extensions/... (the main menu) or
//                                      Browser/... (the browser's context menu), by shown text
//   answer BUTTON [FIELD=VALUE ...]    answer the next dialog: fill its fields (by object
//                                      name) and press the button (by text or object name)
//   press WINDOW BUTTON                press a button of an add-in window or tab
//   close-window NAME                  close an add-in window as the user does (the add-in
//                                      keeps it, hidden)
//   show-window NAME                   show an add-in window again, as the Window menu does
//   wait-status STATUS SECONDS         wait for the newest job's status to begin with STATUS
//   wait-tab NAME SECONDS              wait until the tab is open
//   wait-page NAME SECONDS             wait until the tab's browser has loaded a page; its
//                                      address and title go to the output
//   wait SECONDS                       let the host run for a while
//   screenshot FILE [window NAME | tab NAME]
//                                      save a picture of the main window, an add-in window
//                                      or a tab (PNG)
//   quit                               end the script (so does its last line)
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace modelhost {

// A script that cannot run: the line and what is wrong with it.
class ScriptError : public zelvanto::platform::Exception {
  public:
    ScriptError(int line, const std::string& message) : Exception(message), line_(line) {}
    int Line() const { return line_; }

  private:
    int line_;
};

struct ScriptLine {
    int number = 0;
    std::string text;  // as written, for the progress output
    std::string command;
    std::vector<std::string> arguments;
};

// The words of one line; raises ScriptError for an unclosed quote.
std::vector<std::string> SplitWords(const std::string& text, int line);

// Reads every line and checks its command and its number of arguments, so that a mistake
// stops the script before anything has run.
std::vector<ScriptLine> ParseScript(std::istream& in);

// "a/b/c" as its parts; empty parts are dropped.
std::vector<std::string> SplitPath(const std::string& path);

}  // namespace modelhost
