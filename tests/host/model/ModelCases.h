// The models the host tests run on: copies of the two real EA models and a model
// written by the sample generator, each with what it is known to hold.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/SampleModel.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost::testing {

struct ModelCase {
    std::string label;
    // Makes the model file in the test's private folder; answers its path and what it
    // holds (counts, and the package marked for publication).
    std::function<std::pair<std::filesystem::path, SampleModelFacts>()> make;
    std::string packageStereotypes;  // StereotypeEx of that package
};

inline void PrintTo(const ModelCase& model, std::ostream* out) {
    *out << model.label;
}

inline std::vector<ModelCase> AllModelCases() {
    SampleModelFacts inkomen;
    inkomen.packages = 22;
    inkomen.elements = 189;
    inkomen.attributes = 902;
    inkomen.operations = 0;
    inkomen.connectors = 100;
    inkomen.elementTags = 695;
    inkomen.attributeTags = 46;
    inkomen.connectorTags = 1067;
    inkomen.diagrams = 9;
    inkomen.publishedPackageGuid = "{2AB7A09D-D0B6-4159-A23A-119C7935966B}";
    inkomen.publishedPackageName = "Inkomen";

    SampleModelFacts monumenten;
    monumenten.packages = 7;
    monumenten.elements = 49;
    monumenten.attributes = 34;
    monumenten.operations = 0;
    monumenten.connectors = 6;
    monumenten.elementTags = 216;
    monumenten.attributeTags = 0;
    monumenten.connectorTags = 27;
    monumenten.diagrams = 4;
    monumenten.publishedPackageGuid = "{45B88627-6F44-4b6d-BE77-3EC51BBE679E}";
    monumenten.publishedPackageName = "Monumenten";

    return {
        {"Inkomen",
         [inkomen] {
             return std::pair{zelvanto::testing::CopyTestModel("InkomenMIM.qea"), inkomen};
         },
         "Basismodel"},
        {"Monumenten",
         [monumenten] {
             return std::pair{zelvanto::testing::CopyTestModel("MonumentenMIM.qea"), monumenten};
         },
         "Basismodel"},
        {"Sample",
         [] {
             const auto file = zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea";
             return std::pair{file, WriteSampleModel(file)};
         },
         "informatiemodel"},
    };
}

}  // namespace modelhost::testing
