// Reading a zip archive back, as the tests check what the code wrote.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelvanto::testing {

// Entry name -> content, after a consistency check of the archive. Raises std::runtime_error
// when the archive cannot be opened or an entry cannot be read whole.
std::map<std::string, std::string> ReadZipEntries(const std::filesystem::path& archive);

// The entry names in the archive's order. Raises std::runtime_error when it cannot be opened.
std::vector<std::string> ZipEntryNames(const std::filesystem::path& archive);

}  // namespace zelvanto::testing
