// CMapPropertiesPage: the sheet's second page, "Map Properties". It edits
// what every container shares: which address-book properties are mapped
// and the SQL expression of each, the tables of the FROM clause, the ORDER
// BY expression and the join conditions. Every change goes straight into
// theApp's profile model and marks the page modified.
//
// The mapping list's item data is the property identifier, the join
// list's the join record's handle; both lists sort ascending, byte-wise, by
// the column last clicked. A list item whose record the model no longer
// holds is reported as an internal error and kept, so the page never shows
// less than the model holds.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "AdminPage.h"
#include "PopupListCtrl.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/menu.h"

class CMapPropertiesPage : public CAdminPage {
public:
    CMapPropertiesPage();

    bool OnInitDialog() override;
    // Empties both lists, blanks the Tables and Order by fields and turns
    // both Test buttons off.
    void ResetContents() override;
    // Fills the page from the model, replacing what it showed. Does
    // nothing without a window.
    void RefreshFromProfile() override;
    // Enables this page's Test button, and the containers page's when it
    // has a window, exactly while the mapping list holds an item.
    void EnableTestButtons();

    void OnAddMapping();
    void OnModifyMapping();
    void OnRemoveMapping();
    void OnAddJoin();
    void OnRemoveJoin();
    void OnEditOrderBy();
    void OnChooseTables();
    void OnTest();

    // Sorts a list by its sort column.
    void SortMappings();
    void SortJoins();

    int m_nMappingSortColumn = 0;
    int m_nJoinSortColumn = 0;
    CPopupListCtrl m_lcMappings;
    CPopupListCtrl m_lcJoins;
    CButton m_btnTest;
    CEdit m_editTables;
    CEdit m_editOrderBy;
    CMenu m_MappingMenu;
    CMenu m_JoinMenu;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Appends a row for the mapping (identifier, rule) at the end.
    void AppendMapping(std::int16_t propId, const std::string& rule);
    // "&Add ..." stays enabled while some property 101 to 138 is unmapped.
    void EnableAddMapping();
    void ShowTables();
    void OnListKey(NMHDR* pNMHDR, bool joins);
    void OnContextMenu(CPopupListCtrl& list, CMenu& menu);
};
