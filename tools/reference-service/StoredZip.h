// A small zip archive with stored (uncompressed) entries: the archives the service hands out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace refservice {

// The archive's bytes; each entry is a name and its content, in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace refservice
