// The one base of every exception the add-in and its platform layers raise.
#pragma once

#include <stdexcept>
#include <string>

namespace zelvanto::platform {

// Carries the message that a caller shows or logs; subclasses add detail.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

}  // namespace zelvanto::platform
