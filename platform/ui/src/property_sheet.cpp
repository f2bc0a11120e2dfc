/*
 * Runs a tabbed dialog whose pages get their widgets only when first shown. DoModal() builds the
 * window, tab bar, page stack and buttons, runs it through RunModal(), then takes it apart so the
 * same sheet can run again. Tab clicks go to SetActivePage(), while the buttons, Escape and the
 * close box become commands that OnCommand() passes to PressButton(). Both paths ask the pages
 * before anything changes, and a page can refuse. Pages and sheet point at each other without
 * ownership, and the page list, tabs and containers share one index.
 */
#include "ui/property_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "internal.h"
#include "resources/resources.h"
#include "ui/application.h"
#include "ui/graphics.h"
#include "ui/property_page.h"

namespace {

// The sheet's window. Escape and the close box send IDCANCEL to the
// sheet's OnCommand.
class SheetWindow : public QDialog {
public:
    SheetWindow(QWidget* pParent, CPropertySheet* pOwner) : QDialog(pParent), m_pOwner(pOwner) {}
    // Nothing closes here: the window goes away only when EndDialog() calls done(), so a page that
    // refuses the cancel keeps it open.
    void reject() override { m_pOwner->SendCommand(IDCANCEL, BN_CLICKED); }

private:
    CPropertySheet* m_pOwner;
};

// A click on a tab asks the sheet first; the tab bar itself never changes
// the page.
class TabFilter : public QObject {
public:
    TabFilter(QTabBar* pTabs, CPropertySheet* pOwner)
        : QObject(pTabs), m_pTabs(pTabs), m_pOwner(pOwner) {}

protected:
    // Returning true keeps the event from the tab bar. Presses, releases, double clicks, keys and
    // the wheel are swallowed, so the highlighted tab moves only when ShowPage() sets it.
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(pEvent);
            // tabAt() gives -1 beside the tabs, hence the test for index >= 0.
            const int index = m_pTabs->tabAt(me->position().toPoint());
            if (me->button() == Qt::LeftButton && index >= 0 &&
                index != m_pOwner->GetActiveIndex()) {
                m_pOwner->SetActivePage(index);
            }
            return true;
        }
        return pEvent->type() == QEvent::MouseButtonRelease ||
               pEvent->type() == QEvent::MouseButtonDblClick ||
               pEvent->type() == QEvent::KeyPress || pEvent->type() == QEvent::Wheel;
    }

private:
    QTabBar* m_pTabs;
    CPropertySheet* m_pOwner;
};

// A template given directly wins over a lookup by id. The result may be null, and callers check
// for that.
const res::DialogTemplate* TemplateOf(const CPropertyPage* page) {
    if (const res::DialogTemplate* t = page->GetTemplate()) {
        return t;
    }
    return AfxFindDialog(page->GetTemplateId());
}

}  // namespace

// The window's parts, which exist only while DoModal() runs. Qt parents own the widgets; the plain
// pointers are set back to null at the end, and other methods take null to mean that there is no
// window.
struct CPropertySheet::Impl {
    QPointer<SheetWindow> window;
    QTabBar* tabs = nullptr;
    QStackedWidget* stack = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* help = nullptr;
    // Parallel to m_pages: entry i is the parent for page i's widget, even while that page has not
    // been created. Adding and removing pages must change both lists and the tabs together.
    std::vector<QWidget*> containers;
};

