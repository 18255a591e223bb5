#include "base/Globals.h"
#include "platform/ConstInit.h"

namespace zelvanto {

// constinit: the library's load hook may run before this unit's own initializers.
constinit platform::com::ComPtr<IMessagesFrm> MessageFrm;
constinit platform::com::ComPtr<IJobListFrm> JobListFrm;
constinit platform::com::ComPtr<IReportFrm> ReportFrm;
ZELVANTO_CONSTINIT std::string EAVersion;

void FinalizeGlobals() {
    MessageFrm.Reset();
    JobListFrm.Reset();
    ReportFrm.Reset();
    EAVersion.clear();
}

}  // namespace zelvanto
