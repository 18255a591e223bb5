#include "addin/EAZelvantoAddin.h"
#include "platform/ConstInit.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "addin/Addin.h"
#include "addin/MainPanelClass.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "platform/Text.h"
#include "platform/com/Bstr.h"
#include "platform/com/TypeLibrary.h"
#include "platform/win/Folders.h"
#include "platform/win/OwnFolders.h"
#include "service/OAuth2.h"
#include "service/Settings.h"
#include "typelib/ClassRegistrations.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

using namespace platform::com;
namespace fs = std::filesystem;

// constinit: the load hook may run before this unit's own initializers.
ZELVANTO_CONSTINIT std::string UserDataFolder;

namespace {

// ---- the units' initializations and finalizations, in load order ----------------------

void InitializeOAuth2() {
    OAuth2Authentication = std::make_unique<TOAuth2Authentication>();
}
void FinalizeOAuth2() {
    OAuth2Authentication.reset();
}

void InitializeSettings() {
    ZelvantoSettings = std::make_unique<TSettings>();
}
void FinalizeSettings() {
    ZelvantoSettings.reset();
}
void ConfigureAddinLog() {
    ConfigureLog(GetRoamingFolderPath());
}

// The windows register their real factories when they are built; until then their
// classes are described and registered, and creating one fails with a clear error.
// constinit: the module sets it from its load hook, before any initializer may have run.
ZELVANTO_CONSTINIT TWindowClassRegistration ZelvantoFrmRegistration = nullptr;
ZELVANTO_CONSTINIT TWindowClassRegistration MessagesFrmRegistration = nullptr;
ZELVANTO_CONSTINIT TWindowClassRegistration ReportFrmRegistration = nullptr;

void RegisterZelvantoFrmClass() {
    ComServer().RegisterClass(ZelvantoFrmRegistration ? ZelvantoFrmRegistration()
                                                      : UnavailableWindowClass("ZelvantoFrm64", 2));
}
void RegisterMessagesFrmClass() {
    ComServer().RegisterClass(MessagesFrmRegistration ? MessagesFrmRegistration()
                                                      : UnavailableWindowClass("MessagesFrm64", 1));
}
ZELVANTO_CONSTINIT TWindowClassRegistration JobListFrmRegistration = nullptr;

void RegisterJobListFrmClass() {
    ComServer().RegisterClass(JobListFrmRegistration ? JobListFrmRegistration()
                                                     : UnavailableWindowClass("JobListFrm64", 0));
}
void RegisterReportFrmClass() {
    ComServer().RegisterClass(ReportFrmRegistration ? ReportFrmRegistration()
                                                    : UnavailableWindowClass("ReportFrm64", 0));
}

// The image lists' unit, handed over by the module like the panel's class.
using TUnitRoutine = void (*)();
ZELVANTO_CONSTINIT TUnitRoutine ImageListInitialize = nullptr;
ZELVANTO_CONSTINIT TUnitRoutine ImageListFinalize = nullptr;

// The browsers' loader, handed over by the module as well.
using TLoaderStart = void (*)(const std::string&);
using TLoaderNotStarted = void (*)(const std::string&);
ZELVANTO_CONSTINIT TLoaderStart WebViewLoaderStart = nullptr;
ZELVANTO_CONSTINIT TLoaderNotStarted WebViewLoaderNotStarted = nullptr;
ZELVANTO_CONSTINIT TUnitRoutine WebViewLoaderDestroy = nullptr;

void InitializeImageListUnit() {
    if (ImageListInitialize) ImageListInitialize();
}
void FinalizeImageListUnit() {
    if (ImageListFinalize) ImageListFinalize();
}

}  // namespace

void SetZelvantoFrmClass(TWindowClassRegistration Registration) {
    ZelvantoFrmRegistration = Registration;
}
void SetJobListFrmClass(TWindowClassRegistration Registration) {
    JobListFrmRegistration = Registration;
}
void SetMessagesFrmClass(TWindowClassRegistration Registration) {
    MessagesFrmRegistration = Registration;
}
void SetReportFrmClass(TWindowClassRegistration Registration) {
    ReportFrmRegistration = Registration;
}
void SetWebViewLoaderUnit(void (*Start)(const std::string& UserDataFolder),
                          void (*NotStarted)(const std::string& Reason), void (*Destroy)()) {
    WebViewLoaderStart = Start;
    WebViewLoaderNotStarted = NotStarted;
    WebViewLoaderDestroy = Destroy;
}
void SetImageListUnit(void (*Initialize)(), void (*Finalize)()) {
    ImageListInitialize = Initialize;
    ImageListFinalize = Finalize;
}

