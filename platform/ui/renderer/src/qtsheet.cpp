// The widget half of the Qt renderer: each page becomes a dialog template
// that the GUI layer builds (so dialog units convert as for every other
// dialog), shown in a property sheet; file choosers and message boxes are
// the GUI layer's.
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QThread>
#include <QValidator>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <memory>

#include "resources/resources.h"
#include "sheetdata.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/property_page.h"
#include "ui/property_sheet.h"

namespace uirenderer {
namespace {

// What a read-only password edit shows instead of the secret.
const char kMaskedPassword[] = "********";
constexpr UINT_PTR kNotificationTimer = 1;
constexpr UINT kNotificationPeriod = 100;  // milliseconds

QString ToQ(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes text made only of the allowed characters.
// What an editable edit takes: at most nLimit characters (code points,
// not UTF-16 units; 0 for any number), each from the filter (empty or "*"
// for any).
class EditRule : public QValidator {
public:
    EditRule(unsigned nLimit, const std::string& filter, QObject* parent)
        : QValidator(parent),
          m_nLimit(nLimit),
          m_bAny(filter.empty() || filter == "*"),
          m_allowed(ToQ(filter)) {}
    State validate(QString& input, int&) const override {
        unsigned count = 0;
        for (QChar c : input) {
            if (!m_bAny && !m_allowed.contains(c)) {
                return Invalid;
            }
            if (!c.isLowSurrogate()) {
                ++count;
            }
        }
        return m_nLimit && count > m_nLimit ? Invalid : Acceptable;
    }

private:
    unsigned m_nLimit;
    bool m_bAny;
    QString m_allowed;
};

// A list box's rows, read from its source a window at a time as the view
// asks for them; a few windows are kept, so scrolling back and forth over
// a long table reads each window once while it stays near.
class CRowModel : public QAbstractListModel {
public:
    CRowModel(std::shared_ptr<IRowSource> source, QObject* parent)
        : QAbstractListModel(parent),
          m_source(std::move(source)),
          m_nCount(m_source ? std::max(m_source->Count(), 0) : 0) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_nCount;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_nCount) {
            return {};
        }
        const std::vector<QString>& window = Window(index.row() / kWindow);
        const std::size_t offset = static_cast<std::size_t>(index.row() % kWindow);
        return offset < window.size() ? window[offset] : QString();
    }

private:
    static constexpr int kWindow = 256;      // rows read at once
    static constexpr std::size_t kKept = 8;  // windows kept

    const std::vector<QString>& Window(int nWindow) const {
        auto found = m_windows.find(nWindow);
        if (found != m_windows.end()) {
            return found->second;
        }
        if (m_windows.size() >= kKept) {
            // Drop the window farthest from the one asked for.
            auto farthest = std::abs(m_windows.begin()->first - nWindow) >
                                    std::abs(std::prev(m_windows.end())->first - nWindow)
                                ? m_windows.begin()
                                : std::prev(m_windows.end());
            m_windows.erase(farthest);
        }
        std::vector<QString>& window = m_windows[nWindow];
        for (const std::string& text : m_source->Read(nWindow * kWindow, kWindow)) {
            window.push_back(ToQ(text));
        }
        return window;
    }

