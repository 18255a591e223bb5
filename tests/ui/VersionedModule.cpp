// A module that declares its file version, as a module with a version resource does.
extern "C" __attribute__((visibility("default"))) const char ModuleFileVersion[] = "4.2.1.0";
