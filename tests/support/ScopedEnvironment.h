// Environment variables set for one test and given back their old values afterwards, so a
// test program that runs all its tests in one process leaves no test another's setting.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zelvanto::testing {

class ScopedEnvironmentVariable {
  public:
    // Sets `name` to `value`; without a value the variable is removed.
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
        : FName(std::move(name)) {
        if (const char* old = std::getenv(FName.c_str())) FOld = old;
        Set(value);
    }
    ~ScopedEnvironmentVariable() { Set(FOld); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    void Set(const std::optional<std::string>& value) const {
        if (value)
            setenv(FName.c_str(), value->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

    std::string FName;
    std::optional<std::string> FOld;
};

}  // namespace zelvanto::testing