    std::shared_ptr<IRowSource> m_source;
    int m_nCount;
    mutable std::map<int, std::vector<QString>> m_windows;
};

// Puts a view over the row model in the place of the list box the
// template made: the GUI layer's list box holds its own items, which a
// long table cannot fill in time. The view takes the control's
// identifier, so the page and its tests find it as they found the box.
QListView* ReplaceWithView(QWidget* list) {
    auto* view = new QListView(list->parentWidget());
    view->setGeometry(list->geometry());
    view->setFont(list->font());
    view->setUniformItemSizes(true);  // sizes come from one row, not from all
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(list->focusPolicy());
    view->setProperty("mtui_id", list->property("mtui_id"));
    list->setProperty("mtui_id", QVariant());
    QWidget::setTabOrder(list, view);
    list->hide();
    view->show();
    return view;
}

res::DialogTemplate TemplateFor(const SheetPage& page) {
    res::DialogTemplate dialog;
    dialog.strCaption = page.strCaption;
    dialog.cx = page.cx;
    dialog.cy = page.cy;
    dialog.ulStyle = res::ChildPage;
    for (const SheetControl& control : page.controls) {
        res::ControlTemplate shown;
        shown.nId = control.nId;
        shown.rect = {control.x, control.y, control.cx, control.cy};
        shown.strText = control.strText;
        switch (control.kind) {
            case SheetControlKind::Label:
                shown.kind = res::ControlKind::Static;
                break;
            case SheetControlKind::GroupBox:
                shown.kind = res::ControlKind::GroupBox;
                break;
            case SheetControlKind::Edit:
                shown.kind = res::ControlKind::Edit;
                shown.strText.clear();
                shown.ulStyle = res::TabStop | res::Border |
                                (control.bMultiline ? res::Multiline | res::VScroll |
                                                          res::AutoVScroll | res::WantReturn
                                                    : res::AutoHScroll);
                if (control.bPassword) {
                    shown.ulStyle |= res::Password;
                }
                if (!control.bEditable) {
                    shown.ulStyle |= res::ReadOnly;
                }
                break;
            case SheetControlKind::Button:
                shown.kind = res::ControlKind::PushButton;
                shown.ulStyle =
                    res::TabStop | (control.bEnabled ? 0u : std::uint32_t{res::Disabled});
                break;
            case SheetControlKind::ListBox:
                shown.kind = res::ControlKind::ListBox;
                shown.strText.clear();
                shown.ulStyle = res::TabStop | res::Border | res::VScroll;
                break;
            case SheetControlKind::CheckBox:
                shown.kind = res::ControlKind::CheckBox;
                shown.ulStyle = res::TabStop | res::AutoCheck |
                                (control.bEditable ? 0u : std::uint32_t{res::Disabled});
                break;
            case SheetControlKind::ComboBox:
                shown.kind = res::ControlKind::ComboBox;
                shown.strText.clear();
                shown.ulStyle =
                    res::TabStop | (control.bEditable ? 0u : std::uint32_t{res::Disabled});
                break;
        }
        dialog.controls.push_back(std::move(shown));
    }
    return dialog;
}

class CRendererSheet;

// One tab: shows the values of its SheetPage and reads them back.
class CRendererPage : public CPropertyPage {
public:
    CRendererPage(const res::DialogTemplate* pTemplate, SheetPage& page, CRendererSheet& sheet)
        : CPropertyPage(pTemplate), m_page(page), m_sheet(sheet) {}

    bool OnInitDialog() override;

    // Shows the values of the controls (only those listed, when ids is
    // given).
    void ShowValues(const std::vector<int>* pIds = nullptr);
    // Reads what the user left in the controls into the page; a value that
    // differs from the one shown is marked edited. Needs the window.
    void Collect();
    SheetPage& Page() { return m_page; }

private:
    void ShowValue(const SheetControl& control);

    SheetPage& m_page;
    CRendererSheet& m_sheet;
};

class CRendererSheet : public CPropertySheet {
public:
    CRendererSheet(const std::string& title, bool bDetails, int nTopPage, ISheetHost& host,
                   std::vector<SheetPage>& pages)
        : CPropertySheet(title, nullptr, static_cast<UINT>(nTopPage)),
          m_bDetails(bDetails),
          m_host(host),
          m_pages(pages) {
        m_psh.dwFlags = PSH_NOAPPLYNOW;
        for (SheetPage& page : pages) {
            m_templates.push_back(TemplateFor(page));
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            m_pageObjects.push_back(
                std::make_unique<CRendererPage>(&m_templates[i], pages[i], *this));
            AddPage(m_pageObjects.back().get());
        }
    }

    bool OnInitDialog() override {
        CPropertySheet::OnInitDialog();
        if (m_bDetails) {
            if (CWnd* ok = GetDlgItem(IDOK)) {
                ok->ShowWindow(SW_HIDE);
            }
            m_pageObjects.front()->CancelToClose();
        }
        // Controls may change their rows from any thread; look for news
        // now and then, besides right after a button ran.
        SetTimer(kNotificationTimer, kNotificationPeriod);
        return true;
    }

