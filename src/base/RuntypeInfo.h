// One run type (processing mode) offered by the service configuration.
#pragma once

#include <string>

namespace zelvanto {

class TRuntypeInfo {
  public:
    TRuntypeInfo(std::string Name, std::string Description, std::string Project);
    // A copy of another run type's three texts.
    explicit TRuntypeInfo(const TRuntypeInfo& RuntypeInfo) = default;
    TRuntypeInfo& operator=(const TRuntypeInfo&) = delete;

    const std::string& Name() const { return FName; }
    const std::string& Description() const { return FDescription; }
    const std::string& Project() const { return FProject; }

  private:
    std::string FName;
    std::string FDescription;
    std::string FProject;
};

}  // namespace zelvanto
