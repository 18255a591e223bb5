// A test program that plays the host program declares its version the way the host does:
// the add-in reads this exported symbol as EA's file version.
extern "C" __attribute__((visibility("default"))) const char ProgramFileVersion[] = "16.1.0.1628";
