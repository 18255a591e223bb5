// One add-in object as EA holds it: created by its ProgID through the registry and the
// library's class factory, and called late-bound by member name, as EA calls any add-in.
// A member the add-in does not have is not called; a failing call raises OleException
// with the add-in's description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "AddinList.h"
#include "platform/com/Dispatch.h"
#include "platform/ea/Interfaces.h"

namespace modelhost {

namespace com = zelvanto::platform::com;
namespace ea = zelvanto::platform::ea;

struct MenuState {
    bool enabled = true;
    bool checked = false;
};

class LoadedAddin {
  public:
    // Creates the add-in object; raises OleException naming the add-in when that fails.
    explicit LoadedAddin(AddinEntry entry);
    ~LoadedAddin();
    LoadedAddin(const LoadedAddin&) = delete;
    LoadedAddin& operator=(const LoadedAddin&) = delete;

    const AddinEntry& Entry() const { return entry_; }
    // "the add-in NAME (PROGID)", for messages.
    std::string Title() const;

    void Connect(ea::IDualRepository* repository);
    void Disconnect();
    void FileOpen(ea::IDualRepository* repository);
    void FileClose(ea::IDualRepository* repository);
    void ContextItemChanged(ea::IDualRepository* repository, const std::string& guid,
                            ea::ObjectType type);
    // The texts of one menu level: MenuName "" asks for the add-in's top entries.
    std::vector<std::string> MenuItems(ea::IDualRepository* repository, const std::string& location,
                                       const std::string& menuName);
    MenuState GetMenuState(ea::IDualRepository* repository, const std::string& location,
                           const std::string& menuName, const std::string& itemName);
    void MenuClick(ea::IDualRepository* repository, const std::string& location,
                   const std::string& menuName, const std::string& itemName);

    // Releases the add-in object (it ends when nothing else holds it).
    void Release();

  private:
    // Calls the member when the add-in has it; answers its result (empty otherwise).
    com::Variant Call(const char* member, std::vector<com::Variant> args);
    bool Has(const char* member);

    AddinEntry entry_;
    com::ComPtr<com::IDispatch> object_;
    std::map<std::string, bool> members_;  // member name -> the add-in has it
};

}  // namespace modelhost
