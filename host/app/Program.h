// The host program: registers an add-in library, or runs the host with its window, the
// listed add-ins, an optional model and an optional script.
#pragma once

namespace modelhost {

// The program's whole run; answers its exit status (2 for a wrong command line).
int RunProgram(int argc, char** argv);

}  // namespace modelhost
