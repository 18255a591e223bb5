// Gives a test process a private HOME, XDG_CONFIG_HOME, TMPDIR and registry root,
// so no test touches a real user's settings, log or registry.
#pragma once

#include <filesystem>
#include <string>

namespace zelvanto::testing {

class IsolatedEnvironment {
  public:
    // Creates the folders under a fresh temporary directory and points the variables there.
    static void SetUp();
    // The private folder of this test process.
    static std::filesystem::path Root();
    static std::filesystem::path Home() { return Root() / "home"; }
    static std::filesystem::path ConfigHome() { return Root() / "config"; }
    static std::filesystem::path TempDir() { return Root() / "tmp"; }
    static std::filesystem::path RegistryRoot() { return Root() / "registry"; }
    // Removes the private folder (unless ZELVANTO_KEEP_TEST_FILES is set).
    static void TearDown();
};

// The real EA models of the tests (tests/data/models, or ZELVANTO_MODELS_DIR when set);
// copy before opening.
std::filesystem::path TestModelsDir();
// Copies one of those models into the test's private folder and returns the copy's path.
std::filesystem::path CopyTestModel(const std::string& fileName);

}  // namespace zelvanto::testing
