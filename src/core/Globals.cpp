#include "core/Globals.h"

namespace zelvanto {

platform::com::ComPtr<IMessagesFrm> MessageFrm;
platform::com::ComPtr<IJobListFrm> JobListFrm;
platform::com::ComPtr<IReportFrm> ReportFrm;
std::string EAVersion;

void FinalizeGlobals() {
    MessageFrm.Reset();
    JobListFrm.Reset();
    ReportFrm.Reset();
    EAVersion.clear();
}

}  // namespace zelvanto
