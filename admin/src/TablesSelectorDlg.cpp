/*
 * Lets the user sort table names into two list boxes and writes the result back to the model.
 * OnInitDialog fills the boxes from the database's own list and then from the profile's; after
 * that the boxes alone hold the state, and buttons and double clicks move names between them
 * through MoveSelected and MoveAll. The profile's table list is changed only in OnOK. Each move
 * ends in UpdateButtons, which enables the buttons by what the boxes hold.
 */
#include "TablesSelectorDlg.h"

#include <set>
#include <string>

#include "AdminApp.h"
#include "mtdb32/BdeTable.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"

CTablesSelectorDlg::CTablesSelectorDlg(CWnd* pParentWnd)
    : CDialog(IDD_TABLES_SELECTOR, pParentWnd) {}

void CTablesSelectorDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_USED_TABLES, m_lbUsed);
    DDX_Control(pDX, IDC_UNUSED_TABLES, m_lbUnused);
}

bool CTablesSelectorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CDataManager& model = theApp.m_DataManager;
    m_bNoDatabase = !model.m_Database.IsOpen();
    std::set<std::string> listed;
    if (!m_bNoDatabase) {
        CBdeTblListTable list(&model.m_Database);
        if (list.Open(0, 0, "*") == 0) {
            while (list.GetNextRecord() == 0) {
                const std::string name = list.GetName();
                listed.insert(name);
                if (model.FindTableEntry(name) != -1) {
                    m_lbUsed.AddString(name);
                } else {
                    m_lbUnused.AddString(name);
                }
            }
        }
    }
    for (const std::string& table : model.m_Tables) {
        // insert().second is true only for a name not seen before, so this adds just the tables
        // the database did not list, each once. If the database lists A and B and the profile
        // holds A and C, Used gets A and then C, and Unused gets B.
        if (listed.insert(table).second) {
            m_lbUsed.AddString(table);
        }
    }
    if (m_bNoDatabase) {
        m_lbUnused.AddString(AfxLoadString(IDS_CANT_OPEN_DATABASE));
    } else {
        m_lbUnused.SetCurSel(0);
    }
    m_lbUsed.SetCurSel(0);
    UpdateButtons();
    return true;
}

void CTablesSelectorDlg::UpdateButtons() {
    const bool used = m_lbUsed.GetCount() > 0;
    // The placeholder makes the count 1, so the count alone would enable the buttons without a
    // database.
    const bool unused = !m_bNoDatabase && m_lbUnused.GetCount() > 0;
    GetDlgItem(IDC_UNUSE_TABLE)->EnableWindow(used);
    GetDlgItem(IDC_UNUSE_ALL_TABLES)->EnableWindow(used);
    GetDlgItem(IDC_USE_TABLE)->EnableWindow(unused);
    GetDlgItem(IDC_USE_ALL_TABLES)->EnableWindow(unused);
}

void CTablesSelectorDlg::MoveSelected(CListBox& source, CListBox& target) {
    const int position = source.GetCurSel();
    // Disabled buttons do not stop a double click, which also leads here, so the placeholder is
    // refused again.
    if (position == LB_ERR || (m_bNoDatabase && &source == &m_lbUnused)) {
        return;
    }
    const std::string text = source.GetText(position);
    source.DeleteString(position);
    // AddString returns where the name landed, which in a sorted list need not be the end, so the
    // moved entry is the one selected.
    target.SetCurSel(target.AddString(text));
    const int count = source.GetCount();
    // Selects the entry that moved up into the gap, or the new last one. With three entries,
    // removing position 0 selects 0 again, removing position 2 selects 1, and emptying the list
    // selects nothing.
    source.SetCurSel(count == 0 ? -1 : (position < count ? position : count - 1));
    UpdateButtons();
}

void CTablesSelectorDlg::MoveAll(CListBox& source, CListBox& target) {
    if (m_bNoDatabase && &source == &m_lbUnused) {
        return;
    }
    for (int i = 0; i < source.GetCount(); ++i) {
        target.AddString(source.GetText(i));
    }
    // Emptied only after the copy, so the indexes in the loop stay valid.
    source.ResetContent();
    target.SetCurSel(0);
    UpdateButtons();
}

bool CTablesSelectorDlg::OnCommand(UINT nID, UINT nCode) {
    if (nCode == BN_CLICKED) {
        switch (nID) {
            case IDC_USE_TABLE:
                MoveSelected(m_lbUnused, m_lbUsed);
                return true;
            case IDC_USE_ALL_TABLES:
                MoveAll(m_lbUnused, m_lbUsed);
                return true;
            case IDC_UNUSE_TABLE:
                MoveSelected(m_lbUsed, m_lbUnused);
                return true;
            case IDC_UNUSE_ALL_TABLES:
                MoveAll(m_lbUsed, m_lbUnused);
                return true;
            default:
                break;
        }
    }
    if (nCode == LBN_DBLCLK && nID == static_cast<UINT>(IDC_USED_TABLES)) {
        MoveSelected(m_lbUsed, m_lbUnused);
        return true;
    }
    if (nCode == LBN_DBLCLK && nID == static_cast<UINT>(IDC_UNUSED_TABLES)) {
        MoveSelected(m_lbUnused, m_lbUsed);
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}

void CTablesSelectorDlg::OnOK() {
    // The question is asked only when Used is empty; any answer but Yes keeps the dialog open and
    // the model unchanged.
    if (m_lbUsed.GetCount() == 0 &&
        AfxMessageBox(IDS_NO_TABLES, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    CDataManager& model = theApp.m_DataManager;
    // Cleared first because the loop appends; otherwise the old entries would remain, including
    // tables the user moved out.
    model.CleanTables();
    for (int i = 0; i < m_lbUsed.GetCount(); ++i) {
        model.AddTable(m_lbUsed.GetText(i));
    }
    EndDialog(IDOK);
}
