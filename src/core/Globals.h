// Values that the whole add-in shares.
#pragma once

#include <string>

namespace zelvanto {

// EA's version and edition, sent as the "EA-Version" header; set once when EA connects,
// before any request is made.
extern std::string EAVersion;

}  // namespace zelvanto
