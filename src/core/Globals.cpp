#include "core/Globals.h"

namespace zelvanto {

std::string EAVersion;

}  // namespace zelvanto
