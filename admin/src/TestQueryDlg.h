// CTestQueryDlg: shows the SQL statement the profile generates for one
// container and runs it, listing the rows with one column per mapped
// property: all of them, or only the first N.
//
// Rows are fetched in slices between which the dialog keeps answering the
// user, so a result of any size fills the list without freezing the
// window; the row-count label follows the fetch. Each Test opens a fresh
// query on the profile's database and closes it when the last row has been
// listed. The dialog never changes the profile.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mtdb32/BdeTable.h"
#include "ui/dialog.h"
#include "ui/list_ctrl.h"
#include "ui/spin_button.h"

class CTestQueryDlg : public CDialog {
public:
    explicit CTestQueryDlg(std::uint32_t containerId, CWnd* pParentWnd = nullptr);
    ~CTestQueryDlg() override;

    bool OnInitDialog() override;
    bool OnCommand(UINT nID, UINT nCode) override;
    bool OnNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    // Closing during a fetch ends it and closes its query.
    void OnDestroy() override;

    // The Test button: reads the controls, empties the list and runs the
    // statement; string 180 when the engine refuses it.
    void OnTest();
    // True while a Test is still fetching rows.
    bool IsFetching() const { return m_pQuery != nullptr; }

    std::uint32_t m_ulContainerId;
    int m_nPropCount;            // result columns, fixed at construction
    std::string m_strStatement;  // generated when the dialog opens
    int m_nDisplay = -1;         // 0 "All rows", 1 "First"
    int m_nRowLimit = 0;

    CListCtrl m_lcResult;
    CSpinButtonCtrl m_spinRowLimit;

    // Rows fetched before the dialog lets other work run.
    static constexpr int kRowsPerSlice = 2000;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Lists up to kRowsPerSlice further rows; ends the Test when the rows
    // or the limit are reached, otherwise schedules the next slice.
    void FetchSlice();
    void StopFetching();
    void ShowRowCount();

    std::unique_ptr<CBdeSQLQuery> m_pQuery;
    int m_nRows = 0;
    int m_nLimitOfTest = 0;
    bool m_bFirstOnly = false;
};
