// The XML document of one job report.
#pragma once

#include <string>

#include "JobScenario.h"

namespace refservice {

class ReportDocument {
  public:
    ReportDocument(const ReportStep& step, std::string zipPath, std::string docPath)
        : FStep(step), FZipPath(std::move(zipPath)), FDocPath(std::move(docPath)) {}
    std::string Text() const;

  private:
    const ReportStep& FStep;
    std::string FZipPath;
    std::string FDocPath;
};

}  // namespace refservice
