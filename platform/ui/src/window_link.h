// The event filter that carries a widget's input to its CWnd's handlers.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/wnd.h"

namespace ui::detail {

// Lives as a child of the widget it serves, so it goes when the widget
// goes. Installed on the widget and, for scroll areas, on the viewport,
// which is the control's client area.
class WindowLink : public QObject {
public:
    WindowLink(QWidget* pWidget, CWnd* pWnd);
    ~WindowLink() override;

    CWnd* Wnd() const { return m_pWnd; }
    QWidget* Widget() const { return m_pWidget; }
    void Release();
    // Called by CWnd's default handlers: the current event continues to
    // the widget's own processing.
    void RequestDefault() { m_bDefault = true; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QPointer<QWidget> m_pWidget;
    CWnd* m_pWnd;
    bool m_bDefault = false;
};

// The widget a control paints and takes the mouse in: a scroll area's
// viewport, else the widget itself.
QWidget* ClientWidget(QWidget* pWidget);
// The widget being painted by OnPaint right now, else null.
QWidget* CurrentPaintWidget();

}  // namespace ui::detail