// The start page is stored unchecked because no page has been added yet; GetActivePage() and
// GetActiveIndex() clamp it when it is read.
CPropertySheet::CPropertySheet(const std::string& caption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pSheetImpl(std::make_unique<Impl>()),
      m_strCaption(caption),
      m_nActive(static_cast<int>(iSelectPage)),
      m_pParentWnd(pParentWnd) {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(AfxLoadString(nIDCaption), pParentWnd, iSelectPage) {}

// The sheet does not own its pages. It only clears their back pointers, and leaves alone a page
// that has meanwhile been added to another sheet.
CPropertySheet::~CPropertySheet() {
    for (CPropertyPage* page : m_pages) {
        if (page->m_pSheet == this) {
            page->m_pSheet = nullptr;
        }
    }
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage) {
        return;
    }
    m_pages.push_back(pPage);
    pPage->m_pSheet = this;
    // A running sheet needs an empty container and a tab right away to keep the indices in step.
    // The page's own widget follows when ShowPage() first reaches it.
    if (m_bRunning && m_pSheetImpl->stack) {
        auto* container = new QWidget;
        m_pSheetImpl->stack->addWidget(container);
        m_pSheetImpl->containers.push_back(container);
        m_pSheetImpl->tabs->addTab(ui::detail::ToQ(pPage->GetCaption()));
    }
    PageModifiedChanged();
}

// Takes a page out without deleting the page object. While the sheet runs, the page in front and
// the last remaining page cannot be removed, so there is always one to show.
void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    const int index = GetPageIndex(pPage);
    if (index < 0 || (m_bRunning && (index == m_nActive || m_pages.size() == 1))) {
        return;
    }
    if (m_bRunning) {
        if (pPage->GetSafeHwnd()) {
            // OnDestroy() comes first, while the page's widgets still exist. The widget is then
            // detached and deleted before the container that held it.
            pPage->OnDestroy();
            ui::detail::DropStandIns(pPage);
            delete pPage->Detach();
        }
        QWidget* container = m_pSheetImpl->containers[static_cast<std::size_t>(index)];
        m_pSheetImpl->stack->removeWidget(container);
        delete container;
        m_pSheetImpl->containers.erase(m_pSheetImpl->containers.begin() + index);
        m_pSheetImpl->tabs->removeTab(index);
    }
    m_pages.erase(m_pages.begin() + index);
    pPage->m_pSheet = nullptr;
    // Keeps the index on the same page: with page 2 active, removing page 0 makes it page 1.
    if (m_nActive > index) {
        --m_nActive;
    }
    PageModifiedChanged();
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)]
                                                : nullptr;
}

// Returns -1 for a page that is not in the sheet; SetActivePage() and RemovePage() turn that down
// by their range checks.
int CPropertySheet::GetPageIndex(const CPropertyPage* pPage) const {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == pPage) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    if (m_pages.empty()) {
        return nullptr;
    }
    // An index past the end means the last page: 5 with three pages gives page 2. The empty case
    // has to return earlier, because clamp() needs a lower bound no greater than the upper.
    return m_pages[static_cast<std::size_t>(std::clamp(m_nActive, 0, GetPageCount() - 1))];
}

int CPropertySheet::GetActiveIndex() const {
    return m_pages.empty() ? -1 : std::clamp(m_nActive, 0, GetPageCount() - 1);
}

// Before the sheet runs this only records where to start. While it runs, the current page is asked
// through OnKillActive() first, and a refusal leaves everything as it was.
bool CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount()) {
        return false;
    }
    if (!m_bRunning) {
        m_nActive = nPage;
        return true;
    }
    if (nPage == m_nActive) {
        return true;
    }
    CPropertyPage* current = GetActivePage();
    if (current && current->GetSafeHwnd() && !current->OnKillActive()) {
        return false;
    }
    return ShowPage(nPage);
}

bool CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(const std::string& title) {
    m_strCaption = title;
    if (QWidget* w = GetSafeHwnd()) {
        w->setWindowTitle(ui::detail::ToQ(title));
    }
}