    bool OnCommand(UINT nID, UINT nCode) override {
        if (nID == IDOK && nCode == BN_CLICKED) {
            if (m_bDetails || !Complete()) {
                return true;
            }
            for (auto& page : m_pageObjects) {
                if (page->GetSafeHwnd()) {
                    page->Collect();
                }
            }
            return PressButton(PSBTN_OK);
        }
        return CPropertySheet::OnCommand(nID, nCode);
    }

    void OnTimer(UINT_PTR nIDEvent) override {
        if (nIDEvent == kNotificationTimer) {
            Refresh();
        }
    }

    void RunButton(const SheetControl& button) {
        m_host.RunButton(button);
        Refresh();
    }

    // Shows again what the display table reported changed.
    void Refresh() {
        std::vector<int> ids = m_host.TakeChanges(m_pages);
        if (ids.empty()) {
            return;
        }
        for (auto& page : m_pageObjects) {
            if (page->GetSafeHwnd()) {
                page->ShowValues(&ids);
            }
        }
    }

    bool IsDetails() const { return m_bDetails; }

private:
    // False, with a message and the control in front, when a required
    // value is empty.
    bool Complete() {
        for (std::size_t p = 0; p < m_pageObjects.size(); ++p) {
            CRendererPage& page = *m_pageObjects[p];
            if (page.GetSafeHwnd()) {
                page.Collect();
            }
            for (const SheetControl& control : page.Page().controls) {
                // A read-only required value counts too: a button may fill
                // it (the configuration file through Browse), and Cancel
                // always leaves.
                const bool valueControl = control.kind == SheetControlKind::Edit ||
                                          control.kind == SheetControlKind::ComboBox;
                if (!control.bRequired || !valueControl || !control.strValue.empty()) {
                    continue;
                }
                RunMessageBox(GetTitle(), control.strLabel + " needs a value.",
                              MB_OK | MB_ICONEXCLAMATION);
                if (SetActivePage(static_cast<int>(p))) {
                    if (CWnd* item = page.GetDlgItem(control.nId)) {
                        page.GotoDlgCtrl(item);
                    }
                }
                return false;
            }
        }
        return true;
    }

    bool m_bDetails;
    ISheetHost& m_host;
    std::vector<SheetPage>& m_pages;
    std::deque<res::DialogTemplate> m_templates;  // the pages point into it
    std::vector<std::unique_ptr<CRendererPage>> m_pageObjects;
};

bool CRendererPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (const SheetControl& control : m_page.controls) {
        QWidget* widget =
            GetDlgItem(control.nId) ? GetDlgItem(control.nId)->GetSafeHwnd() : nullptr;
        if (!widget) {
            continue;
        }
        if (control.kind == SheetControlKind::Edit || control.kind == SheetControlKind::ComboBox) {
            QLineEdit* line = qobject_cast<QLineEdit*>(widget);
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                line = combo->lineEdit();
            }
            if (line && control.bEditable) {
                line->setValidator(new EditRule(control.nLimit, control.strFilter, line));
            }
        } else if (control.kind == SheetControlKind::ListBox) {
            ReplaceWithView(widget);
        } else if (control.kind == SheetControlKind::Button) {
            const int id = control.nId;
            MapCommand(static_cast<UINT>(id), [this, id] {
                for (const SheetControl& button : m_page.controls) {
                    if (button.nId == id) {
                        m_sheet.RunButton(button);
                    }
                }
            });
        }
    }
    ShowValues();
    return true;
}

void CRendererPage::ShowValues(const std::vector<int>* pIds) {
    for (const SheetControl& control : m_page.controls) {
        if (pIds && std::find(pIds->begin(), pIds->end(), control.nId) == pIds->end()) {
            continue;
        }
        ShowValue(control);
    }
}

