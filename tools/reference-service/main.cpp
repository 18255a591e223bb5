// reference-service --port N [--scenario NAME] [--host ADDRESS]
// Serves the add-in's requests on loopback until interrupted (SIGINT or SIGTERM).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "ReferenceService.h"

namespace {

struct Arguments {
    int Port = 0;
    std::string Scenario = "default";
    std::string Host = "127.0.0.1";
};

// Prints the problem and the usage, then exits with status 2, so Parse can go on as if the call
// never returns.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "reference-service: " << problem << "\n"
              << "usage: reference-service --port N [--scenario default|slow|refuse-401|refuse-500|"
                 "malformed|drop|hang|non-ascii|messages|failed|no-status|report-503|"
                 "report-bomb] [--host ADDRESS]\n";
    std::exit(2);
}

Arguments Parse(int argc, char** argv) {
    Arguments arguments;
    // Arguments are read strictly in pairs of option and value, so a trailing lone argument is
    // rejected before its name is checked.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) Usage("missing value after " + std::string(option));
        const std::string value = argv[++i];
        if (option == "--port") {
            try {
                // stoi accepts a leading number, so "80x" is read as 80; a value without one
                // throws and reaches Usage. Port 0, also the default when --port is omitted,
                // passes the range check.
                arguments.Port = std::stoi(value);
            } catch (const std::exception&) {
                Usage("not a port number: " + value);
            }
            if (arguments.Port < 0 || arguments.Port > 65535) Usage("not a port number: " + value);
        } else if (option == "--scenario") {
            arguments.Scenario = value;
        } else if (option == "--host") {
            arguments.Host = value;
        } else {
            Usage("unknown option " + std::string(option));
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = Parse(argc, argv);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // blocked before the server thread starts, so only sigwait below sees them
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        // An unknown scenario name makes Named throw std::invalid_argument, caught below with exit
        // status 1.
        refservice::ReferenceService service(refservice::Scenario::Named(arguments.Scenario));
        service.Start(arguments.Host, arguments.Port);
        std::cout << "listening on " << service.BaseUrl() << std::endl;
        int received = 0;
        // Returns once SIGINT or SIGTERM is pending; which of the two arrived is not used.
        sigwait(&signals, &received);
        service.Stop();
    } catch (const std::exception& error) {
        std::cerr << "reference-service: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
