// Sanitizer settings of the test programs that run the browser engine (Chromium inside Qt
// WebEngine, an uninstrumented prebuilt library). Under AddressSanitizer:
// - the engine deletes some of its own objects through a base of another size, which ASan
//   reports as a new/delete type mismatch inside the engine; that check is off here;
// - the engine and fontconfig keep allocations for the process's lifetime that they never
//   free; a leak whose stack passes through them is not reported.
// Options given in ASAN_OPTIONS and LSAN_OPTIONS come on top; our own code stays checked
// for every other fault, and for leaks outside those two libraries.
extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
}
