// For globals that the library's load hook may set before static initializers run: they
// must be constant-initialized. clang 14 cannot prove that of libstdc++'s std::string, so
// there the check is left to GCC, the compiler that builds the add-in.
#pragma once

#if defined(__clang__)
#define ZELVANTO_CONSTINIT
#else
#define ZELVANTO_CONSTINIT constinit
#endif
