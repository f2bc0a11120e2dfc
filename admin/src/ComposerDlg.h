// CComposerDlg: what the three expression composers share.
//
// A composer lists the tables of the profile's database and the columns of
// the chosen table with their types, and lets the user write an SQL
// fragment in its expression edit. Add inserts "table.column" at the caret
// with the composer's separator and puts the table into the model's table
// list at once; the operator buttons, where the template has them, insert
// their operator with a blank. Everything else goes back to the caller
// through m_strExpression.
//
// One cursor stays open on the chosen table from a table change to the
// next and is closed with the dialog object.
//
// GUI thread only.
#pragma once

#include <string>

#include "mtdb32/BdeTable.h"
#include "ui/combo_box.h"
#include "ui/dialog.h"
#include "ui/edit.h"

class CComposerDlg : public CDialog {
public:
    // The text the column type label shows for an engine field type code:
    // strings 145 to 152.
    static UINT TypeNameString(int fieldType);
    // The token an operator button inserts, for IDs 1031 to 1048; empty for
    // any other ID.
    static std::string OperatorToken(UINT nID);

    bool OnInitDialog() override;
    bool OnCommand(UINT nID, UINT nCode) override;

    std::string m_strTable;       // the table combo's selected text
    std::string m_strColumn;      // the column combo's selected text
    std::string m_strExpression;  // the expression edit's text

protected:
    CComposerDlg(UINT nIDTemplate, char separator, CWnd* pParentWnd);

    void DoDataExchange(CDataExchange* pDX) override;
    // Fills controls a composer has beyond the shared ones; runs after the
    // cursor has been bound and before the table list is filled.
    virtual void InitExtraControls() {}

    void OnTableChange();
    void OnColumnChange();
    void OnAdd();

    CComboBox m_cbTables;
    CComboBox m_cbColumns;
    CEdit m_editExpression;
    CBdeTable m_Cursor;

private:
    void FillTableList();

    char m_chSeparator;
};
