#include "platform/webview/WVLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/Exception.h"

namespace zelvanto::platform::webview {

std::unique_ptr<TWVLoader> GlobalWebView2Loader;

namespace {

constexpr const char* HelperProgramName = "QtWebEngineProcess";

// The engine reads these when it starts; a switch that opens the browser to a debugger
// from outside is taken out first.
void SwitchOffRemoteDebugging() {
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags) return;
    std::istringstream words(flags);
    std::string word, kept;
    while (words >> word) {
        if (word.starts_with("--remote-debugging") || word.starts_with("--auto-open-devtools"))
            continue;
        if (!kept.empty()) kept += ' ';
        kept += word;
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
}

// Once the engine runs, its threads run its libraries' code: an unload of the add-in must
// not take those libraries with it.
void KeepEngineLoaded() {
    for (const char* library : {"libQt6WebEngineCore.so.6", "libQt6WebEngineWidgets.so.6"})
        ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Empty when the folder is one of the user's own (made with mode 0700 when missing);
// otherwise what is wrong with it.
std::string CheckDataFolder(const std::string& folder) {
    if (folder.empty()) return "No browser data folder is set";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "The browser data folder \"" + folder +
               "\" cannot be created: " + std::strerror(errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return "The browser data folder \"" + folder + "\" is not a folder of this user's own";
    return {};
}

void MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("Cannot create the browser folder \"" + folder +
                        "\": " + std::strerror(errno));
}

}  // namespace

std::string EngineHelperProgram() {
    // The engine looks only at QTWEBENGINEPROCESS_PATH when it is set, otherwise beside Qt's
    // other helper programs and then beside the application.
    std::vector<QString> candidates;
    const QByteArray fromEnvironment = qgetenv("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty()) {
        candidates.push_back(QString::fromLocal8Bit(fromEnvironment));
    } else {
        candidates.push_back(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + '/' +
                             HelperProgramName);
        if (QCoreApplication::instance())
            candidates.push_back(QCoreApplication::applicationDirPath() + '/' + HelperProgramName);
    }
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) return candidate.toStdString();
    }
    return {};
}

TWVLoader::TWVLoader() = default;

TWVLoader::~TWVLoader() {
    delete FProfile.data();
}

void TWVLoader::Fail(std::string Message) {
    FInitializationError = true;
    FInitialized = false;
    FErrorMessage = std::move(Message);
}

bool TWVLoader::StartWebView2() {
    if (FInitialized || FInitializationError) return FInitialized;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Fail(
            "The embedded browser cannot start: this program has no user-interface "
            "application for it");
        return false;
    }
    if (EngineHelperProgram().empty()) {
        Fail(std::string("The embedded browser cannot start: the browser engine is not "
                         "installed (its helper program ") +
             HelperProgramName + " was not found; install the package libqt6webenginecore6-bin)");
        return false;
    }
    if (std::string problem = CheckDataFolder(FUserDataFolder); !problem.empty()) {
        Fail("The embedded browser cannot start: " + problem);
        return false;
    }
    SwitchOffRemoteDebugging();
    KeepEngineLoaded();
    FInitialized = true;
    return true;
}

void TWVLoader::NotStarted(std::string Message) {
    if (FInitialized || FInitializationError) return;
    Fail(std::move(Message));
}

QWebEngineProfile& TWVLoader::Profile() {
    if (FProfile) return *FProfile;
    if (!FInitialized) throw Exception("The browser environment has not been started");
    const std::string storage = FUserDataFolder + "/storage";
    const std::string cache = FUserDataFolder + "/cache";
    MakePrivateFolder(storage);
    MakePrivateFolder(cache);
    auto* profile = new QWebEngineProfile(QStringLiteral("EAZelvantoAddIn"), qApp);
    profile->setPersistentStoragePath(QString::fromStdString(storage));
    profile->setCachePath(QString::fromStdString(cache));
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    FDefaultUserAgent = profile->httpUserAgent().toStdString();
    FProfile = profile;
    return *profile;
}

const std::string& TWVLoader::DefaultUserAgent() {
    Profile();
    return FDefaultUserAgent;
}

}  // namespace zelvanto::platform::webview
