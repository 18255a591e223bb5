// Where the main panel's window class comes from. The core library holds no widgets: the
// module, which links the user-interface library, hands the real registration over before
// the library starts. Without it the class is registered as unavailable.
#pragma once

#include "platform/com/ClassFactory.h"

namespace zelvanto {

using TWindowClassRegistration = platform::com::ClassRegistration (*)();

// Call before LibraryStartup; nullptr goes back to the unavailable class.
void SetZelvantoFrmClass(TWindowClassRegistration Registration);

}  // namespace zelvanto
