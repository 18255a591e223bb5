/*
 * Loads the thrower library with dlopen, finds its exported C functions by name with dlsym, and
 * checks that a throw inside the library reaches the library's own notifier only between
 * LibraryStartTracking and LibraryStopTracking.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// unique_ptr never calls its deleter on a null pointer, so dlclose only ever gets a handle that
// dlopen returned, even when the ASSERT below ends the test early.
struct TLibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

template <typename TFunction>
TFunction* Symbol(void* library, const char* name) {
    // dlsym gives null for a name the library does not export, which the combined ASSERT below
    // catches before any call.
    return reinterpret_cast<TFunction*>(::dlsym(library, name));
}

TEST(LoadedLibraryTest, ThrowsOfALibraryLoadedWithDlopenAreSeen) {
    std::unique_ptr<void, TLibraryCloser> library(
        ::dlopen(ZELVANTO_THROWER_LIBRARY, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << ::dlerror();
    auto* start = Symbol<void()>(library.get(), "LibraryStartTracking");
    auto* stop = Symbol<void()>(library.get(), "LibraryStopTracking");
    auto* throwAndCatch = Symbol<int()>(library.get(), "LibraryThrowAndCatch");
    auto* seenCount = Symbol<int()>(library.get(), "LibrarySeenCount");
    auto* lastClass = Symbol<const char*()>(library.get(), "LibraryLastClass");
    ASSERT_TRUE(start && stop && throwAndCatch && seenCount && lastClass);

    start();
    EXPECT_EQ(throwAndCatch(), 1);
    EXPECT_EQ(seenCount(), 1);
    EXPECT_EQ(std::string(lastClass()), "std::out_of_range");
    // After stop, the throw is still caught (1), but the notifier registration has been reset, so
    // the count stays at 1.
    stop();
    EXPECT_EQ(throwAndCatch(), 1);
    EXPECT_EQ(seenCount(), 1);
}

}  // namespace
