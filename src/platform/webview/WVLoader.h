// The process-wide browser environment: one profile of the browser engine whose storage
// and cache lie in the data folder. Started once, when the library loads; the browsers of
// the tabs are created in it.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWebEngineProfile;

namespace zelvanto::platform::webview {

class TWVLoader {
  public:
    TWVLoader();
    ~TWVLoader();
    TWVLoader(const TWVLoader&) = delete;
    TWVLoader& operator=(const TWVLoader&) = delete;

    // The folder of the profile's storage and cache; set before StartWebView2.
    void SetUserDataFolder(std::string Folder) { FUserDataFolder = std::move(Folder); }
    const std::string& UserDataFolder() const { return FUserDataFolder; }
    // The engine has no browser extensions: the switch is kept and changes nothing.
    void SetAreBrowserExtensionsEnabled(bool Value) { FAreBrowserExtensionsEnabled = Value; }
    bool AreBrowserExtensionsEnabled() const { return FAreBrowserExtensionsEnabled; }

    // Checks that the engine can run here: a user-interface application in the process,
    // the engine's helper program installed, a data folder of the user's own (made with
    // mode 0700 when missing). Answers Initialized; on failure InitializationError is set
    // and ErrorMessage says what is missing. Sets the engine's flags (EngineFlags):
    // remote debugging is switched off.
    bool StartWebView2();
    // Marks the loader failed without starting it, when what had to come first failed:
    // ErrorMessage is then `Message`. A loader that has started or failed keeps its state.
    void NotStarted(std::string Message);

    bool InitializationError() const { return FInitializationError; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    bool Initialized() const { return FInitialized; }

    // The environment's profile, made on first use (user-interface thread, after a
    // successful start); raises platform::Exception when it cannot be made.
    QWebEngineProfile& Profile();
    // The engine's own user agent, as it was before any browser changed it.
    const std::string& DefaultUserAgent();

  private:
    void Fail(std::string Message);

    std::string FUserDataFolder;
    bool FAreBrowserExtensionsEnabled = true;
    bool FInitializationError = false;
    bool FInitialized = false;
    std::string FErrorMessage;
    std::string FDefaultUserAgent;
    // Parented to the application, so that it goes with the application should the
    // loader outlive it.
    QPointer<QWebEngineProfile> FProfile;
};

// Created and started by the library's start-up, destroyed when it unloads.
extern std::unique_ptr<TWVLoader> GlobalWebView2Loader;

// The engine takes its flags from QTWEBENGINE_CHROMIUM_FLAGS (`Flags`, nothing when it is
// not set), or else from the program's `Arguments` after "--webEngineArgs". Answers the flags
// to set instead: without the switches that open the browser to a debugger from outside
// (every "remote-debugging-..." switch and the one that opens the developer tools, written
// with one or two dashes, with "=" and a value or with the value as the next word), and with
// the preload scanner off (RequestGuard.h says why). The other words stay, in the form the
// engine reads them.
std::string EngineFlags(std::optional<std::string_view> Flags, const QStringList& Arguments);

// The engine's helper program as the engine looks for it; empty when it is not there.
std::string EngineHelperProgram();

}  // namespace zelvanto::platform::webview
