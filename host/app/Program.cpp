/*
 * Parses the command line and then does one of three things: prints the usage, registers an add-in
 * library, or runs the host. Running the host first reads and checks any script. It then builds
 * the Qt application, chooses where messages go, creates the ModelHost and the main window, loads
 * the add-ins, opens an optional model and starts the script runner before entering the event
 * loop. On the way out, the runner is released and the host shut down while the window still
 * exists.
 */
#include "Program.h"

#include <QApplication>
#include <fstream>
#include <iostream>
#include <memory>

#include "AddinList.h"
#include "CommandLine.h"
#include "HostMessages.h"
#include "MainWindow.h"
#include "ModelHost.h"
#include "Script.h"
#include "ScriptRunner.h"

namespace modelhost {

namespace {

int Install(const std::filesystem::path& library) {
    try {
        // Prints one line for each add-in entry the library registered. Any exception becomes a
        // message on standard error and exit status 1, so nothing is thrown out of the program.
        for (const AddinEntry& entry : InstallAddin(library))
            std::cout << "model-host: registered the add-in " << entry.name << " (" << entry.progId
                      << ") for the current user" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "model-host: " << e.what() << std::endl;
        return 1;
    }
}

// The script's lines; nothing with the reason on standard error when it cannot be read.
std::optional<std::vector<ScriptLine>> ReadScript(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "model-host: the script \"" << file.string() << "\" cannot be read"
                  << std::endl;
        return std::nullopt;
    }
    // A ScriptError carries the script line it concerns, so the reason is printed as FILE:LINE:
    // message.
    try {
        return ParseScript(in);
    } catch (const ScriptError& e) {
        std::cerr << file.string() << ":" << e.Line() << ": " << e.what() << std::endl;
        return std::nullopt;
    }
}

// The script is read before the QApplication exists, so a script that cannot be read or parsed
// ends the run with status 1 without showing a window.
int RunHost(int argc, char** argv, const CommandLine& line) {
    std::vector<ScriptLine> script;
    if (line.script) {
        auto read = ReadScript(*line.script);
        if (!read) return 1;
        script = std::move(*read);
    }
    // Add-ins may bring Qt WebEngine, which wants the shared contexts set before the
    // application starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName("model-host");
    BoxMessages boxes;
    StreamMessages stream(std::cerr);
    // With a script, messages go to standard error through the same StreamMessages the runner is
    // handed, so the runner can take the errors told while a line runs. Without a script they
    // appear as boxes parented to the main window.
    HostMessages& messages = line.script ? static_cast<HostMessages&>(stream) : boxes;
    ModelHost host(messages);
    int status = 0;
    {
        // The window lives in this inner block, so it is destroyed only after the runner has been
        // released and the host shut down.
        MainWindow window(host);
        boxes.SetParent(&window);
        window.show();
        host.LoadAddins();
        if (line.model) window.OpenModel(*line.model);
        std::unique_ptr<ScriptRunner> runner;
        if (line.script) {
            runner = std::make_unique<ScriptRunner>(window, host, stream, std::move(script),
                                                    line.script->string(), std::cout, std::cerr);
            // The runner's finished callback ends the event loop with the script's status, which
            // exec then returns as the program's status.
            runner->Start([](int result) { QCoreApplication::exit(result); });
        }
        status = QApplication::exec();
        // The runner is reset before Shutdown, and its destructor stops the timer, so no script
        // line polls the host while it is being shut down.
        runner.reset();
        host.Shutdown();
    }
    return status;
}

}  // namespace

// The exit status is 2 for a command-line error, 0 for help, Install's status when registering,
// and the host's status otherwise.
int RunProgram(int argc, char** argv) {
    CommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CommandLineError& e) {
        std::cerr << "model-host: " << e.what() << "\n" << UsageText();
        return 2;
    }
    if (line.help) {
        std::cout << UsageText();
        return 0;
    }
    if (line.installAddin) return Install(*line.installAddin);
    return RunHost(argc, argv, line);
}

}  // namespace modelhost