namespace {

struct Unit {
    const char* name;
    void (*initialize)();
    void (*finalize)();
};

const std::vector<Unit>& Units() {
    static const std::vector<Unit> units = {
        {"Globals", nullptr, FinalizeGlobals},
        {"OAuth2", InitializeOAuth2, FinalizeOAuth2},
        {"Settings", InitializeSettings, FinalizeSettings},
        {"Logger", ConfigureAddinLog, nullptr},
        {"ImageList", InitializeImageListUnit, FinalizeImageListUnit},
        {"ZelvantoForm", RegisterZelvantoFrmClass, nullptr},
        {"MessagesForm", RegisterMessagesFrmClass, nullptr},
        {"Addin", InitializeAddinUnit, FinalizeAddinUnit},
        {"JobListForm", RegisterJobListFrmClass, nullptr},
        {"ReportForm", RegisterReportFrmClass, nullptr},
    };
    return units;
}

// How far start-up came: the units [0, initialized) ran their initialization; why a unit
// failed, when one did.
struct StartupState {
    bool ran = false;
    std::size_t initialized = 0;
    std::string failure;
};

StartupState& State() {
    static StartupState state;
    return state;
}

// ---- the main block ---------------------------------------------------------------

// The temporary directory with one trailing delimiter.
std::string TemporaryDirectory() {
    std::string dir = platform::win::GetTempDirectory();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

void MainBlock() {
    UserDataFolder = TemporaryDirectory() + "EAZelvantoAddIn";
    Log().Info("Starting EAZelvantoAddin ...");
    Log().Info("Using temporary directory: \"" + UserDataFolder + "\"");
    CleanBrowserDataFolder(UserDataFolder);
    // The loader with the data folder and browser extensions off, then started; its answer
    // is not looked at (the tabs read its state).
    if (WebViewLoaderStart) WebViewLoaderStart(UserDataFolder);
}

// ---- failures while loading -------------------------------------------------------

// Runs the step; answers its failure's message, or nothing when it succeeded.
template <class Step>
std::optional<std::string> FailureOf(Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("unknown failure");
    }
}

void TellStandardError(const std::string& text) {
    std::fprintf(stderr, "EAZelvantoAddin: %s\n", text.c_str());
    std::fflush(stderr);
}

// To standard error at once, since the log may not be writable, or not yet; the log keeps
// the record until it is configured.
void ReportStartupFailure(const std::string& text) {
    TellStandardError(text);
    Log().Error(text);
}

// A unit failed before the log was configured: the log is configured now where its folder
// allows, so the reason reaches the log file.
void ConfigureLogAfterFailure() {
    if (LogConfigured()) return;
    if (const auto failure = FailureOf(ConfigureAddinLog))
        TellStandardError("The log cannot be written: " + *failure);
}

}  // namespace

void CleanBrowserDataFolder(const fs::path& folder) {
    platform::win::RemoveSubFolders(platform::win::OpenOwnFolder(folder));
}

void LibraryStartup() {
    StartupState& state = State();
    if (state.ran) return;
    state.ran = true;
    for (const Unit& unit : Units()) {
        if (const auto failure = FailureOf([&] {
                if (unit.initialize) unit.initialize();
            })) {
            // A unit that cannot start leaves the add-in unusable; the host is not brought
            // down with it: the classes are not served, and their factory names the reason.
            state.failure = "The add-in could not start: " + *failure;
            ReportStartupFailure(state.failure);
            ConfigureLogAfterFailure();
            return;
        }
        ++state.initialized;
    }
    if (const auto failure = FailureOf(MainBlock)) {
        // The library loads all the same; the browsers' tabs show why they stay empty.
        const std::string text = "The embedded browser cannot start: " + *failure;
        ReportStartupFailure(text);
        if (WebViewLoaderNotStarted) WebViewLoaderNotStarted(text);
    }
}

void LibraryShutdown() {
    StartupState& state = State();
    const auto& units = Units();
    while (state.initialized > 0) {
        const Unit& unit = units[--state.initialized];
        try {
            if (unit.finalize) unit.finalize();
        } catch (...) {
            // Unloading goes on: the remaining units still release what they hold.
        }
    }
    // The browser layer's own finalization, after the add-in's units.
    if (WebViewLoaderDestroy) WebViewLoaderDestroy();
    ComServer().Clear();
}

bool LibraryStarted() {
    return State().ran && State().initialized == Units().size();
}

std::string ModuleFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) == 0 || !info.dli_fname)
        throw platform::Exception("Cannot tell the add-in module's own file");
    std::error_code error;
    const fs::path path = fs::canonical(info.dli_fname, error);
    return error ? std::string(info.dli_fname) : path.string();
}

namespace {

// A caller that asks a library whose start-up failed learns why from the error description.
void SetStartupFailureInfo() {
    if (State().failure.empty()) return;
    try {
        SetErrorInfo({State().failure, "EAZelvantoAddin"});
    } catch (...) {
        // Out of memory: the result code still tells the caller.
    }
}

}  // namespace

HRESULT GetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!LibraryStarted()) {
        SetStartupFailureInfo();
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return ComServer().GetClassObject(clsid, riid, object);
}

HRESULT CanUnloadNow() {
    return TComServer::CanUnloadNow();
}

HRESULT RegisterServer(RegistrationScope scope) {
    if (!LibraryStarted()) {
        SetStartupFailureInfo();
        return E_FAIL;
    }
    try {
        const std::string modulePath = ModuleFileName();
        Registry::Edit(HiveOf(scope), [&](Registry& registry) {
            RegisterTypeLibrary(registry, EAZelvantoAddinTypeLibrary(), modulePath);
            ComServer().RegisterClasses(registry, modulePath);
        });
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT UnregisterServer(RegistrationScope scope) {
    try {
        Registry::Edit(HiveOf(scope), [&](Registry& registry) {
            ComServer().UnregisterClasses(registry);
            UnregisterTypeLibrary(registry, EAZelvantoAddinTypeLibrary());
        });
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Install(bool install, const OLECHAR* commandLine) {
    const std::string command = commandLine ? platform::Utf16ToUtf8(commandLine) : std::string();
    const RegistrationScope scope =
        platform::SameText(command, "user") ? RegistrationScope::User : RegistrationScope::Machine;
    if (!install) return UnregisterServer(scope);
    const HRESULT result = RegisterServer(scope);
    if (result == E_FAIL) UnregisterServer(scope);  // undo what was written
    return result;
}

}  // namespace zelvanto
