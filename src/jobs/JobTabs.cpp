// The job's tabs: its messages with their model items, its report, its result archive.
#include <optional>

#include "base/Globals.h"
#include "base/TabOpening.h"
#include "jobs/Job.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ea/Calls.h"
#include "platform/win/Shell.h"

namespace zelvanto {

namespace com = platform::com;
namespace ea = platform::ea;
using com::ComPtr;

namespace {

// The defaults (a null item, type otNone and name "-") are what the messages tab gets when no
// model object matches.
struct TModelItem {
    ComPtr<com::IDispatch> item;
    ObjectType type = ea::otNone;
    std::string name = "-";
};

// Fills all three fields from one lookup and reports a hit; a null result leaves found untouched,
// so FindModelItem can try the next kind.
template <class I>
bool Take(TModelItem& found, const ComPtr<I>& object) {
    if (!object) return false;
    found.item = ComPtr<com::IDispatch>(object.Get());
    found.name = ea::Name(object.Get());
    found.type = ea::ObjectTypeOf(object.Get());
    return true;
}

// The model object that a report message names, or "-" with type 0 when there is none.
TModelItem FindModelItem(ea::IDualRepository* repository, std::string guid) {
    // A GUID containing an underscore is taken to be in XML form and is converted through the
    // project interface first.
    if (guid.find('_') != std::string::npos)
        guid = ea::XMLtoGUID(ea::GetProjectInterface(repository).Get(), guid);
    TModelItem found;
    // Kinds are tried in the order element, package, attribute, method, connector; || stops at the
    // first hit, and exceptions from these lookups propagate.
    if (Take(found, ea::GetElementByGuid(repository, guid)) ||
        Take(found, ea::GetPackageByGuid(repository, guid)) ||
        Take(found, ea::GetAttributeByGuid(repository, guid)) ||
        Take(found, ea::GetMethodByGuid(repository, guid)) ||
        Take(found, ea::GetConnectorByGuid(repository, guid)))
        return found;
    // Diagrams come last, and theirs is the only lookup whose failure is swallowed.
    try {
        Take(found, ea::GetDiagramByGuid(repository, guid));
    } catch (const std::exception&) {
        // A failing diagram lookup counts as nothing found.
    }
    return found;
}

}  // namespace

void TJob::ViewMessages() {
    IMessagesFrm* tab =
        OpenTab(FRepository.Get(), MessageFrm, MessagesTabName, "EAZelvantoAddin.MessagesFrm64");
    // Errors come before warnings in the tab.
    TMessageList messages = Errors();
    for (auto& warning : Warnings()) messages.push_back(std::move(warning));
    com::OleCheck(tab->BeginUpdate());
    // On an exception EndUpdate still runs, keeping BeginUpdate paired; its result goes unchecked,
    // so the first exception is the one rethrown.
    try {
        com::OleCheck(tab->ClearMessages());
        const std::string jobId = JobID();
        for (const auto& message : messages) {
            const TModelItem model = FindModelItem(FRepository.Get(), message->Guid());
            com::OleCheck(tab->AddMessage(
                com::Bstr(jobId).Get(), model.item.Get(), com::Bstr(message->Guid()).Get(),
                model.type, com::Bstr(model.name).Get(), com::Bstr(message->ExceptionType()).Get(),
                com::Bstr(message->Message()).Get(), com::Bstr(message->Construct()).Get(),
                com::Bstr(message->WikiId()).Get()));
        }
    } catch (...) {
        tab->EndUpdate();
        throw;
    }
    com::OleCheck(tab->EndUpdate());
}

void TJob::ShowReport() {
    const std::string report = DocUrl();
    // Without a document URL no tab opens.
    if (report.empty()) return;
    IReportFrm* tab =
        OpenTab(FRepository.Get(), ReportFrm, ReportTabName, "EAZelvantoAddin.ReportFrm64");
    com::OleCheck(tab->Navigate(com::Bstr(report).Get()));
}

void TJob::OpenResults() {
    const std::string archive = DownloadPath();
    // An empty download path does nothing; otherwise the shell opens the archive with its default
    // handler.
    if (!archive.empty()) platform::win::ShellExecute("open", archive);
}

}  // namespace zelvanto
