/*
 * Offers properties by name while carrying their ids as item data. In modify mode the list holds
 * just the mapped property and is disabled, so OnOK leaves m_nPropId alone; in add mode OnOK reads
 * the chosen id back from the item data. UpdateData runs before the expression is tested, so the
 * test sees what the user typed.
 */
#include "PropComposerDlg.h"

#include "AdminApp.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"

CPropComposerDlg::CPropComposerDlg(std::int16_t propId, const std::string& expression, bool modify,
                                   CWnd* pParentWnd)
    : CComposerDlg(IDD_PROP_COMPOSER, ' ', pParentWnd), m_nPropId(propId), m_bModify(modify) {
    m_strExpression = expression;
}

void CPropComposerDlg::DoDataExchange(CDataExchange* pDX) {
    CComposerDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROPERTY, m_cbProperties);
}

void CPropComposerDlg::InitExtraControls() {
    if (m_bModify) {
        const int index = m_cbProperties.AddString(AfxLoadString(m_nPropId));
        m_cbProperties.SetItemData(index, static_cast<DWORD_PTR>(m_nPropId));
        m_cbProperties.EnableWindow(false);
        m_cbProperties.SetCurSel(0);
        return;
    }
    const CDataManager& model = theApp.m_DataManager;
    std::string preset;
    for (int id = IDS_FIRST_PROPERTY; id <= IDS_LAST_PROPERTY; ++id) {
        // A result other than -1 means the property is already mapped, so it is not offered a
        // second time.
        if (model.FindPropEntry(static_cast<std::int16_t>(id)) != -1) {
            continue;
        }
        const std::string name = AfxLoadString(id);
        const int index = m_cbProperties.AddString(name);
        m_cbProperties.SetItemData(index, static_cast<DWORD_PTR>(id));
        if (id == m_nPropId) {
            preset = name;
        }
    }
    // Looked up only after the list is filled, since later insertions can shift an index in a
    // sorted list. With no preset, or one already mapped, the first entry is selected.
    const int found = preset.empty() ? CB_ERR : m_cbProperties.FindStringExact(-1, preset);
    m_cbProperties.SetCurSel(found == CB_ERR ? 0 : found);
}

void CPropComposerDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    if (m_strExpression.empty()) {
        AfxMessageBox(IDS_EMPTY_EXPRESSION, MB_OK);
        return;
    }
    if (!m_bModify) {
        const int index = m_cbProperties.GetCurSel();
        if (index != CB_ERR) {
            m_nPropId = static_cast<std::int16_t>(m_cbProperties.GetItemData(index));
        }
    }
    EndDialog(IDOK);
}
