// CMenu: menus from menu resources, and context menus.
//
// A menu resource holds top-level popups; LoadMenu reads it and
// GetSubMenu(n) gives the n-th popup, which TrackPopupMenu shows at a
// screen point. Items keep their command identifiers, their grayed state
// and their accelerator text (the part after "\t", shown right-aligned).
// A command chosen from a tracked menu is posted to the window given to
// TrackPopupMenu: its OnCommand(id, 0) runs once TrackPopupMenu has
// returned and the event loop runs again (a property sheet passes it on to
// its active page). A grayed item cannot be chosen.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

class CWnd;
namespace res {
struct MenuTemplate;
struct MenuItem;
}  // namespace res

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Reads menu resource nIDResource; false when no module has it or the
    // menu is already loaded.
    bool LoadMenu(UINT nIDResource);
    bool LoadMenu(const res::MenuTemplate& menu);
    // An empty popup to fill with AppendMenu.
    bool CreatePopupMenu();
    // Appends an item: a string with a command, a separator (MF_SEPARATOR)
    // or, with MF_POPUP, a copy of the popup whose address is nIDNewItem.
    bool AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const std::string& text = {});
    // Empties the menu; its submenus go with it.
    bool DestroyMenu();
    bool IsLoaded() const;

    // The popup at position nPos, owned by this menu; null for an item.
    CMenu* GetSubMenu(int nPos) const;
    // -1 when there is no menu.
    int GetMenuItemCount() const;
    // The command at position nPos: 0 for a separator, (UINT)-1 for a
    // popup or a position beyond the end.
    UINT GetMenuItemID(int nPos) const;
    // The text of an item ("&" markers and the "\t" part included).
    std::string GetMenuString(UINT nIDItem, UINT nFlags) const;
    // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP bits of an item, or
    // (UINT)-1 when there is none. By command, popups are searched too.
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    // Grays or enables an item; returns its previous MF_GRAYED/MF_DISABLED
    // bits, or (UINT)-1 when there is no such item.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);

    // Shows the menu at the screen point (x, y) and returns when it closes.
    // Without TPM_RETURNCMD: true when shown, and a chosen command is
    // posted to pWnd. With TPM_RETURNCMD: the chosen command, 0 when none,
    // and nothing is posted.
    int TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const CRect* lpRect = nullptr);

    // What the menu holds, for tests and for TrackPopupMenu.
    struct Item {
        UINT nID = 0;
        std::string strText;
        UINT nState = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED
        bool bSeparator = false;
        std::unique_ptr<CMenu> pPopup;  // set for a popup
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    bool m_bLoaded = false;
    std::vector<Item> m_items;
    Item* FindItem(UINT nID, UINT nFlags);
    const Item* FindItem(UINT nID, UINT nFlags) const;
    void AddFrom(const res::MenuItem& item);
};
