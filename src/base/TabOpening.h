// Opening one of the add-in's tabs in EA's main view: activated while it is open, otherwise
// added anew, its control kept in the tab's reference and handed the repository.
#pragma once

#include <string>

#include "platform/Exception.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ea/Calls.h"

namespace zelvanto {

// Activates the tab when `tab` is set and EA has it open; answers whether it did.
template <class I>
bool ActivateOpenTab(platform::ea::IDualRepository* repository, const platform::com::ComPtr<I>& tab,
                     const char* tabName) {
    namespace ea = platform::ea;
    if (!tab || ea::IsTabOpen(repository, tabName) <= 0) return false;
    ea::ActivateTab(repository, tabName);
    return true;
}

// Adds the tab with `progId`, keeps its control in `tab` and sets its Repository. A control
// that lacks the tab's interface raises and leaves `tab` as it was. Answers the tab's
// interface (no new reference).
template <class I>
I* AddNewTab(platform::ea::IDualRepository* repository, platform::com::ComPtr<I>& tab,
             const char* tabName, const char* progId) {
    platform::com::ComPtr<I> control =
        platform::ea::AddTab(repository, tabName, progId).template As<I>();
    if (!control)
        throw platform::Exception(std::string("The tab \"") + tabName +
                                  "\" does not offer its window");
    tab = control;
    platform::com::OleCheck(tab->Set_Repository(repository));
    return tab.Get();
}

// Activates the tab while it is open, otherwise adds it (above). Answers the tab's interface
// (no new reference).
template <class I>
I* OpenTab(platform::ea::IDualRepository* repository, platform::com::ComPtr<I>& tab,
           const char* tabName, const char* progId) {
    if (ActivateOpenTab(repository, tab, tabName)) return tab.Get();
    return AddNewTab(repository, tab, tabName, progId);
}

}  // namespace zelvanto
