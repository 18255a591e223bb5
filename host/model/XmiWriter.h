// Writes a package and all it holds as EA writes an XMI 2.1 export: the UML model, the
// stereotype applications after it, then EA's extension with its entries for packages,
// elements and connectors, the primitive types, the profiles and the diagrams.
//
// The export is streamed: it reads the rows of one element at a time and writes the
// sections side by side, those that come later in the file into scratch files in the
// target's folder, joined at the end; memory stays flat however large the model is.
#pragma once

#include <filesystem>

#include "Sqlite.h"
#include "XmlOutput.h"

namespace modelhost {

struct XmiOptions {
    bool includeDiagrams = true;         // EA's DiagramXML other than 0
    bool indent = true;                  // EA's FormatXML
    std::filesystem::path technologies;  // the installed UML profiles; empty: none
};

// Writes the package with that Package_ID. The file is written as a ".part" file and
// renamed when complete; raises XmiError when it cannot be written and ModelError when no
// package has the id, leaving no file behind either way.
void WriteXmi(Database& db, int packageId, const std::filesystem::path& fileName,
              const XmiOptions& options);

}  // namespace modelhost
