// Factories of the layer's own control widgets, and helpers the controls
// share.
#pragma once

#include <QWidget>
#include <cstdint>

namespace ui::detail {

QWidget* CreateTreeControl(QWidget* pParent, std::uint32_t ulStyle);
QWidget* CreateListControl(QWidget* pParent, std::uint32_t ulStyle);
QWidget* CreateListBoxControl(QWidget* pParent, std::uint32_t ulStyle);

// Marks a widget as changed by the program for the lifetime of the scope:
// selection notifications that only the user's actions send stay quiet.
class QuietScope {
public:
    explicit QuietScope(QWidget* pWidget);
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
    static bool IsQuiet(const QWidget* pWidget);

private:
    QWidget* m_pWidget;
};

}  // namespace ui::detail
