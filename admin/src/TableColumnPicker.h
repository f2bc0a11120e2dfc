// CTableColumnPicker: a table list and a column list with their two type
// labels, as every composer shows them (the Joining Composer twice).
//
// The table list offers every table and view of the profile's database,
// each with its view flag; without an open database it offers only the
// placeholder "Can't open database", which names no table: Table() is
// empty for it, so it never becomes a token or a table of the profile.
// Choosing a table opens the picker's own cursor on it, read-only and
// shared, and lists its columns; the column type comes from the cursor's
// field descriptions, so it is known also for a table without rows. The
// cursor stays open until the next table change or the picker's end.
//
// GUI thread only.
#pragma once

#include <string>

#include "mtdb32/BdeTable.h"
#include "ui/combo_box.h"
#include "ui/dialog.h"

class CDataExchange;

class CTableColumnPicker {
public:
    // The identifiers of the picker's four controls in its dialog.
    CTableColumnPicker(int tableId, int columnId, int tableTypeId, int columnTypeId);

    // Binds the two lists (DDX_Control) and moves their selected texts
    // into or out of `table` and `column`.
    void Exchange(CDataExchange* pDX, std::string& table, std::string& column);
    // Binds the cursor to `database`, lists the tables (or the placeholder
    // when the database is not open), selects the first and shows its
    // columns. `select` false leaves the placeholder unselected.
    void Fill(CBdeDatabase* database, bool select = true);
    // The selected table changed: type label, cursor, column list, first
    // column selected and its type shown.
    void OnTableChange();
    // The selected column changed: its type label.
    void OnColumnChange();

    // The selected table's name; empty for none or the placeholder.
    std::string Table() const;
    // The selected column's name; empty for none.
    std::string Column() const;

    CComboBox m_cbTables;
    CComboBox m_cbColumns;
    CBdeTable m_Cursor;

private:
    CWnd* Dialog() const { return m_cbTables.GetParent(); }

    int m_nTableId;
    int m_nColumnId;
    int m_nTableTypeId;
    int m_nColumnTypeId;
};

// The string (145 to 152) naming an engine field type code.
UINT FieldTypeNameString(int fieldType);