// Brings a page to the front without asking the one being left; that is the caller's part. On
// first showing it also creates the page's widget. If this fails it returns false before the
// active index, the tabs or the stack have changed.
bool CPropertySheet::ShowPage(int nPage) {
    CPropertyPage* page = m_pages[static_cast<std::size_t>(nPage)];
    QWidget* container = m_pSheetImpl->containers[static_cast<std::size_t>(nPage)];
    const bool created = !page->GetSafeHwnd();
    if (created) {
        if (!page->CreateFromTemplate(container)) {
            return false;
        }
        page->GetSafeHwnd()->show();
    }
    m_nActive = nPage;
    {
        // The tab bar merely follows here, so its change signals are held back during the update.
        QSignalBlocker block(m_pSheetImpl->tabs);
        m_pSheetImpl->tabs->setCurrentIndex(nPage);
    }
    m_pSheetImpl->stack->setCurrentIndex(nPage);
    // OnInitDialog() runs once per created widget, after the page has become the active one and
    // before its first OnSetActive().
    if (created) {
        page->OnInitDialog();
    }
    page->OnSetActive();
    return true;
}

// Builds the window, runs it and tears it down again. Returns -1 if there are no pages or the
// sheet is already running, otherwise the result of the modal loop.
int CPropertySheet::DoModal() {
    if (m_pages.empty() || m_bRunning) {
        return -1;
    }
    Impl& impl = *m_pSheetImpl;
    auto window =
        std::make_unique<SheetWindow>(ui::detail::OwnerWidgetFor(m_pParentWnd, this), this);
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setProperty(ui::detail::kDialogProperty, true);
    window->setWindowTitle(ui::detail::ToQ(m_strCaption));
    impl.window = window.get();

    // The largest width and the largest height are taken separately: templates of 200 x 100 and
    // 150 x 180 give an area of 200 x 180. The first page's template also sets the window's font.
    QSize pageArea(0, 0);
    for (CPropertyPage* page : m_pages) {
        if (const res::DialogTemplate* t = TemplateOf(page)) {
            pageArea = pageArea.expandedTo(ui::detail::TemplateSize(*t));
            if (page == m_pages.front()) {
                window->setFont(ui::detail::UnitsFor(*t).font);
            }
        }
    }

    auto* layout = new QVBoxLayout(window.get());
    impl.tabs = new QTabBar(window.get());
    impl.tabs->setDrawBase(true);
    impl.tabs->setExpanding(false);
    impl.tabs->setFocusPolicy(Qt::NoFocus);
    impl.tabs->installEventFilter(new TabFilter(impl.tabs, this));
    impl.stack = new QStackedWidget(window.get());
    impl.stack->setFixedSize(pageArea);
    impl.stack->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    layout->addWidget(impl.tabs);
    layout->addWidget(impl.stack);
    layout->setSpacing(0);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    auto makeButton = [&](const char* text, UINT id) {
        auto* b = new QPushButton(QString::fromUtf8(text), window.get());
        b->setProperty(ui::detail::kIdProperty, static_cast<int>(id));
        // Push buttons in a dialog are auto-default unless told otherwise, and the one with the
        // focus would then take Enter away from OK.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, id] { SendCommand(id, BN_CLICKED); });
        buttons->addWidget(b);
        return b;
    };
    impl.ok = makeButton("OK", IDOK);
    impl.ok->setDefault(true);
    impl.cancel = makeButton("Cancel", IDCANCEL);
    impl.apply = makeButton("&Apply", ID_APPLY_NOW);
    impl.help = makeButton("Help", IDHELP);
    impl.apply->setVisible(!(m_psh.dwFlags & PSH_NOAPPLYNOW));
    impl.help->setVisible(m_psh.dwFlags & PSH_HASHELP);
    layout->addLayout(buttons);
    // The window always takes the layout's own size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    impl.containers.clear();
    for (CPropertyPage* page : m_pages) {
        auto* container = new QWidget;
        impl.stack->addWidget(container);
        impl.containers.push_back(container);
        impl.tabs->addTab(ui::detail::ToQ(page->GetCaption()));
    }

    // Attached before pages are shown, so that GetSafeHwnd() already gives the window in
    // ShowPage() and in the OnInitDialog() calls.
    Attach(window.get());
    if ((m_psh.dwFlags & PSH_USEHICON) && m_psh.hIcon) {
        SetIcon(m_psh.hIcon, true);
    }
    // Set before the first page appears: a SetActivePage() called from an OnInitDialog() then
    // really switches pages instead of only noting a start index.
    m_bRunning = true;
    m_nResult = IDCANCEL;
    PageModifiedChanged();
    // Called directly, as there is no earlier page to ask. GetActiveIndex() brings an out-of-range
    // start page back into range.
    ShowPage(GetActiveIndex());
    OnInitDialog();

    std::unique_ptr<QObject> filter = ui::detail::InstallInputFilter(window.get(), this);
    const int result = ui::detail::RunModal(window.get(), ui::testing::ModalKind::PropertySheet,
                                            this, nullptr, nullptr);
    filter.reset();

    // Pages are told first, while their widgets still exist. They are only detached, not deleted
    // as in RemovePage(), because destroying the window takes its whole widget tree along.
    for (CPropertyPage* page : m_pages) {
        if (page->GetSafeHwnd()) {
            page->OnDestroy();
            ui::detail::DropStandIns(page);
            page->Detach();
        }
    }
    OnDestroy();
    ui::detail::DropStandIns(this);
    Detach();
    impl.containers.clear();
    impl.tabs = nullptr;
    impl.stack = nullptr;
    // CancelToClose(), IsApplyEnabled() and PageModifiedChanged() test these pointers, so they
    // must be null before the window is destroyed.
    impl.ok = impl.cancel = impl.apply = impl.help = nullptr;
    window.reset();
    m_bRunning = false;
    // Taken from the loop because ForceClose() ends the window without passing through
    // EndDialog().
    m_nResult = result;
    return result;
}

