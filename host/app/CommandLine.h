// The host program's command line: a model to open, a script to run, or an add-in library
// to register for the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace modelhost {

class CommandLineError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

struct CommandLine {
    std::optional<std::filesystem::path> model;         // MODEL.qea
    std::optional<std::filesystem::path> script;        // --script FILE
    std::optional<std::filesystem::path> installAddin;  // --install-addin PATH.so
    bool help = false;                                  // --help
};

// Reads the arguments after the program's name; raises CommandLineError for a wrong one.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace modelhost
