/*
 * Orders tree items by the caller's compare callback and turns the label editor's keys and focus
 * loss into the end of an edit. Both work through the owning TreeControl: a comparison reads the
 * callback it currently sorts by, and the editor calls its FinishEdit.
 */
#include "tree_control.h"

#include <QKeyEvent>

#include "controls_internal.h"

using ui::detail::FromQ;

namespace ui::detail {

bool TreeItem::operator<(const QTreeWidgetItem& other) const {
    const auto* tree = dynamic_cast<const TreeControl*>(treeWidget());
    const TVSORTCB* sort = tree ? tree->SortCallback() : nullptr;
    // Outside SortChildren there is no callback, and Qt's own comparison applies.
    if (!sort || !sort->lpfnCompare) {
        return QTreeWidgetItem::operator<(other);
    }
    const auto a = static_cast<LPARAM>(data(0, kDataRole).value<qulonglong>());
    const auto b = static_cast<LPARAM>(other.data(0, kDataRole).value<qulonglong>());
    return sort->lpfnCompare(a, b, sort->lParam) < 0;
}

void LabelEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        m_pTree->FinishEdit(false);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        m_pTree->FinishEdit(true);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void LabelEditor::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Queued so that the check runs after the focus has settled. If only the whole window lost
    // activation, its focusWidget() is still this editor and the editing goes on. The guarded
    // pointers cover deletion in between.
    QMetaObject::invokeMethod(
        m_pTree,
        [tree = QPointer<TreeControl>(m_pTree), self = QPointer<LabelEditor>(this)] {
            if (tree && self && tree->IsEditor(self) && self->window()->focusWidget() != self) {
                tree->FinishEdit(false);
            }
        },
        Qt::QueuedConnection);
}

QWidget* CreateTreeControl(QWidget* pParent, std::uint32_t ulStyle) {
    return new TreeControl(pParent, ulStyle);
}

}  // namespace ui::detail
