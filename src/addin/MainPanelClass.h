// Where the main panel's window class and the image lists come from. The add-in library holds
// no widgets: the module, which links the user-interface library, hands them over before
// the library starts. Without it the class is registered as unavailable.
#pragma once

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

}  // namespace zelvanto
