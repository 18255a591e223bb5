// A stand-in for the report tab: records the repository it is given and where it is sent.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "support/WindowDouble.h"

namespace zelvanto::testing {

class TReportFrmDouble : public TWindowDouble<IReportFrm> {
  public:
    std::vector<std::string> Navigated;
    IDualRepository* Repository = nullptr;
    HRESULT Set_Repository(IDualRepository* Value) override { return Repository = Value, S_OK; }
    HRESULT Navigate(BSTR Url) override {
        return Navigated.push_back(platform::com::BstrToUtf8(Url)), S_OK;
    }
};

}  // namespace zelvanto::testing
