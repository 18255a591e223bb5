// A shared library that a test loads with dlopen, as the host loads the add-in: its own throws
// must reach the notifiers of its own copy of the exception tracking.
#include <stdexcept>
#include <string>

#include "platform/stacktrace/ExceptionTracking.h"

namespace {

namespace st = zelvanto::platform::stacktrace;

int gSeen = 0;
std::string gLastClass;
st::TExceptNotifierRegistration gRegistration;

[[gnu::noinline]] void ThrowInsideTheLibrary() {
    throw std::out_of_range("inside the library");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void LibraryStartTracking() {
    st::AddTrackingOptions(st::toExceptionFrames);
    st::StartExceptionTracking();
    gRegistration =
        st::TExceptNotifierRegistration([](const st::TExceptObject& object, void*, bool) {
            ++gSeen;
            gLastClass = object.ClassName();
        });
}

extern "C" __attribute__((visibility("default"))) void LibraryStopTracking() {
    gRegistration.Reset();
    st::StopExceptionTracking();
}

extern "C" __attribute__((visibility("default"))) int LibraryThrowAndCatch() {
    try {
        ThrowInsideTheLibrary();
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int LibrarySeenCount() {
    return gSeen;
}

extern "C" __attribute__((visibility("default"))) const char* LibraryLastClass() {
    return gLastClass.c_str();
}
