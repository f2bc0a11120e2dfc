/*
 * Steps a number up or down with a pair of arrow buttons, usually beside a buddy control that
 * shows it. Arrow clicks and, if the style asks for it, the buddy's Up and Down keys all end in
 * Step(), which lets a notification refuse the change and then calls SetPos(). The buddy's text
 * counts as the current position while it reads as a number; the stored position is the fallback.
 * The range may run backwards, with the lower end above the upper.
 */
#include "ui/spin_button.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>

#include "internal.h"

namespace {

// The arrows; the buddy's Up and Down keys step too (UDS_ARROWKEYS).
class SpinWidget : public QWidget {
public:
    SpinWidget(QWidget* pParent, CSpinButtonCtrl* pOwner) : QWidget(pParent), m_pOwner(pOwner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_pUp = new QToolButton(this);
        m_pDown = new QToolButton(this);
        m_pUp->setArrowType(Qt::UpArrow);
        m_pDown->setArrowType(Qt::DownArrow);
        m_pUp->setProperty(ui::detail::kIdProperty, 1);
        m_pDown->setProperty(ui::detail::kIdProperty, 2);
        for (QToolButton* b : {m_pUp, m_pDown}) {
            // Holding an arrow down emits clicked() again and again, so each repeat is a full
            // Step() with its own notification.
            b->setAutoRepeat(true);
            // Without focus of their own, the arrows leave the keyboard with the buddy while they
            // are clicked.
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(b);
        }
        connect(m_pUp, &QToolButton::clicked, this, [this] { m_pOwner->Step(+1); });
        connect(m_pDown, &QToolButton::clicked, this, [this] { m_pOwner->Step(-1); });
        setFocusPolicy(Qt::NoFocus);
    }

private:
    CSpinButtonCtrl* m_pOwner;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
};

class ArrowKeys : public QObject {
public:
    // Owned by the buddy's widget and removed with it. The owner is a plain pointer, so the spin
    // control must live as long as that widget can receive keys.
    ArrowKeys(QWidget* pBuddy, CSpinButtonCtrl* pOwner) : QObject(pBuddy), m_pOwner(pOwner) {}

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(pEvent)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_pOwner->Step(key == Qt::Key_Up ? +1 : -1);
            // Swallows the key, so the buddy does not also act on Up or Down.
            return true;
        }
        return false;
    }

private:
    CSpinButtonCtrl* m_pOwner;
};

}  // namespace

CSpinButtonCtrl::CSpinButtonCtrl() = default;
CSpinButtonCtrl::~CSpinButtonCtrl() = default;

// Fails without a parent window or if the control already exists. With an alignment style and a
// buddy, rect is ignored and the arrows take their room from the buddy.
bool CSpinButtonCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID,
                             CWnd* pBuddy) {
    QWidget* parent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    if (!parent || GetSafeHwnd()) {
        return false;
    }
    m_dwStyle = dwStyle;
    m_pBuddy = pBuddy;
    auto* spin = new SpinWidget(parent, this);
    spin->setProperty(ui::detail::kIdProperty, static_cast<int>(nID));
    QWidget* buddy = pBuddy ? pBuddy->GetSafeHwnd() : nullptr;
    if (buddy && (dwStyle & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
        QRect b = buddy->geometry();
        // Two thirds of the height, but at least 12. A buddy 100 wide and 24 high at x = 10 gives
        // up 16: aligned right, it keeps 10 to 93 and the arrows start at 94, as QRect::right() is
        // the last column inside.
        const int width = std::max(12, b.height() * 2 / 3);
        if (dwStyle & UDS_ALIGNRIGHT) {
            b.setWidth(b.width() - width);
            spin->setGeometry(b.right() + 1, b.top(), width, b.height());
        } else {
            spin->setGeometry(b.left(), b.top(), width, b.height());
            // setLeft() keeps the right edge where it is, so the buddy shrinks instead of moving.
            b.setLeft(b.left() + width);
        }
        buddy->setGeometry(b);
    } else {
        spin->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    }
    if (buddy && (dwStyle & UDS_ARROWKEYS)) {
        buddy->installEventFilter(new ArrowKeys(buddy, this));
    }
    spin->show();
    Attach(spin);
    return true;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    return m_pBuddy;
}

void CSpinButtonCtrl::SetRange(int nLower, int nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper;
}

void CSpinButtonCtrl::GetRange(int& nLower, int& nUpper) const {
    nLower = m_nLower;
    nUpper = m_nUpper;
}

namespace {
// std::clamp() needs its bounds in order, and the range may be reversed: with 10 and 0, a value of
// 15 becomes 10.
int Clamp(int value, int a, int b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}
}  // namespace

// Returns the position from before the change. The new one is forced into the range, and the
// buddy's text is rewritten only with UDS_SETBUDDYINT.
int CSpinButtonCtrl::SetPos(int nPos) {
    const int previous = GetPos();
    m_nPos = Clamp(nPos, m_nLower, m_nUpper);
    if (m_pBuddy && (m_dwStyle & UDS_SETBUDDYINT)) {
        m_pBuddy->SetWindowText(std::to_string(m_nPos));
    }
    return previous;
}

int CSpinButtonCtrl::GetPos() const {
    if (m_pBuddy && m_pBuddy->GetSafeHwnd()) {
        const std::string text = m_pBuddy->GetWindowText();
        int value = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number that fits an int. "12" counts, but "12a", "+5" or an
        // empty text falls back to the stored position.
        if (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) {
            return Clamp(value, m_nLower, m_nUpper);
        }
    }
    return m_nPos;
}

void CSpinButtonCtrl::Step(int nDelta) {
    if (!GetSafeHwnd() || !GetSafeHwnd()->isEnabled()) {
        return;
    }
    // The up arrow moves towards the upper end of the range.
    const int direction = m_nUpper >= m_nLower ? nDelta : -nDelta;
    NMUPDOWN nm;
    nm.iPos = GetPos();
    nm.iDelta = direction;
    // Any result other than 0 refuses the step, and the position stays as it is.
    if (ui::detail::Notify(GetSafeHwnd(), &nm.hdr, UDN_DELTAPOS) != 0) {
        return;
    }
    const int low = std::min(m_nLower, m_nUpper);
    const int high = std::max(m_nLower, m_nUpper);
    // Read again because the notification may have changed the position or the buddy's text. In a
    // range of 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and 10 without.
    int next = GetPos() + direction;
    if (next > high) {
        next = (m_dwStyle & UDS_WRAP) ? low : high;
    } else if (next < low) {
        next = (m_dwStyle & UDS_WRAP) ? high : low;
    }
    SetPos(next);
}
