// The library's start-up and shut-down, and the COM server entry points behind the
// module's exports.
#pragma once

#include <filesystem>
#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/HResult.h"

namespace zelvanto {

// The embedded browsers' data folder: the temporary directory with one trailing
// delimiter, followed by "EAZelvantoAddIn"; set by the main block.
extern std::string UserDataFolder;

// Runs the units' initializations in their order, then the main block. A unit that
// fails ends the start-up: its reason goes to standard error at once and into the log
// (configured for it when the failing unit came first, where the folder allows), and the
// classes are not served, their factory answering with the reason as error description.
// A failure in the main block is reported the same way and handed to the browsers' loader,
// and the library loads all the same. Runs once; later calls do nothing.
void LibraryStartup();
// Runs the finalizations of the units that were initialized, in reverse order.
void LibraryShutdown();
// Whether every unit has been initialized.
bool LibraryStarted();

// The main block's clean-up of the browser data folder: creates it (mode 0700) when it
// is missing; otherwise deletes every sub-folder with its contents, as far as possible
// (other users' entries and links stay, see platform::win::RemoveSubFolders), and keeps
// the files. Raises, touching nothing, when the folder is not a folder of the current
// user's own (another user's, or a symbolic link).
void CleanBrowserDataFolder(const std::filesystem::path& folder);

// The path of the module file that holds this code.
std::string ModuleFileName();

// The entry points: DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer, and DllInstall with its command line ("user" registers for the
// current user only).
platform::com::HRESULT GetClassObject(const platform::com::CLSID& clsid,
                                      const platform::com::IID& riid, void** object);
platform::com::HRESULT CanUnloadNow();
platform::com::HRESULT RegisterServer(platform::com::RegistrationScope scope);
platform::com::HRESULT UnregisterServer(platform::com::RegistrationScope scope);
platform::com::HRESULT Install(bool install, const platform::com::OLECHAR* commandLine);

}  // namespace zelvanto
