// CComposerDlg: what the three expression composers share.
//
// A composer lists the tables of the profile's database and the columns of
// the chosen table with their types (CTableColumnPicker), and lets the
// user write an SQL fragment in its expression edit. Add inserts
// "table.column" at the caret with the composer's separator and puts the
// table into the model's table list at once; it is disabled while no table
// of the database is chosen, so the "Can't open database" placeholder never
// becomes a token or a table. The operator buttons, where the template has
// them, insert their operator with a blank. Everything else goes back to
// the caller through m_strExpression.
//
// GUI thread only.
#pragma once

#include <string>

#include "TableColumnPicker.h"
#include "ui/dialog.h"
#include "ui/edit.h"

class CComposerDlg : public CDialog {
public:
    // The text the column type label shows for an engine field type code:
    // strings 145 to 152.
    static UINT TypeNameString(int fieldType) { return FieldTypeNameString(fieldType); }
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

    CTableColumnPicker m_Picker;
    CEdit m_editExpression;

private:
    void EnableAdd();

    char m_chSeparator;
};