bool CPropertySheet::OnInitDialog() {
    return true;
}

// True means that the button was dealt with, not that the sheet closed: a refusal by a page
// returns true as well. False is for a sheet that is not running or an unknown button.
bool CPropertySheet::PressButton(int nButton) {
    if (!m_bRunning) {
        return false;
    }
    CPropertyPage* active = GetActivePage();
    switch (nButton) {
        case PSBTN_OK:
        case PSBTN_APPLYNOW: {
            if (active && active->GetSafeHwnd() && !active->OnKillActive()) {
                return true;
            }
            for (std::size_t i = 0; i < m_pages.size(); ++i) {
                CPropertyPage* page = m_pages[i];
                // Pages that were never shown have no widget and are skipped. The first page to
                // refuse is brought to the front and ends the round; pages before it have already
                // applied their changes.
                if (page->GetSafeHwnd() && !page->OnApply()) {
                    ShowPage(static_cast<int>(i));
                    return true;
                }
            }
            if (nButton == PSBTN_OK) {
                EndDialog(IDOK);
            } else {
                // Only Apply clears the change marks, which disables the button again; after OK
                // the sheet is closing anyway.
                for (CPropertyPage* page : m_pages) {
                    page->m_bChanged = false;
                }
                PageModifiedChanged();
            }
            return true;
        }
        case PSBTN_CANCEL: {
            // Only the active page can refuse the cancel, but every created page then gets
            // OnReset().
            if (active && active->GetSafeHwnd() && !active->OnQueryCancel()) {
                return true;
            }
            for (CPropertyPage* page : m_pages) {
                if (page->GetSafeHwnd()) {
                    page->OnReset();
                }
            }
            EndDialog(IDCANCEL);
            return true;
        }
        case PSBTN_HELP: {
            const bool handled =
                active && active->GetSafeHwnd() && active->OnCommand(IDHELP, BN_CLICKED);
            // The application gets the help request only if the active page did not handle it.
            if (!handled && AfxGetApp()) {
                AfxGetApp()->OnCommand(ID_HELP, 0);
            }
            return true;
        }
        default:
            return false;
    }
}

void CPropertySheet::EndDialog(int nResult) {
    m_nResult = nResult;
    if (m_pSheetImpl->window) {
        // done() closes directly. reject() would send IDCANCEL back to the sheet and ask the pages
        // again.
        m_pSheetImpl->window->done(nResult);
    }
}