void CRendererPage::ShowValue(const SheetControl& control) {
    CWnd* item = GetDlgItem(control.nId);
    if (!item) {
        return;
    }
    switch (control.kind) {
        case SheetControlKind::Edit:
            // A password the user cannot change has no business in the
            // widget at all.
            if (control.bPassword && !control.bEditable) {
                item->SetWindowText(control.strValue.empty() ? "" : kMaskedPassword);
            } else {
                item->SetWindowText(control.strValue);
            }
            break;
        case SheetControlKind::CheckBox:
            static_cast<CButton*>(item)->SetCheck(control.bChecked ? BST_CHECKED : BST_UNCHECKED);
            break;
        case SheetControlKind::ComboBox: {
            auto* combo = static_cast<CComboBox*>(item);
            combo->ResetContent();
            for (const std::string& entry : control.items) {
                combo->AddString(entry);
            }
            item->SetWindowText(control.strValue);
            break;
        }
        case SheetControlKind::ListBox:
            if (auto* view = qobject_cast<QListView*>(item->GetSafeHwnd())) {
                QAbstractItemModel* shown = view->model();
                view->setModel(new CRowModel(control.rows, view));
                if (shown && shown->parent() == view) {
                    delete shown;
                }
            }
            break;
        default:
            break;
    }
}

void CRendererPage::Collect() {
    for (SheetControl& control : m_page.controls) {
        if (!control.bEditable) {
            continue;
        }
        CWnd* item = GetDlgItem(control.nId);
        if (!item) {
            continue;
        }
        if (control.kind == SheetControlKind::Edit || control.kind == SheetControlKind::ComboBox) {
            std::string text = item->GetWindowText();
            if (text != control.strValue) {
                control.strValue = std::move(text);
                control.bEdited = true;
            }
        } else if (control.kind == SheetControlKind::CheckBox) {
            bool checked = static_cast<CButton*>(item)->GetCheck() == BST_CHECKED;
            if (checked != control.bChecked) {
                control.bChecked = checked;
                control.bEdited = true;
            }
        }
    }
}

}  // namespace

bool RunSheet(const std::string& strTitle, bool bDetails, std::vector<SheetPage>& pages,
              int nTopPage, ISheetHost& host) {
    CRendererSheet sheet(strTitle, bDetails, nTopPage, host, pages);
    return sheet.DoModal() == IDOK && !bDetails;
}

bool RunFileChooser(const FileChoice& choice, std::string* pPath) {
    std::string filter;
    for (const auto& [description, patterns] : choice.filters) {
        filter += description + "|" + patterns + "|";
    }
    if (!filter.empty()) {
        filter += "|";
    }
    // The initial path may name a directory, a file in one, or a bare name.
    std::string directory;
    std::string name;
    if (!choice.strInitialPath.empty()) {
        const QFileInfo info(ToQ(choice.strInitialPath));
        if (info.isDir()) {
            directory = choice.strInitialPath;
        } else {
            const std::size_t slash = choice.strInitialPath.rfind('/');
            if (slash == std::string::npos) {
                name = choice.strInitialPath;
            } else {
                directory = slash == 0 ? "/" : choice.strInitialPath.substr(0, slash);
                name = choice.strInitialPath.substr(slash + 1);
            }
        }
    }
    DWORD flags = OFN_HIDEREADONLY | (choice.bFileMustExist ? OFN_FILEMUSTEXIST : 0) |
                  (choice.bPathMustExist ? OFN_PATHMUSTEXIST : 0);
    CFileDialog dialog(
        true, choice.strDefaultExtension.empty() ? nullptr : choice.strDefaultExtension.c_str(),
        name.empty() ? nullptr : name.c_str(), flags, filter.empty() ? nullptr : filter.c_str());
    dialog.m_ofn.lpstrTitle = choice.strTitle;
    dialog.m_ofn.lpstrInitialDir = directory;
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    *pPath = dialog.GetPathName();
    return true;
}

int RunMessageBox(const std::string& strTitle, const std::string& strText, std::uint32_t nStyle) {
    return ShowMessageBox(nullptr, strText, strTitle, nStyle);
}

bool OnGuiThread() {
    return qApp && qobject_cast<QApplication*>(qApp) && QThread::currentThread() == qApp->thread();
}

}  // namespace uirenderer
