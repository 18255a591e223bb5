// modelhost-sample-model OUT.qea: writes the sample EA project file.
#include <exception>
#include <iostream>

#include "SampleModel.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: modelhost-sample-model OUT.qea\n";
        return 2;
    }
    try {
        const auto facts = modelhost::WriteSampleModel(argv[1]);
        std::cout << "Wrote " << argv[1] << ": " << facts.packages << " packages, "
                  << facts.elements << " elements, " << facts.attributes << " attributes, "
                  << facts.connectors << " connectors\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "modelhost-sample-model: " << e.what() << '\n';
        return 1;
    }
}
