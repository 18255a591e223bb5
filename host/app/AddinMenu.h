// EA's menu protocol over the loaded add-ins. A menu opens one level at a time: the add-in
// answers the texts of a level with EA_GetMenuItems; a text that begins with "-" opens a
// sub-menu of that name ("-" alone is a separator); each item is asked EA_GetMenuState as
// its menu opens; a click calls EA_MenuClick with the item's menu and its own text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "LoadedAddin.h"

namespace modelhost {

// Where a menu opens, as EA names the places to the add-in.
inline constexpr std::string_view MainMenuLocation = "MainMenu";
inline constexpr std::string_view BrowserLocation = "TreeView";

struct MenuEntry {
    LoadedAddin* addin = nullptr;
    std::string menuName;  // the menu the entry belongs to ("" at an add-in's top)
    std::string text;      // as the add-in answered it
    bool separator = false;
    bool subMenu = false;
    MenuState state;
};

// The text a menu shows: without the leading "-" of a sub-menu.
std::string ShownText(const MenuEntry& entry);
// The shown text without its "&" accelerator marks ("&&" stays one "&").
std::string PlainText(std::string_view text);

class AddinMenu {
  public:
    AddinMenu(std::vector<LoadedAddin*> addins, ea::IDualRepository* repository,
              std::string location);

    // The top level: every add-in's entries with their states.
    std::vector<MenuEntry> Top();
    // The level of a sub-menu entry.
    std::vector<MenuEntry> Open(const MenuEntry& subMenu);
    void Click(const MenuEntry& item);

    // Follows a path of shown texts (with or without "&") down to an item that can be
    // clicked; raises OleException naming the part that is missing, a sub-menu, or disabled.
    MenuEntry Find(const std::vector<std::string>& path);

  private:
    std::vector<MenuEntry> Level(LoadedAddin& addin, const std::string& menuName);

    std::vector<LoadedAddin*> addins_;
    ea::IDualRepository* repository_;
    std::string location_;
};

}  // namespace modelhost
