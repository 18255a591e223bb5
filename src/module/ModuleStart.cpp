// The add-in module's load and unload hooks.
//
// Start-up runs when the host loads the module. Shut-down runs from the module's
// destructor function: at dlclose that runs before the module's static destructors, so
// the units are finalized, in reverse order, while everything they release still exists.
// At process exit without dlclose the static destructors have already run when the
// destructor function is reached; the exit-list entry registered at load marks that case,
// and shut-down then leaves the freeing to those destructors.
#include <cstdlib>

#include "addin/EAZelvantoAddin.h"
#include "addin/MainPanelClass.h"
#include "ui/BrowserSetup.h"
#include "ui/ImageList.h"
#include "ui/MessagesForm.h"
#include "ui/ReportForm.h"
#include "ui/ZelvantoForm.h"

namespace {

bool processExiting = false;

void MarkProcessExiting() {
    processExiting = true;
}

__attribute__((constructor)) void ModuleLoaded() {
    zelvanto::SetZelvantoFrmClass(&zelvanto::ZelvantoFrmClass);
    zelvanto::SetImageListUnit(&zelvanto::InitializeImageList, &zelvanto::FinalizeImageList);
    zelvanto::SetMessagesFrmClass(&zelvanto::MessagesFrmClass);
    zelvanto::SetReportFrmClass(&zelvanto::ReportFrmClass);
    zelvanto::SetWebViewLoaderUnit(&zelvanto::StartGlobalWebView2Loader,
                                   &zelvanto::DestroyGlobalWebView2Loader);
    zelvanto::LibraryStartup();
    std::atexit(MarkProcessExiting);
}

__attribute__((destructor)) void ModuleUnloading() {
    if (!processExiting) zelvanto::LibraryShutdown();
}

}  // namespace
