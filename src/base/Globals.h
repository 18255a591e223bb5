// Values that the whole add-in shares: the names and references of its three tabs, and
// EA's version text.
#pragma once

#include <string>

#include "platform/com/Unknown.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

// The names under which the tabs are added to, looked up in and removed from EA's main view.
inline constexpr const char* MessagesTabName = "Zelvanto Messages";
inline constexpr const char* JobListTabName = "Zelvanto Joblist";
inline constexpr const char* ReportTabName = "Zelvanto Report";

// The open tabs, or empty; set when a tab is created and cleared when the add-in removes
// it or ends. Used on EA's user-interface thread only.
extern platform::com::ComPtr<IMessagesFrm> MessageFrm;
extern platform::com::ComPtr<IJobListFrm> JobListFrm;
extern platform::com::ComPtr<IReportFrm> ReportFrm;

// EA's version and edition, sent as the "EA-Version" header; set once when EA connects,
// before any request is made; empty until then.
extern std::string EAVersion;

// The unit's finalization: clears the three tab references and EAVersion.
void FinalizeGlobals();

}  // namespace zelvanto
