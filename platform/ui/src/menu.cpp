/*
 * Keeps a menu as a tree of items and builds a Qt menu from it each time it is shown. LoadMenu or
 * CreatePopupMenu must mark the menu loaded before AppendMenu or TrackPopupMenu will work, and
 * DestroyMenu takes it back to the start. The text, state, enable and check calls find their item
 * through FindItem and work on the stored bits, which FillMenu later turns into action properties.
 * Each submenu is itself a CMenu, owned by its item.
 */
#include "ui/menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "internal.h"
#include "resources/resources.h"
#include "ui/application.h"

using ui::detail::ToQ;

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Copies one resource item and, by recursion, everything below it.
void CMenu::AddFrom(const res::MenuItem& source) {
    Item item;
    item.nID = static_cast<UINT>(source.nCommandId);
    item.strText = source.strText;
    item.nState = source.bGrayed ? MF_GRAYED : 0;
    item.bSeparator = source.IsSeparator();
    if (source.IsPopup()) {
        item.pPopup = std::make_unique<CMenu>();
        // The submenu passes through neither LoadMenu nor CreatePopupMenu, so it is marked here;
        // otherwise GetMenuItemCount would give -1 for it and AppendMenu would refuse it.
        item.pPopup->m_bLoaded = true;
        for (const res::MenuItem& sub : source.subItems) {
            item.pPopup->AddFrom(sub);
        }
    }
    m_items.push_back(std::move(item));
}

bool CMenu::LoadMenu(UINT nIDResource) {
    const res::MenuTemplate* menu = AfxFindMenu(nIDResource);
    return menu && LoadMenu(*menu);
}

// Fails on a menu already loaded or created, so two sets of items can't mix; DestroyMenu has to
// come first.
bool CMenu::LoadMenu(const res::MenuTemplate& menu) {
    if (m_bLoaded) {
        return false;
    }
    m_bLoaded = true;
    for (const res::MenuItem& item : menu.items) {
        AddFrom(item);
    }
    return true;
}

bool CMenu::CreatePopupMenu() {
    if (m_bLoaded) {
        return false;
    }
    m_bLoaded = true;
    return true;
}

// The flags decide what nIDNewItem means: ignored for a separator, the address of a CMenu with
// MF_POPUP, otherwise a command id. MF_SEPARATOR wins if both flags are set.
bool CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const std::string& text) {
    if (!m_bLoaded) {
        return false;
    }
    Item item;
    item.nState = nFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (nFlags & MF_SEPARATOR) {
        item.bSeparator = true;
    } else if (nFlags & MF_POPUP) {
        const auto* source =
            reinterpret_cast<const CMenu*>(static_cast<std::uintptr_t>(nIDNewItem));
        if (!source) {
            return false;
        }
        item.strText = text;
        item.pPopup = std::make_unique<CMenu>();
        item.pPopup->m_bLoaded = true;
        // The submenu is copied level by level, so the caller keeps ownership of the source, and
        // later changes to it don't show up here.
        for (const Item& sub : source->m_items) {
            if (sub.pPopup) {
                item.pPopup->AppendMenu(
                    MF_POPUP | sub.nState,
                    static_cast<UINT_PTR>(reinterpret_cast<std::uintptr_t>(sub.pPopup.get())),
                    sub.strText);
            } else {
                item.pPopup->AppendMenu(sub.bSeparator ? MF_SEPARATOR : sub.nState, sub.nID,
                                        sub.strText);
            }
        }
    } else {
        item.nID = static_cast<UINT>(nIDNewItem);
        item.strText = text;
    }
    m_items.push_back(std::move(item));
    return true;
}

// Also frees the submenus, so pointers from GetSubMenu or FindItem are dead afterwards.
bool CMenu::DestroyMenu() {
    const bool had = m_bLoaded;
    m_items.clear();
    m_bLoaded = false;
    return had;
}

bool CMenu::IsLoaded() const {
    return m_bLoaded;
}

// Null means a bad position or an item without a submenu. The item keeps ownership of what is
// returned.
CMenu* CMenu::GetSubMenu(int nPos) const {
    if (nPos < 0 || nPos >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(nPos)].pPopup.get();
}

// Tells an empty menu (0) from one not loaded (-1).
int CMenu::GetMenuItemCount() const {
    return m_bLoaded ? static_cast<int>(m_items.size()) : -1;
}

// A submenu gives -1, just like a bad position, while a separator gives 0.
UINT CMenu::GetMenuItemID(int nPos) const {
    if (nPos < 0 || nPos >= static_cast<int>(m_items.size())) {
        return static_cast<UINT>(-1);
    }
    const Item& item = m_items[static_cast<std::size_t>(nPos)];
    if (item.pPopup) {
        return static_cast<UINT>(-1);
    }
    return item.bSeparator ? 0 : item.nID;
}

