// Writes a package and all it holds as an XMI 2.1 document, streamed to the file: the
// UML content first, then EA's extension with stereotypes, tagged values and diagrams.
#pragma once

#include <string>

#include "ModelStore.h"

namespace modelhost {

struct XmiOptions {
    bool includeDiagrams = true;
    bool indent = true;
};

class XmiError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

// Raises XmiError when the file cannot be written; a failed export leaves no file behind.
void WriteXmi(const ModelStore& store, const PackageRow& package, const std::string& fileName,
              const XmiOptions& options);

}  // namespace modelhost
