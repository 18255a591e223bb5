/*
 * Creates one private folder per test process under the system temporary folder, with home,
 * config, temp and registry folders inside, and points HOME, XDG_CONFIG_HOME, TMPDIR and
 * ZELVANTO_REGISTRY_ROOT at them. Every path helper derives from the one root that SetUp stores,
 * so SetUp must run before them; TearDown removes the whole tree.
 */
#include "support/IsolatedEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace zelvanto::testing {

namespace {
// A function-local static: the root is an empty path until SetUp fills it.
std::filesystem::path& RootSlot() {
    static std::filesystem::path root;
    return root;
}
}  // namespace

void IsolatedEnvironment::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zelvanto-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer with a unique suffix and creates the folder, so
    // it needs the writable buffer that data() gives.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot create the test's private folder");
    RootSlot() = pattern;
    for (const auto& dir : {Home(), ConfigHome(), TempDir(), RegistryRoot()})
        std::filesystem::create_directories(dir);
    // The user's own temporary folder and registry, whatever the umask: a folder others may
    // write to is not taken as either.
    for (const auto& dir : {TempDir(), RegistryRoot()})
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    // The overwrite flag 1 replaces whatever value the environment already held.
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    setenv("TMPDIR", TempDir().c_str(), 1);
    setenv("ZELVANTO_REGISTRY_ROOT", RegistryRoot().c_str(), 1);
}

std::filesystem::path IsolatedEnvironment::Root() {
    return RootSlot();
}

void IsolatedEnvironment::TearDown() {
    // An empty root means SetUp never finished, so there is nothing to remove.
    if (RootSlot().empty() || std::getenv("ZELVANTO_KEEP_TEST_FILES")) return;
    std::error_code ignored;
    std::filesystem::remove_all(RootSlot(), ignored);
}

std::filesystem::path TestModelsDir() {
    if (const char* dir = std::getenv("ZELVANTO_MODELS_DIR")) return dir;
    return std::filesystem::path(ZELVANTO_SOURCE_DIR) / "tests" / "data" / "models";
}

std::filesystem::path CopyTestModel(const std::string& fileName) {
    const auto target = IsolatedEnvironment::Root() / fileName;
    std::filesystem::copy_file(TestModelsDir() / fileName, target,
                               std::filesystem::copy_options::overwrite_existing);
    // The copy may carry a read-only mode from the source; add grants owner read and write and
    // keeps the other bits.
    std::filesystem::permissions(
        target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::add);
    return target;
}

}  // namespace zelvanto::testing
