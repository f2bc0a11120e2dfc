// CJoinComposerDlg: the Joining Composer. Builds one join condition
// "table.column operator table.column" from two table and column pickers
// and the six comparison operators, refuses a condition the profile holds
// already (string 169), and on OK registers both tables in the profile's
// table list. The caller builds the join record from the five strings.
//
// OK stays disabled until both operands have a table of the database and
// a column, so neither "Can't open database" nor an operand without a
// column becomes a condition.
//
// GUI thread only.
#pragma once

#include <string>

#include "TableColumnPicker.h"
#include "ui/dialog.h"

class CJoinComposerDlg : public CDialog {
public:
    explicit CJoinComposerDlg(CWnd* pParentWnd = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(UINT nID, UINT nCode) override;

    std::string m_strLeftTable;
    std::string m_strLeftColumn;
    std::string m_strRightTable;
    std::string m_strRightColumn;
    std::string m_strOperator;

    CTableColumnPicker m_LeftPicker;
    CTableColumnPicker m_RightPicker;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Both operands have a table of the database and a column.
    bool IsComplete() const;
    void EnableOk();
};
