// The add-in module's load and unload hooks.
//
// Start-up runs when the host loads the module. Shut-down runs from the module's
// destructor function: at dlclose that runs before the module's static destructors, so
// the units are finalized, in reverse order, while everything they release still exists.
// At process exit without dlclose the static destructors have already run when the
// destructor function is reached; the exit-list entry registered at load marks that case,
// and shut-down then leaves the freeing to those destructors. The entry belongs to this
// module (registered with its DSO handle), so an unloaded module's entry goes with it;
// ThreadSanitizer's interception of atexit would keep a plain atexit entry after dlclose.
#include <cxxabi.h>

#include <memory>

#include "addin/EAZelvantoAddin.h"
#include "addin/MainPanelClass.h"
#include "platform/sync/Sync.h"
#include "platform/ui/QtUserInterface.h"
#include "ui/BrowserSetup.h"
#include "ui/ImageList.h"
#include "ui/JobListForm.h"
#include "ui/MessagesForm.h"
#include "ui/ReportForm.h"
#include "ui/ZelvantoForm.h"

extern "C" void* __dso_handle;

namespace {

bool processExiting = false;

void MarkProcessExiting(void*) {
    processExiting = true;
}

__attribute__((constructor)) void ModuleLoaded() {
    // The thread that loads the module is the host's user-interface thread, and the
    // host's message boxes and file dialogs are Qt's: the module's own copies of both.
    zelvanto::platform::sync::SetMainThread();
    zelvanto::platform::ui::SetUserInterface(
        std::make_unique<zelvanto::platform::ui::TQtUserInterface>());
    zelvanto::SetZelvantoFrmClass(&zelvanto::ZelvantoFrmClass);
    zelvanto::SetJobListFrmClass(&zelvanto::JobListFrmClass);
    zelvanto::SetImageListUnit(&zelvanto::InitializeImageList, &zelvanto::FinalizeImageList);
    zelvanto::SetMessagesFrmClass(&zelvanto::MessagesFrmClass);
    zelvanto::SetReportFrmClass(&zelvanto::ReportFrmClass);
    zelvanto::SetWebViewLoaderUnit(&zelvanto::StartGlobalWebView2Loader,
                                   &zelvanto::GlobalWebView2LoaderNotStarted,
                                   &zelvanto::DestroyGlobalWebView2Loader);
    zelvanto::LibraryStartup();
    abi::__cxa_atexit(MarkProcessExiting, nullptr, &__dso_handle);
}

__attribute__((destructor)) void ModuleUnloading() {
    if (processExiting) return;
    zelvanto::LibraryShutdown();
    // The hand-over queue is never destroyed: the last panel's wake-up hook goes here, or
    // it would outlive the module whose code it calls.
    zelvanto::platform::sync::SetWakeMainThread({});
}

}  // namespace
