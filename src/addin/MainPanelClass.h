// Where the main panel's window class and the image lists come from. The add-in library holds
// no widgets: the module, which links the user-interface library, hands them over before
// the library starts. Without it the class is registered as unavailable.
#pragma once

#include <string>

#include "platform/com/ClassFactory.h"

namespace zelvanto {

using TWindowClassRegistration = platform::com::ClassRegistration (*)();

// Call before LibraryStartup; nullptr goes back to the unavailable class.
void SetZelvantoFrmClass(TWindowClassRegistration Registration);
// The job list's window class, handed over the same way.
void SetJobListFrmClass(TWindowClassRegistration Registration);

// The shared image lists' unit, which lives in the user-interface library as well: run after
// the log and before the windows' classes. Call before LibraryStartup; nullptr skips it.
void SetImageListUnit(void (*Initialize)(), void (*Finalize)());

// The messages and report windows' classes, handed over like the panel's.
void SetMessagesFrmClass(TWindowClassRegistration Registration);
void SetReportFrmClass(TWindowClassRegistration Registration);

// The embedded browsers' loader, which lives with the windows: Start creates and starts it
// for the browser data folder (the main block's last steps); NotStarted, when the main block
// failed before that, leaves a loader that reports the reason to the tabs; Destroy frees it
// after every unit's finalization. Call before LibraryStartup; nullptr skips it.
void SetWebViewLoaderUnit(void (*Start)(const std::string& UserDataFolder),
                          void (*NotStarted)(const std::string& Reason), void (*Destroy)());

}  // namespace zelvanto
