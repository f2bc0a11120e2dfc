// CContsDistListsPage: the sheet's third page, "Containers and
// Distribution Lists". It shows the profile's tree of containers and
// distribution lists and lets the user add items below a container,
// rename any item in place, remove an item with everything below it, edit
// an item's search condition (Container Composer) and test its query.
//
// The tree is a view of theApp's model: each item's data is its record's
// Container ID, the root item's 0. A tree item whose record the model no
// longer holds is reported as an internal error and the command abandoned.
// Every command works on the selected item and does nothing without one.
//
// Level 255 has no room for children (the level byte would wrap to the
// root's level), so nothing is added below it and tree walks stop there.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdminPage.h"
#include "ContsTreeCtrl.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/image_list.h"
#include "ui/menu.h"
#include "ui/static.h"

class CContsDistListsPage : public CAdminPage {
public:
    CContsDistListsPage();

    bool OnInitDialog() override;
    // Empties the tree and blanks label 1072 and the condition box.
    void ResetContents() override;
    void RefreshFromProfile() override { RebuildTree(); }
    bool IsEditingLabel() const override { return m_bEditingLabel; }
    // Leaving the page ends a name edit with the text typed so far.
    bool OnKillActive() override;

    // Fills the tree from the model, replacing what it showed, and selects
    // the root. Does nothing without a window.
    void RebuildTree();
    // The Test button (the map page keeps it in step with the mappings).
    void EnableTestButton(bool bEnable);

    // The new ID, or 0 when nothing was added (no selection, a
    // distribution list selected, level 255, or the level full).
    std::uint32_t AddNewItem(std::int16_t type, const std::string& name);
    void OnNewContainer();
    void OnNewDistList();
    void OnAddNew();
    void OnModify();
    void OnRemove();
    // Removes the item and everything below it, children first, from the
    // model and the tree, without asking; false when the model missed a
    // record part-way (what was removed before stays removed). `removedAny`
    // tells whether anything was removed.
    bool RemoveSubtree(HTREEITEM item, bool& removedAny);
    void OnExpression();
    void OnTest();

    // The number a new item at `level` below the parent numbered
    // `parentNumber` gets: the first that no item of the level holds and no
    // item of the level below names as its parent (such orphans would
    // otherwise be adopted). 0 when none is free.
    static std::uint32_t NewContainerId(unsigned level, unsigned parentNumber);
    // -1, 0 or 1: containers before distribution lists, then the names
    // byte-wise; 0 when either record is missing.
    static int CompareItems(std::uint32_t first, std::uint32_t second);

    bool m_bEditingLabel = false;
    CButton m_btnTest;
    CStatic m_stConditionLabel;
    CEdit m_editCondition;
    CButton m_btnRemove;
    CContsTreeCtrl m_Tree;
    CButton m_btnAddNew;
    CImageList m_ImageList;
    CMenu m_ItemMenu;
    CMenu m_AddNewMenu;
    CMenu* m_pItemPopup = nullptr;
    CMenu* m_pAddNewPopup = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Buttons, item menu and the right-hand side for the selected item
    // (none: the item commands off, the right-hand side blank).
    void OnSelectionChanged(HTREEITEM item);
    void EnableItemCommands(bool bEnable);
    void SortSiblings(HTREEITEM item);
    void BeginRename(HTREEITEM item);
    void OnEndLabelEdit(NMTVDISPINFO* pInfo);
    void CollectSubtree(HTREEITEM item, std::vector<HTREEITEM>& items) const;
    std::uint32_t SelectedId(HTREEITEM* pItem = nullptr) const;
};
