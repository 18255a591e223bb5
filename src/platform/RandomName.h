// Names of new files and folders that nobody can guess: letters and digits from the
// kernel's random source.
#pragma once

#include <cstddef>
#include <string>

namespace zelvanto::platform {

// `length` letters and digits, each equally likely. Raises platform::Exception when the
// random source fails.
std::string RandomFileName(std::size_t length = 8);

}  // namespace zelvanto::platform
