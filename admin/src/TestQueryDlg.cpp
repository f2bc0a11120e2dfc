#include "TestQueryDlg.h"

#include <cstdio>

#include "AdminApp.h"
#include "mtdb32/BdeFieldValue.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"

namespace {

constexpr UINT_PTR kFetchTimer = 1;

// The statement keeps its "\r\n" breaks; the edit shows "\n" breaks.
std::string ForDisplay(const std::string& sql) {
    std::string text;
    text.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n') {
            continue;
        }
        text.push_back(sql[i]);
    }
    return text;
}

// The text of one cell: strings and bytes as text, 16- and 32-bit signed
// integers in decimal, everything else "Unsupp.".
std::string CellText(const CBdeFieldValue& value) {
    switch (value.m_nType) {
        case 1:
        case 9:
            return value.m_pData != nullptr ? std::string(value.m_pData) : std::string();
        case 5:
        case 6: {
            char number[16];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(value.m_lValue));
            return number;
        }
        default:
            return AfxLoadString(IDS_TYPE_UNSUPPORTED);
    }
}

}  // namespace

CTestQueryDlg::CTestQueryDlg(std::uint32_t containerId, CWnd* pParentWnd)
    : CDialog(IDD_TEST_QUERY, pParentWnd),
      m_ulContainerId(containerId),
      m_nPropCount(theApp.m_DataManager.m_PropsMap.GetSize()) {}

CTestQueryDlg::~CTestQueryDlg() = default;

void CTestQueryDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_QUERY_RESULT, m_lcResult);
    DDX_Radio(pDX, IDC_ALL_ROWS, m_nDisplay);
    DDX_Text(pDX, IDC_ROW_LIMIT, m_nRowLimit);
}

bool CTestQueryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const CDataManager& model = theApp.m_DataManager;
    m_strStatement = model.GenerateSQLStatement(m_ulContainerId);
    SetDlgItemText(IDC_SQL_STATEMENT, ForDisplay(m_strStatement));

    // Each column is as wide as its caption. The width is the header's own
    // for the caption (-1), which adds the header's margins to the text's
    // extent, so that no caption is cut off.
    for (int column = 0; column < m_nPropCount; ++column) {
        std::int16_t propId = 0;
        std::uint32_t propTag = 0;
        std::string rule;
        if (!model.GetPropData(column, propId, propTag, rule)) {
            break;
        }
        const std::string caption = AfxLoadString(propId);
        m_lcResult.InsertColumn(column, caption, LVCFMT_LEFT, -1);
    }

    m_spinRowLimit.Create(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(), this,
                          IDC_ROW_LIMIT_SPIN, GetDlgItem(IDC_ROW_LIMIT));
    m_spinRowLimit.SetRange(1, 999);
    m_nDisplay = 1;
    m_nRowLimit = 10;
    UpdateData(false);
    return true;
}

bool CTestQueryDlg::OnCommand(UINT nID, UINT nCode) {
    if (nID == IDC_TEST && nCode == BN_CLICKED) {
        OnTest();
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}

bool CTestQueryDlg::OnNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    if (pNMHDR->idFrom == IDC_ROW_LIMIT_SPIN && pNMHDR->code == UDN_DELTAPOS) {
        // Using the arrows always selects "First".
        UpdateData(true);
        m_nDisplay = 1;
        UpdateData(false);
        *pResult = 0;
        return true;
    }
    return CDialog::OnNotify(pNMHDR, pResult);
}

void CTestQueryDlg::OnTest() {
    // A rows field that is not an integer has shown its message; the Test
    // then runs with the previous limit.
    UpdateData(true);
    StopFetching();
    m_lcResult.DeleteAllItems();

    m_pQuery = std::make_unique<CBdeSQLQuery>(&theApp.m_DataManager.m_Database);
    if (m_pQuery->Open(m_strStatement) != 0) {
        m_pQuery.reset();
        AfxMessageBox(IDS_QUERY_FAILED, MB_OK);
        return;
    }
    m_nRows = 0;
    m_bFirstOnly = m_nDisplay == 1;
    m_nLimitOfTest = m_nRowLimit;
    FetchSlice();
}

void CTestQueryDlg::FetchSlice() {
    bool finished = !m_pQuery->IsOpen();
    CBdeFieldValue value;
    for (int slice = 0; !finished && slice < kRowsPerSlice; ++slice) {
        if (m_pQuery->GetNextRecord(dbiNOLOCK) != 0) {
            finished = true;
            break;
        }
        for (int column = 0; column < m_nPropCount; ++column) {
            // A value that cannot be read shows as an empty cell.
            const std::string text =
                m_pQuery->GetFieldValue(column, &value) == 0 ? CellText(value) : std::string();
            if (column == 0) {
                m_lcResult.InsertItem(m_nRows, text);
            } else {
                m_lcResult.SetItemText(m_nRows, column, text);
            }
        }
        ++m_nRows;
        // The limit is tested after each row, so the row beyond it is never
        // asked for; a limit of 0 or less still lists the first row.
        if (m_bFirstOnly && m_nRows >= m_nLimitOfTest) {
            finished = true;
        }
    }
    ShowRowCount();
    if (finished) {
        StopFetching();
    } else {
        SetTimer(kFetchTimer, 0);
    }
}

void CTestQueryDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFetchTimer) {
        return CDialog::OnTimer(nIDEvent);
    }
    KillTimer(kFetchTimer);
    if (m_pQuery) {
        FetchSlice();
    }
}

void CTestQueryDlg::OnDestroy() {
    StopFetching();
    CDialog::OnDestroy();
}

void CTestQueryDlg::StopFetching() {
    KillTimer(kFetchTimer);
    if (m_pQuery && m_pQuery->IsOpen()) {
        (void)m_pQuery->Close(0);  // the cursor goes whatever its close says
    }
    m_pQuery.reset();
}

void CTestQueryDlg::ShowRowCount() {
    SetDlgItemText(IDC_ROW_COUNT, AfxFormatString(IDS_ROWS_DISPLAYED, {std::to_string(m_nRows)}));
    GetDlgItem(IDC_ROW_COUNT)->ShowWindow(SW_SHOW);
}
