// The errors of the Windows layer.
#pragma once

#include "platform/Exception.h"

namespace zelvanto::platform::win {

// Version information that the operating system cannot supply.
class EVersionInfoError : public Exception {
  public:
    using Exception::Exception;
};

// An INI file that cannot be written; the message names the file.
class EIniFileException : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace zelvanto::platform::win
