// CABContainer: the top-level container, the profile's containers and its
// distribution lists, told apart by their entry identifier: item
// 0xFFFFFFFF is the top-level container (the only one with a hierarchy
// table), item 0 the profile's root, object type 8 a distribution list.
//
// The contents table lists the item's own distribution lists, then one
// mail user per row of the item's statement; it is built once per logon
// and item and shown through new views. The object lock guards the object's
// table fields and the whole of GetContentsTable, GetHierarchyTable,
// OpenProperty and ResolveNames; the rows are read under the logon's query
// lock, inside it.
#pragma once

#include "ABObject.h"

namespace mtadbk {

// The nine contents columns, in order.
extern const SizedSPropTagArray<9> kContentsColumns;

class CABContainer : public CABObject<IABContainer> {
public:
    CABContainer(CABLogon* pLogon, const ABEntryID* pId, CABContainer* pTopLevel)
        : CABObject(pLogon, pId, pTopLevel) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override;
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override;
    HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) override;
    HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) override;
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override;
    HRESULT SetSearchCriteria(LPSRestriction lpRestriction, LPENTRYLIST lpContainerList,
                              ULONG ulSearchFlags) override;
    HRESULT GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction,
                              LPENTRYLIST* lppContainerList, ULONG* lpulSearchState) override;
    HRESULT CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                        LPMAPIPROP* lppMAPIPropEntry) override;
    HRESULT CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                        ULONG ulFlags) override;
    HRESULT DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags) override;
    HRESULT ResolveNames(LPSPropTagArray lpPropTagArray, ULONG ulFlags, LPADRLIST lpAdrList,
                         LPFlagList lpFlagList) override;

private:
    ~CABContainer() override = default;
    // Bodies without the object lock; the caller holds it.
    HRESULT ContentsView(LPMAPITABLE* lppTable);
    HRESULT BuildContents(ContentsData* pData);
    HRESULT BuildHierarchy();

    ULONG m_ulListCount = 0;
    mapi::ComPtr<IMAPITableData> m_contents;
    mapi::ComPtr<IMAPITableData> m_hierarchy;
    // The view name resolution restricts, made once: a new view of many
    // rows costs as much as the lookup itself.
    mapi::ComPtr<IMAPITable> m_resolveView;
};

}  // namespace mtadbk
