// The test driver's helpers for tree and list controls.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <cstdio>

#include "ui/list_ctrl.h"
#include "ui/testing.h"
#include "ui/tree_ctrl.h"
#include "window_link.h"

namespace ui::testing {

namespace {

// Walks the siblings in a loop and the children by recursion, so each item is followed directly by
// its subtree, indented two spaces per level. A child with image 3 and data 31 gives "  Name [3]
// #1f", with " bold" and " selected" added where they apply. A null item ends the walk.
void DumpItems(const CTreeCtrl& tree, HTREEITEM item, int depth, std::string& out) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        int image = 0;
        int selected = 0;
        tree.GetItemImage(item, image, selected);
        // A 64-bit value needs at most 16 hexadecimal digits and the terminator, so the buffer has
        // room to spare.
        char data[32];
        std::snprintf(data, sizeof data, "%llx",
                      static_cast<unsigned long long>(tree.GetItemData(item)));
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.GetItemText(item) +
               " [" + std::to_string(image) + "] #" + data;
        if (tree.GetItemState(item, TVIS_BOLD) & TVIS_BOLD) {
            out += " bold";
        }
        if (tree.GetSelectedItem() == item) {
            out += " selected";
        }
        out += "\n";
        DumpItems(tree, tree.GetChildItem(item), depth + 1, out);
    }
}

}  // namespace

std::string DumpTree(const CTreeCtrl& tree) {
    std::string out;
    DumpItems(tree, tree.GetRootItem(), 0, out);
    return out;
}

// Follows the labels in path, separated by slashes, down from the top level and returns the last
// item matched, or null once a label is missing. The first sibling with a matching label wins, and
// a label that itself contains a slash cannot be found.
TreeItemHandle* FindTreeItem(const CTreeCtrl& tree, const std::string& path) {
    HTREEITEM level = tree.GetRootItem();
    HTREEITEM found = nullptr;
    std::size_t start = 0;
    // For "A/B" start goes from 0 to 2 to 4 and the loop ends. The <= gives "A/" a second pass,
    // which looks for a child with an empty label.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string label = path.substr(start, end - start);
        found = nullptr;
        for (HTREEITEM item = level; item != nullptr; item = tree.GetNextSiblingItem(item)) {
            if (tree.GetItemText(item) == label) {
                found = item;
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        // This is null for an item without children, so any further label in the path fails.
        level = tree.GetChildItem(found);
        start = end + 1;
    }
    return found;
}

// Sends the events synchronously, so their handlers have run on return. The point is in the client
// widget's coordinates. False means there was no widget, or it was destroyed along the way.
bool ClickAt(CWnd& control, CPoint point, MouseAction action) {
    QWidget* widget = control.GetSafeHwnd();
    if (widget == nullptr) {
        return false;
    }
    // A handler may destroy the widget, for instance by closing its dialog. The guarded pointer
    // then turns null and the remaining events are dropped.
    QPointer<QWidget> client = ui::detail::ClientWidget(widget);
    const QPointF at(point.x, point.y);
    const Qt::MouseButton button =
        action == MouseAction::RightClick ? Qt::RightButton : Qt::LeftButton;
    // The events a real click delivers, in order; a double click is a
    // click followed by a press that is reported as a double click.
    auto send = [&](QEvent::Type type) {
        if (!client) {
            return;
        }
        // Qt reports the buttons still held after the event, so a release carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, at, client->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(client, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (action == MouseAction::DoubleClick) {
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
    return client != nullptr;
}

bool ClickTreeItem(CTreeCtrl& tree, TreeItemHandle* hItem, MouseAction action) {
    CRect rect;
    // The item is made visible first, because that can expand branches and scroll, which moves the
    // rectangle read next.
    if (hItem == nullptr || !tree.EnsureVisible(hItem) || !tree.GetItemRect(hItem, &rect, true)) {
        return false;
    }
    return ClickAt(tree, rect.CenterPoint(), action);
}

// Writes one line per row with its columns joined by " | ", such as "name | size". Rows appear in
// the list's current order.
std::string DumpList(const CListCtrl& list) {
    std::string out;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            if (column > 0) {
                out += " | ";
            }
            out += list.GetItemText(row, column);
        }
        out += "\n";
    }
    return out;
}

bool ClickListItem(CListCtrl& list, int nItem, MouseAction action) {
    CRect rect;
    // Scrolling comes before the rectangle is read, since it changes where the label lies. Either
    // failure means nothing is clicked.
    if (!list.EnsureVisible(nItem, false) || !list.GetItemRect(nItem, &rect, LVIR_LABEL)) {
        return false;
    }
    return ClickAt(list, rect.CenterPoint(), action);
}

bool ClickListHeader(CListCtrl& list, int nColumn) {
    auto* view = qobject_cast<QTreeView*>(list.GetSafeHwnd());
    if (view == nullptr || nColumn < 0 || nColumn >= view->header()->count()) {
        return false;
    }
    // The header's own signal, so the list reports the click as it does
    // for the mouse.
    emit view->header()->sectionClicked(nColumn);
    return true;
}

}  // namespace ui::testing
