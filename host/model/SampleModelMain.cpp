// modelhost-sample-model [--elements N] OUT.qea: writes the sample EA project file, with
// generated classes up to N elements when N is given.
#include <exception>
#include <iostream>
#include <string>

#include "SampleModel.h"

int main(int argc, char** argv) {
    int elements = 0;
    if (argc == 4 && std::string(argv[1]) == "--elements") {
        try {
            elements = std::stoi(argv[2]);
        } catch (const std::exception&) {
            elements = -1;
        }
    }
    if ((argc != 2 && argc != 4) || elements < 0 || (argc == 4 && elements == 0)) {
        std::cerr << "usage: modelhost-sample-model [--elements N] OUT.qea\n";
        return 2;
    }
    const char* out = argv[argc - 1];
    try {
        const auto facts = modelhost::WriteSampleModel(out, elements);
        std::cout << "Wrote " << out << ": " << facts.packages << " packages, " << facts.elements
                  << " elements, " << facts.attributes << " attributes, " << facts.connectors
                  << " connectors\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "modelhost-sample-model: " << e.what() << '\n';
        return 1;
    }
}
