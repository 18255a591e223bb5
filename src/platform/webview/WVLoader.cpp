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
#include <vector>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace zelvanto::platform::webview {

std::unique_ptr<TWVLoader> GlobalWebView2Loader;

namespace {

constexpr const char* HelperProgramName = "QtWebEngineProcess";

// The words of a flags text as the engine splits it: at blanks, with double quotes around
// text that holds blanks, the quotes themselves dropped.
std::vector<std::string> FlagWords(std::string_view flags) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (const char c : flags) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

// A switch that opens the browser to a debugger from outside: "remote-debugging-..." (port,
// pipe, address, ...) or the one that opens the developer tools, after one or two dashes.
bool IsDebuggingSwitch(std::string_view word) {
    if (!word.starts_with('-')) return false;
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    const std::string name = platform::AsciiLowerCase(word.substr(0, word.find('=')));
    return name.starts_with("remote-debugging") || name == "auto-open-devtools-for-tabs";
}

std::string Quoted(const std::string& word) {
    return word.find(' ') == std::string::npos ? word : '"' + word + '"';
}

bool IsBlinkSettings(std::string_view word) {
    return word.starts_with("--blink-settings=") || word.starts_with("-blink-settings=");
}

// The page's content security policy is to be in force before the first redirect of any of
// its sub-resources comes (RequestGuard.h): the engine's preload scanner would request them
// before the page's scripts can give the page its policy.
constexpr const char* NoPreloadScanning = "doHtmlPreloadScanning=false";

std::string EngineFlagsOf(const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    bool settings = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (IsDebuggingSwitch(words[i])) {
            // A value given as the next word goes with its switch.
            const bool valueFollows = words[i].find('=') == std::string::npos &&
                                      i + 1 < words.size() && !words[i + 1].starts_with('-');
            if (valueFollows) ++i;
            continue;
        }
        kept.push_back(words[i]);
        if (IsBlinkSettings(words[i])) {  // the engine reads the last of them
            settings = true;
            kept.back() += std::string(kept.back().back() == '=' ? "" : ",") + NoPreloadScanning;
        }
    }
    if (!settings) kept.push_back(std::string("--blink-settings=") + NoPreloadScanning);
    std::string flags;
    for (const std::string& word : kept) flags += (flags.empty() ? "" : " ") + Quoted(word);
    return flags;
}

// The engine reads its flags when it starts: they are set before (EngineFlags).
void SetEngineFlags() {
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QStringList arguments =
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    const std::string set =
        EngineFlags(flags ? std::optional<std::string_view>(flags) : std::nullopt, arguments);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", set.c_str(), 1);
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

std::string EngineFlags(std::optional<std::string_view> Flags, const QStringList& Arguments) {
    if (Flags) return EngineFlagsOf(FlagWords(*Flags));
    std::vector<std::string> words;
    const auto mark = Arguments.indexOf(QLatin1String("--webEngineArgs"));
    for (auto i = mark < 0 ? Arguments.size() : mark + 1; i < Arguments.size(); ++i)
        words.push_back(Arguments[i].toLocal8Bit().toStdString());
    return EngineFlagsOf(words);
}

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
    SetEngineFlags();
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
