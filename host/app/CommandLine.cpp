/*
 * Turns the argument list into a CommandLine in one left-to-right pass. It handles the help flags,
 * the value options from a small table, and at most one bare argument as the model. Any mismatch
 * raises CommandLineError.
 */
#include "CommandLine.h"

#include <functional>
#include <string_view>

namespace modelhost {

namespace {

// One option with a value: its name and where the value goes.
struct ValueOption {
    std::string_view name;
    std::function<void(CommandLine&, const std::string&)> apply;
};

// The table of options that take the next argument as their value; each entry's apply stores that
// value in its CommandLine field. The function-local static is built once, on first use.
const std::vector<ValueOption>& ValueOptions() {
    static const std::vector<ValueOption> options = {
        {"--script", [](CommandLine& c, const std::string& v) { c.script = v; }},
        {"--install-addin", [](CommandLine& c, const std::string& v) { c.installAddin = v; }},
    };
    return options;
}

const ValueOption* FindOption(std::string_view name) {
    for (const ValueOption& option : ValueOptions())
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (const ValueOption* option = FindOption(argument)) {
            // A value option given as the last argument has nothing to take, so {"--script"} fails
            // here instead of reading past the end.
            if (i + 1 >= arguments.size()) throw CommandLineError(argument + " needs a value");
            // The pre-increment consumes the value so the loop skips it:
            // {"--script","run.txt","m.qea"} sets script to run.txt and model to m.qea.
            option->apply(line, arguments[++i]);
        } else if (argument.starts_with("-")) {
            throw CommandLineError("unknown option " + argument);
        } else if (line.model) {
            throw CommandLineError("only one model can be opened: " + argument);
        } else {
            line.model = argument;
        }
    }
    // Checked after the whole pass, so the order of the arguments does not matter.
    if (line.installAddin && (line.model || line.script))
        throw CommandLineError("--install-addin registers an add-in and opens nothing");
    return line;
}

std::string UsageText() {
    return "usage: model-host [MODEL.qea] [--script FILE]\n"
           "       model-host --install-addin PATH.so\n"
           "  MODEL.qea              an EA project file to open\n"
           "  --script FILE          run the commands of FILE, then quit (status 1 when a\n"
           "                         line fails)\n"
           "  --install-addin PATH   register the add-in library for the current user\n";
}

}  // namespace modelhost
