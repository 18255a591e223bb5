// A small EA project file written from the project's own schema: a package marked for
// publication (stereotype "informatiemodel" and a "zelvanto" tagged value) holding
// elements with attributes, an operation, connectors, tagged values and a diagram.
#pragma once

#include <filesystem>
#include <string>

namespace modelhost {

// What the written model holds, for the tests that run on it.
struct SampleModelFacts {
    int packages = 0;
    int elements = 0;  // every t_object row, package elements included
    int attributes = 0;
    int operations = 0;
    int connectors = 0;
    int elementTags = 0;
    int attributeTags = 0;
    int connectorTags = 0;
    int diagrams = 0;
    std::string publishedPackageGuid;  // the package marked for publication
    std::string publishedPackageName;
    std::string externalElementName;       // an element outside the published package
    std::string twoStereotypeElementGuid;  // an element with stereotypes A and B: "A,B"
    std::string twoStereotypes;
    std::string elementGuid, attributeGuid, methodGuid, connectorGuid, diagramGuid;
};

// The schema's SQL text, as kept in the repository.
const char* ModelSchemaSql();

// Writes the model to `file`, replacing a file that is there; raises on failure. With an
// `elementCount` above the small model's, packages of generated classes (each with one
// attribute) are added under the root until the model holds that many elements.
SampleModelFacts WriteSampleModel(const std::filesystem::path& file, int elementCount = 0);

}  // namespace modelhost
