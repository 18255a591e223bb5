// The add-in module loaded as the host loads it: dlopen into a process with its own HOME,
// XDG_CONFIG_HOME, TMPDIR and registry root.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/com/ClassCreation.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Registry.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "typelib/EAZelvantoAddin_TLB.h"

using namespace zelvanto;
using namespace zelvanto::platform::com;
using zelvanto::testing::IsolatedEnvironment;
namespace fs = std::filesystem;

namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using NoArgumentFn = HRESULT (*)();
using InstallFn = HRESULT (*)(BOOL, const OLECHAR*);

// The module's path as the build passes it in through ZELVANTO_ADDIN_MODULE. Both dlopen and the
// expected registry entries use this exact string (InprocServer32, ToolboxBitmap32 and the type
// library's win64 entry), so registration must write the path as given here.
const std::string ModulePath = ZELVANTO_ADDIN_MODULE;

// Reads the whole file in binary mode, so CRLF line ends reach the log checks unchanged. A file
// that cannot be opened yields an empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads the module with its standard error captured, as its records go there until the
// rolling log file is configured.
class AddinLibrary : public ::testing::Test {
  protected:
    // Captures what the module writes to file descriptor 2 while it loads. stderr is flushed
    // before the swap, so text buffered earlier does not land in the capture file. It is flushed
    // again after dlopen, so the module's buffered records reach the file before the original
    // descriptor is restored.
    void Load() {
        const fs::path captured = IsolatedEnvironment::Root() / "stderr.txt";
        std::fflush(stderr);
        // A copy of the real stderr, kept so that fd 2 can be pointed back at it once the module
        // has loaded.
        const int saved = ::dup(2);
        const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at a
        // later call. RTLD_LOCAL keeps the module's symbols out of the global scope, so the dlsym
        // calls below only see what the module itself exports.
        module_ = ::dlopen(ModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        // Checked only after the descriptors are restored and closed, so a failed load still
        // leaves fd 2 as it was.
        ASSERT_NE(module_, nullptr) << ::dlerror();
        loadOutput_ = ReadAll(captured);
        // All five server entry points must resolve, or the fixture is unusable.
        getClassObject = reinterpret_cast<GetClassObjectFn>(::dlsym(module_, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<NoArgumentFn>(::dlsym(module_, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<NoArgumentFn>(::dlsym(module_, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<NoArgumentFn>(::dlsym(module_, "DllUnregisterServer"));
        install = reinterpret_cast<InstallFn>(::dlsym(module_, "DllInstall"));
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer &&
                    install);
    }
    // The module stays mapped when ZELVANTO_KEEP_MODULE is set in the environment. module_ stays
    // null when Load was never called or dlopen failed, and then nothing is closed.
    void TearDown() override {
        if (module_ && !std::getenv("ZELVANTO_KEEP_MODULE")) ::dlclose(module_);
    }

    // Uses EXPECT rather than ASSERT, so a class the module refuses yields an empty pointer, and
    // callers can test that pointer with EXPECT_TRUE.
    ComPtr<IClassFactory> Factory(const CLSID& clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(clsid, IClassFactory::iid, factory.PutVoid()), S_OK);
        return factory;
    }

    // The folder that loading the module creates or prunes, under the isolated TMPDIR.
    fs::path BrowserDataFolder() const {
        return IsolatedEnvironment::TempDir() / "EAZelvantoAddIn";
    }

    void* module_ = nullptr;
    std::string loadOutput_;
    GetClassObjectFn getClassObject = nullptr;
    NoArgumentFn canUnloadNow = nullptr;
    NoArgumentFn registerServer = nullptr;
    NoArgumentFn unregisterServer = nullptr;
    InstallFn install = nullptr;
};

using Entries = std::map<std::string, std::string>;  // "key|value name" -> text

// Every key and value under "Software\Classes" of a hive, in upper case keys.
Entries HiveEntries(RegistryHive hive) {
    // Keys each string value as "key|name". A value that GetString cannot return becomes "?",
    // which matches no expected text.
    Entries entries;
    const Registry registry = Registry::Load(hive);
    for (const auto& key : registry.KeyPaths()) {
        const auto names = registry.ValueNames(key);
        // A key with neither values nor subkeys still gets an entry, marked "(no values)". This is
        // how the empty Control key can be compared.
        if (names.empty() && registry.SubKeyNames(key).empty()) entries[key + "|(no values)"] = "";
        for (const auto& name : names)
            entries[key + "|" + name] = registry.GetString(key, name).value_or("?");
    }
    return entries;
}

// The entries that registering the module writes.
Entries ExpectedEntries() {
    // Builds the full expected set by hand from the class, interface and type library GUIDs.
    // Registering the module must produce exactly this map, no more and no less.
    const std::string c = "Software\\Classes\\";
    const std::string lib = "{CFEDE737-2DA2-4BB5-80DB-4ADFBA797653}";
    Entries e;
    struct Class {
        const char* name;
        const char* clsid;
        const char* doc;
        int bitmap;  // -1: no control
    };
    const Class classes[] = {
        {"Addin64", "{78D9FFEC-B272-42E3-A4D2-1572B73446C3}", "Addin Object", -1},
        {"ZelvantoFrm64", "{952C68CE-170B-4737-92AF-3DB437E08B84}", "ZelvantoFrm Control", 2},
        {"MessagesFrm64", "{010825FA-C90F-401E-9ADD-9D08827D8959}", "MessagesFrm Control", 1},
        {"JobListFrm64", "{EA71849D-809A-4E4E-AD7C-256BF0D431A5}", "JobListFrm Control", 0},
        {"ReportFrm64", "{9B07C125-F96F-4542-9807-B42D0177F297}", "ReportFrm Control", 0},
    };
    // Every class gets a CLSID key with its description, server path, ProgID, TypeLib and Version,
    // plus a ProgID key that points back to the CLSID. Only classes with a bitmap index (the four
    // window controls) also get the control entries. For example, ZelvantoFrm64 gets
    // ToolboxBitmap32 = ModulePath + ",2", while Addin64 (-1) stops at the continue.
    for (const auto& k : classes) {
        const std::string key = c + "CLSID\\" + k.clsid;
        const std::string progId = std::string("EAZelvantoAddin.") + k.name;
        e[key + "|"] = k.doc;
        e[key + "\\InprocServer32|"] = ModulePath;
        e[key + "\\ProgID|"] = progId;
        e[key + "\\TypeLib|"] = lib;
        e[key + "\\Version|"] = "1.0";
        e[c + progId + "|"] = k.doc;
        e[c + progId + "\\Clsid|"] = k.clsid;
        if (k.bitmap < 0) continue;
        e[key + "\\InprocServer32|ThreadingModel"] = "Apartment";
        // The Control key is written with no values. It therefore appears only through the "(no
        // values)" marker, which Ours keeps.
        e[key + "\\Control|(no values)"] = "";
        e[key + "\\MiscStatus|"] = "0";
        e[key + "\\MiscStatus\\1|"] = "205201";
        e[key + "\\ToolboxBitmap32|"] = ModulePath + "," + std::to_string(k.bitmap);
        e[key + "\\Verb\\0|"] = "Properties,0,2";
    }
    // The type library's version key: its name, FLAGS, the win64 module path under 409, and
    // HELPDIR, which is the module's folder.
    const std::string version = c + "TypeLib\\" + lib + "\\1.0";
    e[version + "|"] = "EAZelvantoAddin";
    e[version + "\\FLAGS|"] = "2";
    e[version + "\\409\\win64|"] = ModulePath;
    e[version + "\\HELPDIR|"] = fs::path(ModulePath).parent_path().string();
    const std::pair<const char*, const char*> interfaces[] = {
        {"IAddin", "{0AB482B3-5ADA-4ACD-A57D-12A6015A3792}"},
        {"IZelvantoFrm", "{3B307B0B-93EF-4A1B-BCD4-DCE0FCEE7B27}"},
        {"IZelvantoFrmEvents", "{8368CF48-2BAA-4FBC-904C-7EFCD5A144BF}"},
        {"IMessagesFrm", "{1A7A3E77-0083-4530-9A0F-7EB2EEC4434E}"},
        {"IMessagesFrmEvents", "{18AB9E95-F456-421C-9CCD-C10437DB7AF6}"},
        {"IJobListFrm", "{73D22E53-0FDA-423C-9C43-22636FD1D9CC}"},
        {"IJobListFrmEvents", "{A8B74623-DD70-446C-84C8-F1001A669427}"},
        {"IReportFrm", "{CD02575D-32F2-487C-81E5-92A8B14B20CF}"},
        {"IReportFrmEvents", "{DFD6F3B7-401C-48CF-94DA-8642AEC5E293}"},
    };
    // Every interface gets the same five entries. The proxy/stub CLSID is chosen by name: names
    // ending in "Events" take the first GUID, all others the second. The same value goes under
    // both ProxyStubClsid and ProxyStubClsid32.
    for (const auto& [name, iid] : interfaces) {
        const std::string key = c + "Interface\\" + iid;
        const bool events = std::string(name).ends_with("Events");
        const std::string proxy = events ? "{00020420-0000-0000-C000-000000000046}"
                                         : "{00020424-0000-0000-C000-000000000046}";
        e[key + "|"] = name;
        e[key + "\\ProxyStubClsid|"] = proxy;
        e[key + "\\ProxyStubClsid32|"] = proxy;
        e[key + "\\TypeLib|"] = lib;
        e[key + "\\TypeLib|Version"] = "1.0";
    }
    return e;
}

// Our entries among a hive's entries: everything but the bare parent keys.
Entries Ours(const Entries& all) {
    // Drops every "(no values)" marker except the one for a Control key. A parent key left with
    // neither values nor subkeys therefore does not count, and after unregistering the result can
    // be empty.
    Entries result;
    for (const auto& [key, value] : all)
        if (!key.ends_with("|(no values)") || key.find("\\Control|") != std::string::npos)
            result[key] = value;
    return result;
}

}  // namespace

// Looks up symbols through the module's own handle, under both a mangled and a plain name. Each
// lookup must fail, so only the server entry points are visible.
TEST_F(AddinLibrary, ExportsOnlyTheServerEntryPoints) {
    Load();
    for (const char* hidden :
         {"_ZN8zelvanto14LibraryStartupEv", "LibraryStartup", "_ZN8zelvanto3LogEv"})
        EXPECT_EQ(::dlsym(module_, hidden), nullptr) << hidden;
}

// The log lives under XDG_CONFIG_HOME. Each record ends in CRLF, and the start record must come
// before the temporary-directory record.
TEST_F(AddinLibrary, MainBlockRecordsStartAndTemporaryDirectoryInTheLog) {
    Load();
    const fs::path log = IsolatedEnvironment::ConfigHome() / "TessivarSolutions" /
                         "EAZelvantoAddin" / "EAZelvantoAddin64.log";
    ASSERT_TRUE(fs::exists(log));
    const std::string records = ReadAll(log);
    const std::string folder = IsolatedEnvironment::TempDir().string() + "/EAZelvantoAddIn";
    // Only the record's prefix is matched; the text inside the parentheses is not checked.
    const auto start = records.find("[info] Addin (");
    ASSERT_NE(start, std::string::npos) << records;
    EXPECT_NE(records.find(" - Starting EAZelvantoAddin ...\r\n"), std::string::npos) << records;
    EXPECT_NE(records.find(" - Using temporary directory: \"" + folder + "\"\r\n"),
              std::string::npos)
        << records;
    EXPECT_LT(records.find("Starting EAZelvantoAddin"), records.find("Using temporary directory"));
}

// The settings file must be absent before loading, so it is the module's load that creates it and
// writes the "app-settings" text.
TEST_F(AddinLibrary, LoadingCreatesTheSettingsFile) {
    const fs::path ini = IsolatedEnvironment::ConfigHome() / "TessivarSolutions" /
                         "EAZelvantoAddin" / "EAZelvantoAddin.ini";
    EXPECT_FALSE(fs::exists(ini));
    Load();
    EXPECT_TRUE(fs::exists(ini));
    EXPECT_NE(ReadAll(ini).find("app-settings"), std::string::npos);
}

// lstat does not follow links, so a symlink at this path would fail the S_ISDIR check. The folder
// must be a real directory with mode 0700, owned by the effective user.
TEST_F(AddinLibrary, MissingBrowserDataFolderIsCreatedForTheUserAlone) {
    Load();
    struct stat info {};
    ASSERT_EQ(::lstat(BrowserDataFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// After loading, subfolders are gone, including nested ones with files in them. Plain files stay.
// The symlink itself stays and is not followed, so the file in the folder it points to survives.
TEST_F(AddinLibrary, BrowserDataFolderLosesItsSubfoldersAndKeepsItsFiles) {
    const fs::path folder = BrowserDataFolder();
    fs::create_directories(folder / "EBWebView" / "Default" / "Cache");
    std::ofstream(folder / "EBWebView" / "Default" / "Cache" / "data") << "cached";
    fs::create_directories(folder / "Other");
    std::ofstream(folder / "kept.txt") << "stays";
    const fs::path outside = IsolatedEnvironment::Root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious") << "not ours to delete";
    fs::create_directory_symlink(outside, folder / "link");
    Load();
    EXPECT_FALSE(fs::exists(folder / "EBWebView"));
    EXPECT_FALSE(fs::exists(folder / "Other"));
    EXPECT_EQ(ReadAll(folder / "kept.txt"), "stays");
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_TRUE(fs::exists(outside / "precious"));
}

// A subfolder owned by another user is kept with all its contents, while our own subfolder is
// removed. GiveToAnotherUser needs privileges, so without them the test is skipped.
TEST_F(AddinLibrary, BrowserDataFolderKeepsAnotherUsersSubfolder) {
    const fs::path folder = BrowserDataFolder();
    fs::create_directories(folder / "theirs" / "deep");
    std::ofstream(folder / "theirs" / "deep" / "data") << "theirs";
    fs::create_directories(folder / "ours");
    if (!zelvanto::testing::GiveToAnotherUser(folder / "theirs"))
        GTEST_SKIP() << zelvanto::testing::NeedsRootToGiveAway;
    Load();
    EXPECT_EQ(ReadAll(folder / "theirs" / "deep" / "data"), "theirs");
    EXPECT_FALSE(fs::exists(folder / "ours"));
}

// Here the whole folder belongs to an owner other than the test's user. Loading must leave its
// subfolder alone and still serve classes.
TEST_F(AddinLibrary, BrowserDataFolderOfAnotherUserIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    const fs::path folder = BrowserDataFolder();
    fs::create_directories(folder / "Sub");
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    Load();
    EXPECT_TRUE(fs::exists(folder / "Sub"));
    // The library loads all the same and serves its classes.
    EXPECT_TRUE(Factory(CLASS_Addin64));
}

// The child loads the module and leaves through std::exit without calling dlclose, so the module's
// teardown runs at process exit. A crash there shows up as a signal (WIFEXITED false). Exit code 3
// marks a failed dlopen. Output is flushed before fork so the child does not write the parent's
// buffered text a second time.
TEST_F(AddinLibrary, UnloadsCleanlyAtProcessExitWithoutDlclose) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void* module = ::dlopen(ModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::exit(module ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Each of the five class IDs yields a factory. An interface ID asked for as a class gets
// CLASS_E_CLASSNOTAVAILABLE, and the out pointer stays null.
TEST_F(AddinLibrary, ServesItsFiveClassesAndNoOther) {
    Load();
    for (const CLSID& clsid : {CLASS_Addin64, CLASS_ZelvantoFrm64, CLASS_MessagesFrm64,
                               CLASS_JobListFrm64, CLASS_ReportFrm64})
        EXPECT_TRUE(Factory(clsid)) << GuidToString(clsid);
    ComPtr<IClassFactory> none;
    EXPECT_EQ(getClassObject(IID_IAddin, IClassFactory::iid, none.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(none);
}

// DllCanUnloadNow answers S_FALSE while an object lives or a server lock is held, and S_OK
// otherwise. Holding the factory pointer alone does not block unloading: after addin.Reset the
// answer is S_OK while the factory is still held.
TEST_F(AddinLibrary, ObjectsAndLocksGovernUnloading) {
    Load();
    EXPECT_EQ(canUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory = Factory(CLASS_Addin64);
    ComPtr<IAddin> addin;
    ASSERT_EQ(factory->CreateInstance(nullptr, IAddin::iid, addin.PutVoid()), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    addin.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    factory->LockServer(1);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

// Name lookup ignores case: the all-lowercase "ea_oncontextitemchanged" still resolves to dispid
// 9.
TEST_F(AddinLibrary, AddinObjectAnswersLateBoundCallsWithItsDispids) {
    Load();
    ComPtr<IDispatch> addin;
    ASSERT_EQ(Factory(CLASS_Addin64)->CreateInstance(nullptr, IDispatch::iid, addin.PutVoid()),
              S_OK);
    EXPECT_EQ(GetDispId(addin.Get(), "EA_Connect"), 1);
    EXPECT_EQ(GetDispId(addin.Get(), "ea_oncontextitemchanged"), 9);
    // Without a repository EA's version cannot be read: the call fails with a message.
    EXPECT_THROW(CallMethod(addin.Get(), "EA_Connect", {Variant::FromDispatch(nullptr)}),
                 OleException);
    // EA_GetMenuState with a null repository must run without throwing. The two by-reference flags
    // are only passed, not checked afterwards.
    VARIANT_BOOL enabled = VARIANT_TRUE, checked = VARIANT_FALSE;
    CallMethod(addin.Get(), "EA_GetMenuState",
               {Variant::FromDispatch(nullptr), Variant::FromString(""),
                Variant::FromString("-&Zelvanto SaaS (Tessivar)"), Variant::FromString("&About"),
                Variant::RefBool(&enabled), Variant::RefBool(&checked)});
    EXPECT_THROW(CallMethod(addin.Get(), "EA_FileOpen"),
                 OleException);  // the repository is missing
    EXPECT_TRUE(addin.As<IAddin>());
}

// This process has no user-interface application, as a tool that only registers the library.
TEST_F(AddinLibrary, CreatingAWindowFailsWithAClearMessage) {
    // This first call discards any error info left over, so the info taken after CreateInstance
    // belongs to this failure.
    Load();
    TakeErrorInfo();
    ComPtr<IUnknown> window;
    EXPECT_EQ(
        Factory(CLASS_MessagesFrm64)->CreateInstance(nullptr, IUnknown::iid, window.PutVoid()),
        E_FAIL);
    EXPECT_FALSE(window);
    const auto info = TakeErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_NE(info->description.find("EAZelvantoAddin.MessagesFrm64 cannot be created"),
              std::string::npos)
        << info->description;
}

// Registering writes exactly the expected entries to the machine hive and never creates the
// current-user hive file. Unregistering removes every entry of ours.
TEST_F(AddinLibrary, RegisterServerWritesExactlyTheEntriesPerMachine) {
    Load();
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(Ours(HiveEntries(RegistryHive::LocalMachine)), ExpectedEntries());
    EXPECT_FALSE(fs::exists(Registry::HiveFile(RegistryHive::CurrentUser)));
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_TRUE(Ours(HiveEntries(RegistryHive::LocalMachine)).empty());
}

// DllInstall matches the command "user" without regard to case. Each case installs into the
// current-user hive only, and install(0) removes the entries again before the next spelling is
// tried.
TEST_F(AddinLibrary, InstallForTheUserWritesTheUsersClassesInAnyCase) {
    Load();
    for (const std::u16string command : {u"user", u"USER", u"User"}) {
        ASSERT_EQ(install(1, command.c_str()), S_OK);
        EXPECT_EQ(Ours(HiveEntries(RegistryHive::CurrentUser)), ExpectedEntries());
        EXPECT_FALSE(fs::exists(Registry::HiveFile(RegistryHive::LocalMachine)));
        ASSERT_EQ(install(0, command.c_str()), S_OK);
        EXPECT_TRUE(Ours(HiveEntries(RegistryHive::CurrentUser)).empty());
    }
}

// A null command, an empty one, "users" and "machine" all register for the machine. Only the whole
// word "user" selects the current user.
TEST_F(AddinLibrary, InstallWithAnyOtherCommandLineRegistersForTheMachine) {
    Load();
    for (const OLECHAR* command :
         {static_cast<const OLECHAR*>(nullptr), u"", u"users", u"machine"}) {
        ASSERT_EQ(install(1, command), S_OK);
        EXPECT_EQ(Ours(HiveEntries(RegistryHive::LocalMachine)), ExpectedEntries());
        EXPECT_FALSE(fs::exists(Registry::HiveFile(RegistryHive::CurrentUser)));
        ASSERT_EQ(install(0, command), S_OK);
    }
}

// A hive file with an unparsable line makes the per-user install answer E_FAIL. The file's bytes
// must stay unchanged, and the machine hive must not be created.
TEST_F(AddinLibrary, AFailingRegistrationAnswersEFailAndLeavesTheHiveAsItWas) {
    Load();
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    const std::string damaged = "; Zelvanto registry hive\n[Key]\nbroken line\n";
    std::ofstream(file, std::ios::binary) << damaged;
    EXPECT_EQ(install(1, u"user"), E_FAIL);
    EXPECT_EQ(ReadAll(file), damaged);
    EXPECT_FALSE(fs::exists(Registry::HiveFile(RegistryHive::LocalMachine)));
}

// After a per-user install the host's path works: the ProgID resolves to the CLSID, and
// CreateOleObject loads the module through the registry. A window class still fails with E_FAIL
// and a message, and an unknown ProgID throws.
TEST_F(AddinLibrary, HostCreatesTheAddinThroughTheRegistry) {
    Load();
    ASSERT_EQ(install(1, u"user"), S_OK);
    EXPECT_EQ(CLSIDFromProgID("EAZelvantoAddin.Addin64"), CLASS_Addin64);
    auto addin = CreateOleObject<IDispatch>("EAZelvantoAddin.Addin64");
    ASSERT_TRUE(addin);
    EXPECT_EQ(GetDispId(addin.Get(), "EA_MenuClick"), 5);
    try {
        // No user-interface application here: the window cannot be made.
        CreateOleObject<IDispatch>("EAZelvantoAddin.ReportFrm64");
        FAIL() << "a window was created";
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), E_FAIL);
        EXPECT_NE(std::string(e.what()).find("cannot be created"), std::string::npos) << e.what();
    }
    EXPECT_THROW(CLSIDFromProgID("EAZelvantoAddin.Nothing"), OleException);
    addin.Reset();
    // The object is released first because DllCanUnloadNow answers S_FALSE while it lives. Only
    // then can CoFreeUnusedLibraries unload the module and bring the count to zero.
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedClassModuleCount(), 0u);
}