// By position, only this level is searched. By id, the search goes depth first into submenus and
// the first match wins; separators and submenu items are skipped, so those can be reached by
// position alone.
const CMenu::Item* CMenu::FindItem(UINT nID, UINT nFlags) const {
    if (nFlags & MF_BYPOSITION) {
        return nID < m_items.size() ? &m_items[nID] : nullptr;
    }
    for (const Item& item : m_items) {
        if (!item.bSeparator && !item.pPopup && item.nID == nID) {
            return &item;
        }
        if (item.pPopup) {
            if (const Item* found = item.pPopup->FindItem(nID, nFlags)) {
                return found;
            }
        }
    }
    return nullptr;
}

CMenu::Item* CMenu::FindItem(UINT nID, UINT nFlags) {
    return const_cast<Item*>(static_cast<const CMenu*>(this)->FindItem(nID, nFlags));
}

std::string CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const {
    const Item* item = FindItem(nIDItem, nFlags);
    return item ? item->strText : std::string();
}

// The "not found" value has all bits set, so compare with it before testing single flags.
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    const Item* item = FindItem(nID, nFlags);
    if (!item) {
        return static_cast<UINT>(-1);
    }
    return item->nState | (item->bSeparator ? MF_SEPARATOR : 0) | (item->pPopup ? MF_POPUP : 0);
}

// Replaces both disabling bits and returns their old values. With nEnable 0, a grayed and checked
// item returns MF_GRAYED and is left with MF_CHECKED.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    Item* item = FindItem(nIDEnableItem, nEnable & MF_BYPOSITION);
    if (!item) {
        return static_cast<UINT>(-1);
    }
    const UINT previous = item->nState & (MF_GRAYED | MF_DISABLED);
    item->nState =
        (item->nState & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    Item* item = FindItem(nIDCheckItem, nCheck & MF_BYPOSITION);
    if (!item) {
        return static_cast<UINT>(-1);
    }
    const UINT previous = item->nState & MF_CHECKED;
    item->nState = (item->nState & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return previous;
}

namespace {

// Recurses once per submenu; Qt has no separate grayed look here, so MF_GRAYED and MF_DISABLED
// both just disable the entry.
void FillMenu(QMenu* target, const CMenu& source) {
    for (const CMenu::Item& item : source.Items()) {
        if (item.bSeparator) {
            target->addSeparator();
        } else if (item.pPopup) {
            QMenu* sub = target->addMenu(ToQ(item.strText));
            sub->setEnabled(!(item.nState & (MF_GRAYED | MF_DISABLED)));
            FillMenu(sub, *item.pPopup);
        } else {
            // QMenu shows the part after a tab right-aligned, as the
            // accelerator text.
            QAction* action = target->addAction(ToQ(item.strText));
            action->setData(item.nID);
            action->setEnabled(!(item.nState & (MF_GRAYED | MF_DISABLED)));
            if (item.nState & MF_CHECKED) {
                // QAction ignores setChecked unless it is checkable, so this comes first.
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
}

}  // namespace

// With TPM_RETURNCMD the result is the chosen id, or 0. Without it the id is sent to pWnd later,
// and the result is 1 even if nothing was chosen.
int CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const CRect*) {
    if (!m_bLoaded) {
        return 0;
    }
    QWidget* owner = pWnd && pWnd->GetSafeHwnd() ? pWnd->GetSafeHwnd()->window() : nullptr;
    QMenu menu(owner);
    FillMenu(&menu, *this);
    QPoint at(x, y);
    // The width is known only once the menu is filled. For x = 500 and a width of 120, right
    // alignment starts the menu at 380 and centering at 440.
    const QSize size = menu.sizeHint();
    if (nFlags & TPM_RIGHTALIGN) {
        at.rx() -= size.width();
    } else if (nFlags & TPM_CENTERALIGN) {
        at.rx() -= size.width() / 2;
    }
    const UINT chosen = ui::detail::RunMenu(&menu, at, this);
    if (nFlags & TPM_RETURNCMD) {
        return static_cast<int>(chosen);
    }
    if (chosen != 0 && pWnd) {
        // The command arrives as a posted message would: after this returns.
        QPointer<QWidget> alive(pWnd->GetSafeHwnd());
        // Without a live widget the call is queued on the application object, and the lambda then
        // does nothing. The check is repeated inside it because the widget may be destroyed before
        // the event loop gets there; pWnd is touched only if it still exists.
        QObject* context =
            alive ? static_cast<QObject*>(alive.data()) : static_cast<QObject*>(qApp);
        QMetaObject::invokeMethod(
            context,
            [pWnd, alive, chosen] {
                if (alive) {
                    pWnd->SendCommand(chosen, 0);
                }
            },
            Qt::QueuedConnection);
    }
    return 1;
}
