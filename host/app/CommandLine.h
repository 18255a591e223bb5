// The host program's command line: a model to open, a script to run, an add-in library
// to register for the user, or a package to export as XMI.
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

// --export-xmi MODEL.qea PACKAGE OUT.xmi: the package by its path of names.
struct XmiExportRequest {
    std::filesystem::path model;
    std::string package;
    std::filesystem::path out;
};

struct CommandLine {
    std::optional<std::filesystem::path> model;         // MODEL.qea
    std::optional<std::filesystem::path> script;        // --script FILE
    std::optional<std::filesystem::path> installAddin;  // --install-addin PATH.so
    std::optional<XmiExportRequest> exportXmi;          // --export-xmi MODEL PACKAGE OUT
    bool help = false;                                  // --help
};

// Reads the arguments after the program's name; raises CommandLineError for a wrong one.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace modelhost
