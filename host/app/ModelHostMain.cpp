// model-host: the stand-in for Enterprise Architect on Linux.
#include "Program.h"

// The program's file version, which the add-in reads as EA's (exported for it).
extern "C" __attribute__((visibility("default"))) const char ProgramFileVersion[] = "16.1.0.1628";

int main(int argc, char** argv) {
    return modelhost::RunProgram(argc, argv);
}