bool CPropertySheet::IsApplyEnabled() const {
    return m_pSheetImpl->apply && m_pSheetImpl->apply->isEnabled();
}

// Handlers registered with the base class come first and can replace a button's standard action.
// The four sheet buttons follow, then the active page; false means that nobody took the command.
bool CPropertySheet::OnCommand(UINT nID, UINT nCode) {
    if (CWnd::OnCommand(nID, nCode)) {
        return true;
    }
    if (nCode == BN_CLICKED) {
        switch (nID) {
            case IDOK:
                return PressButton(PSBTN_OK);
            case IDCANCEL:
                return PressButton(PSBTN_CANCEL);
            case ID_APPLY_NOW:
                return PressButton(PSBTN_APPLYNOW);
            case IDHELP:
                return PressButton(PSBTN_HELP);
            default:
                break;
        }
    }
    // Everything else, context-menu commands among it, is the active page's.
    CPropertyPage* page = GetActivePage();
    return page && page->GetSafeHwnd() && page->OnCommand(nID, nCode);
}

// Apply is enabled as long as at least one page is marked as changed. Outside DoModal() there is
// no button, and the marks wait for the call made while the window is built.
void CPropertySheet::PageModifiedChanged() {
    if (!m_pSheetImpl->apply) {
        return;
    }
    bool any = false;
    for (CPropertyPage* page : m_pages) {
        any = any || page->m_bChanged;
    }
    m_pSheetImpl->apply->setEnabled(any);
}

// CPropertyPage

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

CPropertyPage::CPropertyPage(const res::DialogTemplate* pTemplate, UINT nIDCaption)
    : CDialog(pTemplate), m_nIDCaption(nIDCaption) {}

// Takes the page out of the sheet's list so that no dead pointer stays there. Tabs and containers
// are not touched, so a page has to outlive a running DoModal().
CPropertyPage::~CPropertyPage() {
    if (m_pSheet) {
        m_pSheet->m_pages.erase(
            std::remove(m_pSheet->m_pages.begin(), m_pSheet->m_pages.end(), this),
            m_pSheet->m_pages.end());
    }
}

void CPropertyPage::SetModified(bool bChanged) {
    m_bChanged = bChanged;
    if (m_pSheet) {
        m_pSheet->PageModifiedChanged();
    }
}

// Changes the label only; the button still sends IDCANCEL. It has an effect only while the sheet
// runs, and the next DoModal() starts with "Cancel" again.
void CPropertyPage::CancelToClose() {
    if (m_pSheet && m_pSheet->m_pSheetImpl->cancel) {
        m_pSheet->m_pSheetImpl->cancel->setText(QStringLiteral("Close"));
    }
}

// A caption id of 0 means that the template's caption is used, or an empty text if there is no
// template.
std::string CPropertyPage::GetCaption() const {
    if (m_nIDCaption != 0) {
        return AfxLoadString(m_nIDCaption);
    }
    const res::DialogTemplate* t = TemplateOf(this);
    return t ? t->strCaption : std::string();
}

bool CPropertyPage::OnSetActive() {
    return true;
}
// Moves the controls' contents into the page's members. If that fails, the false result stops a
// page change, OK or Apply.
bool CPropertyPage::OnKillActive() {
    return UpdateData(true);
}

// By default accepts after calling OnOK(), so a page can override OnOK() if it never needs to
// refuse, or OnApply() if it does.
bool CPropertyPage::OnApply() {
    OnOK();
    return true;
}

void CPropertyPage::OnOK() {}
void CPropertyPage::OnReset() {
    OnCancel();
}
void CPropertyPage::OnCancel() {}
bool CPropertyPage::OnQueryCancel() {
    return true;
}

// Goes straight to CWnd, past the CDialog level. OK and Cancel belong to the sheet, which handles
// them before a command gets here.
bool CPropertyPage::OnCommand(UINT nID, UINT nCode) {
    return CWnd::OnCommand(nID, nCode);
}
