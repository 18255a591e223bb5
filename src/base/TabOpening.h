// Opening one of the add-in's tabs in EA's main view: activated while it is open, otherwise
// added anew, its control kept in the tab's reference and handed the repository.
#pragma once

#include <string>

#include "platform/Exception.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ea/Calls.h"

namespace zelvanto {

// Activates the tab while `tab` is set and EA has it open; otherwise adds it with `progId`,
// keeps its control in `tab` and sets its Repository. A control that lacks the tab's
// interface raises and leaves `tab` as it was. Answers the tab's interface (no new reference).
template <class I>
I* OpenTab(platform::ea::IDualRepository* repository, platform::com::ComPtr<I>& tab,
           const char* tabName, const char* progId) {
    namespace ea = platform::ea;
    if (tab && ea::IsTabOpen(repository, tabName) > 0) {
        ea::ActivateTab(repository, tabName);
        return tab.Get();
    }
    platform::com::ComPtr<I> control = ea::AddTab(repository, tabName, progId).template As<I>();
    if (!control)
        throw platform::Exception(std::string("The tab \"") + tabName +
                                  "\" does not offer its window");
    tab = control;
    platform::com::OleCheck(tab->Set_Repository(repository));
    return tab.Get();
}

}  // namespace zelvanto
