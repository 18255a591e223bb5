/*
 * Walks the add-ins' menus one level at a time and resolves paths of menu texts to items. Level
 * asks one add-in for the item texts of a menu, classifies each text and asks for its state. Top
 * joins every add-in's top level in the order of addins_. Open asks an entry's own add-in for its
 * sub-menu, and Click sends back the item's menu name and raw text. Find descends a path through
 * Top and Open, checking each step.
 */
#include "AddinMenu.h"

namespace modelhost {

namespace {

// Accepts three spellings. For "-&Tools" on a sub-menu, "&Tools", "Tools" and "-&Tools" all match.
bool Matches(const MenuEntry& entry, const std::string& wanted) {
    const std::string shown = ShownText(entry);
    return shown == wanted || PlainText(shown) == wanted || entry.text == wanted;
}

std::string JoinPath(const std::vector<std::string>& path, std::size_t count) {
    std::string joined;
    // Count is clipped to the path's size. For {"A","B","C"} with count 2 this gives "A > B".
    for (std::size_t i = 0; i < count && i < path.size(); ++i) joined += (i ? " > " : "") + path[i];
    return joined;
}

}  // namespace

std::string ShownText(const MenuEntry& entry) {
    // Level marks an entry as a sub-menu only when its text starts with "-", so dropping the first
    // character removes exactly that mark.
    return entry.subMenu ? entry.text.substr(1) : entry.text;
}

std::string PlainText(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An "&" skips itself and keeps the next character. "Save && E&xit" becomes "Save & Exit",
        // and a trailing "&" is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

AddinMenu::AddinMenu(std::vector<LoadedAddin*> addins, ea::IDualRepository* repository,
                     std::string location)
    : addins_(std::move(addins)), repository_(repository), location_(std::move(location)) {}

std::vector<MenuEntry> AddinMenu::Level(LoadedAddin& addin, const std::string& menuName) {
    std::vector<MenuEntry> entries;
    for (std::string& text : addin.MenuItems(repository_, location_, menuName)) {
        MenuEntry entry;
        entry.addin = &addin;
        entry.menuName = menuName;
        entry.text = std::move(text);
        entry.separator = entry.text == "-";
        entry.subMenu = !entry.separator && entry.text.starts_with("-");
        // Separators are never asked for a state and keep the default MenuState.
        if (!entry.separator)
            entry.state = addin.GetMenuState(repository_, location_, menuName, entry.text);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MenuEntry> AddinMenu::Top() {
    std::vector<MenuEntry> entries;
    for (LoadedAddin* addin : addins_) {
        auto level = Level(*addin, "");
        entries.insert(entries.end(), level.begin(), level.end());
    }
    return entries;
}

std::vector<MenuEntry> AddinMenu::Open(const MenuEntry& subMenu) {
    // The sub-menu is named by the entry's raw text, leading "-" included.
    return Level(*subMenu.addin, subMenu.text);
}

void AddinMenu::Click(const MenuEntry& item) {
    item.addin->MenuClick(repository_, location_, item.menuName, item.text);
}

MenuEntry AddinMenu::Find(const std::vector<std::string>& path) {
    if (path.empty()) throw com::OleException(com::E_INVALIDARG, "No menu item named");
    std::vector<MenuEntry> level = Top();
    // The loop leaves only by returning an item or by throwing. Each level is fetched fresh, so
    // states are current. The first matching non-separator wins, even across add-ins.
    for (std::size_t depth = 0;; ++depth) {
        const MenuEntry* found = nullptr;
        for (const MenuEntry& entry : level)
            if (!entry.separator && Matches(entry, path[depth])) {
                found = &entry;
                break;
            }
        const std::string where = JoinPath(path, depth + 1);
        if (!found) throw com::OleException(com::E_INVALIDARG, "No menu item " + where);
        // Disabled is checked before the entry's kind, so a disabled sub-menu reports as disabled.
        if (!found->state.enabled)
            throw com::OleException(com::E_ACCESSDENIED, "The menu item " + where + " is disabled");
        if (depth + 1 == path.size()) {
            if (found->subMenu)
                throw com::OleException(com::E_INVALIDARG, where + " is a menu, not an item");
            return *found;
        }
        if (!found->subMenu) throw com::OleException(com::E_INVALIDARG, where + " has no sub-menu");
        // Open reads *found before the assignment replaces level, which would leave found
        // dangling.
        level = Open(*found);
    }
}

}  // namespace modelhost
