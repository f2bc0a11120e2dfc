/*
 * Builds the tables an address book container shows and answers the operations it does not
 * support. GetContentsTable and the contents case of OpenProperty both go through ContentsView,
 * which takes its table from BuildContents or from the copy the logon keeps; GetHierarchyTable
 * works likewise with BuildHierarchy, but without a logon copy. Rows are first copied out of the
 * logon's query into plain structs and become table rows after the query callback has returned.
 * The built table stays in the object, and callers receive views of it.
 */
#include "ABContainer.h"

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "Conventions.h"
#include "NameMatch.h"
#include "TableView.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "mtprof32/QueryAccess.h"

namespace mtadbk {

// The header's extern declaration gives this constant external linkage. The count must equal the
// number of tags, and AddContentsRow supplies a value for each of them.
const SizedSPropTagArray<9> kContentsColumns = {
    9,
    {PR_INSTANCE_KEY, PR_ENTRYID, PR_RECORD_KEY, PR_SEARCH_KEY, PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
     PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS}};

namespace {

const SizedSPropTagArray<11> kHierarchyColumns = {
    11,
    {PR_INSTANCE_KEY, PR_ENTRYID, PR_ACCESS, PR_DEPTH, PR_STATUS, PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
     PR_DISPLAY_NAME, PR_COMMENT, PR_CONTAINER_FLAGS, PR_AB_PROVIDER_ID}};

constexpr ULONG kContainerFlags = AB_RECIPIENTS | AB_SUBCONTAINERS | AB_UNMODIFIABLE;

// Borrows the bytes instead of copying them, so they must stay alive until the row has been handed
// to the table. The const_cast is needed because the MAPI structure has no const pointer.
SPropValue Binary(ULONG ulPropTag, const BYTE* pb, ULONG cb) {
    SPropValue value{};
    value.ulPropTag = ulPropTag;
    value.Value.bin.cb = cb;
    value.Value.bin.lpb = const_cast<BYTE*>(pb);
    return value;
}
SPropValue Long(ULONG ulPropTag, LONG l) {
    SPropValue value{};
    value.ulPropTag = ulPropTag;
    value.Value.l = l;
    return value;
}
// Points into the string's own buffer, so the string must not be changed or destroyed before
// HrModifyRow has returned.
SPropValue Text(ULONG ulPropTag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = ulPropTag;
    value.Value.lpszA = const_cast<char*>(text.c_str());
    return value;
}

// Low byte first, by shifts, so the key does not depend on the machine's byte order: row 258 gives
// 02 01 00 00.
std::array<BYTE, 4> InstanceKey(ULONG ulRow) {
    return {static_cast<BYTE>(ulRow), static_cast<BYTE>(ulRow >> 8), static_cast<BYTE>(ulRow >> 16),
            static_cast<BYTE>(ulRow >> 24)};
}

// An empty dynamic table of the columns, keyed by PR_INSTANCE_KEY, over the
// provider's memory routines.
HRESULT NewTableData(LPSPropTagArray columns, mapi::ComPtr<IMAPITableData>* pData) {
    return CreateTable(&IID_IMAPITableData, AllocateBufferRoutine(), AllocateMoreRoutine(),
                       FreeBufferRoutine(), nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, columns,
                       pData->put());
}

// One contents row: a distribution list or a mail user.
HRESULT AddContentsRow(IMAPITableData* lpData, ULONG ulRow, const ABEntryID& id, ULONG ulObjType,
                       ULONG ulDisplayType, const std::string& name, const std::string& addrType,
                       const std::string& address) {
    // Kept in named locals because the values below point into them. The record key is a slice of
    // the packed identifier, while the search key is the whole of it.
    const EntryIdBytes bytes = id.Pack();
    const std::array<BYTE, 4> key = InstanceKey(ulRow);
    SPropValue values[9] = {
        Binary(PR_INSTANCE_KEY, key.data(), 4),
        Binary(PR_ENTRYID, bytes.data(), kEntryIdSize),
        Binary(PR_RECORD_KEY, bytes.data() + kRecordKeyOffset, kRecordKeySize),
        Binary(PR_SEARCH_KEY, bytes.data(), kEntryIdSize),
        Long(PR_OBJECT_TYPE, static_cast<LONG>(ulObjType)),
        Long(PR_DISPLAY_TYPE, static_cast<LONG>(ulDisplayType)),
        Text(PR_DISPLAY_NAME, name),
        Text(PR_ADDRTYPE, addrType),
        Text(PR_EMAIL_ADDRESS, address),
    };
    SRow row{0, 9, values};
    return lpData->HrModifyRow(&row);
}

struct ListRow {
    std::uint32_t ulId;
    std::string strName;
};
struct UserRow {
    std::string strName, strAddrType, strAddress;
};

}  // namespace

// Answers for both containers and distribution lists, since this one class serves both.
HRESULT CABContainer::QueryInterface(REFIID riid, void** lppvObj) {
    return AnswerInterface(
        riid, lppvObj,
        {IID_IUnknown, IID_IABContainer, IID_IMAPIContainer, IID_IMAPIProp, IID_IDistList});
}

// Looks in the logon's store first, then reads, builds and stores. A failure on the way returns
// before KeepContents, so a half-built table is not shared through the logon.
HRESULT CABContainer::BuildContents(ContentsData* pData) {
    const ULONG item = m_id.ulItem;
    if (m_logon->FindContents(item, pData)) {
        return S_OK;
    }
    std::vector<ListRow> lists;
    std::vector<UserRow> users;
    HRESULT hr = m_logon->WithQuery([&](CQueryAccess& query) -> HRESULT {
        for (std::uint32_t id : query.GetChildIds(item)) {
            std::int16_t type = 0;
            std::string name, condition;
            // An ID whose data cannot be read is skipped, not treated as an error; subcontainers
            // are left out because they belong to the hierarchy table.
            if (query.GetContainerData(id, type, name, condition) &&
                type == kDistributionListType) {
                lists.push_back({id, name});
            }
        }
        if (query.PerformQuery(item) != 0) {
            return MAPI_E_CALL_FAILED;
        }
        unsigned short result = query.SetToBegin();
        // Each pass moves to a record before reading it. result keeps the code that ended the loop
        // for the check after it; a statement without rows ends at once with DBIERR_EOF and counts
        // as success.
        while (result == 0 && (result = query.GetNextRecord()) == 0) {
            // The row is added before its fields are read and stays even if all three fail, which
            // keeps a user's index equal to its record's position in the result.
            UserRow& row = users.emplace_back();
            if (FAILED(m_logon->GetPropValue(PR_DISPLAY_NAME, &row.strName))) {
                row.strName.clear();
            }
            if (FAILED(m_logon->GetPropValue(PR_ADDRTYPE, &row.strAddrType))) {
                row.strAddrType.clear();
            }
            if (FAILED(m_logon->GetPropValue(PR_EMAIL_ADDRESS, &row.strAddress))) {
                row.strAddress.clear();
            }
        }
        // A read that stops on anything but the end of the rows is a failed
        // read, not a shorter container: nothing of it is kept.
        return result == DBIERR_EOF ? S_OK : MAPI_E_CALL_FAILED;
    });
    if (FAILED(hr)) {
        return hr;
    }

    ContentsData built;
    if (hr = NewTableData(kContentsColumns.get(), &built.data); FAILED(hr)) {
        return hr;
    }
    // Runs on through lists and users, because it makes the instance key by which the table tells
    // its rows apart.
    ULONG ulRow = 0;
    static const std::string kListAddrType = "MAPIPDL";
    static const std::string kEmpty;
    for (const ListRow& list : lists) {
        ABEntryID id;
        id.uid = m_logon->ProviderUid();
        id.ulItem = list.ulId;
        id.ulContext = item;
        id.ulObjectType = MAPI_DISTLIST;
        if (hr = AddContentsRow(built.data.get(), ulRow, id, MAPI_DISTLIST, DT_DISTLIST,
                                list.strName, kListAddrType, kEmpty);
            FAILED(hr)) {
            return hr;
        }
        ++ulRow;
    }
    built.ulListCount = static_cast<ULONG>(lists.size());
    // Counts users alone. With 2 lists and 3 users, the users take rows 2 to 4 but positions 0 to
    // 2, and ulExtra is 2, so position plus ulExtra gives the row.
    ULONG ulPosition = 0;
    for (const UserRow& user : users) {
        ABEntryID id;
        id.uid = m_logon->ProviderUid();
        id.ulItem = ulPosition++;
        id.ulContext = item;
        id.ulExtra = built.ulListCount;
        id.ulObjectType = MAPI_MAILUSER;
        if (hr = AddContentsRow(built.data.get(), ulRow, id, MAPI_MAILUSER, DT_MAILUSER,
                                user.strName, user.strAddrType, user.strAddress);
            FAILED(hr)) {
            return hr;
        }
        ++ulRow;
    }
    // Has to come before the move below, which takes the table out of built.
    m_logon->KeepContents(item, &built);
    *pData = std::move(built);
    return S_OK;
}

// The fields are set after a successful build, so a failed one is tried again on the next call.
// Later calls share the table and get a view of their own.
HRESULT CABContainer::ContentsView(LPMAPITABLE* lppTable) {
    if (!m_contents) {
        ContentsData data;
        if (HRESULT hr = BuildContents(&data); FAILED(hr)) {
            return hr;
        }
        m_contents = data.data;
        m_ulListCount = data.ulListCount;
    }
    LPMAPITABLE view = nullptr;
    if (HRESULT hr = m_contents->HrGetView(nullptr, nullptr, 0, &view); FAILED(hr)) {
        return hr;
    }
    return WrapTableView(view, m_id.ulItem, lppTable);
}

HRESULT CABContainer::GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    if (HRESULT hr = Validate_IMAPIContainer_GetContentsTable(ulFlags, lppTable); FAILED(hr)) {
        return hr;
    }
    if (ulFlags & MAPI_UNICODE) {
        return MAPI_E_BAD_CHARWIDTH;
    }
    *lppTable = nullptr;
    return mapi::Guarded([&] {
        // Held over both the build and the view, so two threads on one object cannot build the
        // table twice.
        std::lock_guard<std::mutex> lock(m_mutex);
        return ContentsView(lppTable);
    });
}

// Builds the table in a local that reaches m_hierarchy once all rows are in; a failure leaves the
// field null and the next call starts over.
HRESULT CABContainer::BuildHierarchy() {
    struct HierarchyRow {
        std::uint32_t ulId;
        std::string strName;
    };
    std::vector<HierarchyRow> rows;
    HRESULT hr = m_logon->WithQuery([&](CQueryAccess& query) -> HRESULT {
        // Rows follow the order of m_ContainerIds. The columns name no parent, so a reader
        // rebuilds the tree from this order and PR_DEPTH, which needs parents ahead of their
        // children.
        for (std::uint32_t id : query.m_ContainerIds) {
            std::int16_t type = 0;
            std::string name, condition;
            if (query.GetContainerData(id, type, name, condition) && type == kContainerType) {
                rows.push_back({id, name});
            }
        }
        return S_OK;
    });
    if (FAILED(hr)) {
        return hr;
    }
    mapi::ComPtr<IMAPITableData> data;
    if (hr = NewTableData(kHierarchyColumns.get(), &data); FAILED(hr)) {
        return hr;
    }
    static const std::string kComment = kProviderName;
    ULONG ulRow = 0;
    for (const HierarchyRow& entry : rows) {
        ABEntryID id;
        id.uid = m_logon->ProviderUid();
        id.ulItem = entry.ulId;
        // Holds the parent's number, where contents rows put the containing item's whole ID. For
        // ID 0x020102 that is 2, with level 2 and depth 2.
        id.ulContext = ContainerParentNumber(entry.ulId);
        id.ulObjectType = MAPI_ABCONT;
        id.ulLevel = ContainerLevel(entry.ulId);
        const EntryIdBytes bytes = id.Pack();
        const std::array<BYTE, 4> key = InstanceKey(ulRow);
        SPropValue values[11] = {
            Binary(PR_INSTANCE_KEY, key.data(), 4),
            Binary(PR_ENTRYID, bytes.data(), kEntryIdSize),
            Long(PR_ACCESS, MAPI_ACCESS_READ),
            Long(PR_DEPTH, static_cast<LONG>(ContainerLevel(entry.ulId))),
            Long(PR_STATUS, 0),
            Long(PR_OBJECT_TYPE, MAPI_ABCONT),
            Long(PR_DISPLAY_TYPE, static_cast<LONG>(DT_NOT_SPECIFIC)),
            Text(PR_DISPLAY_NAME, entry.strName),
            Text(PR_COMMENT, kComment),
            Long(PR_CONTAINER_FLAGS, kContainerFlags),
            Binary(PR_AB_PROVIDER_ID, kFixedProviderId, sizeof kFixedProviderId),
        };
        SRow row{0, 11, values};
        if (hr = data->HrModifyRow(&row); FAILED(hr)) {
            return hr;
        }
        ++ulRow;
    }
    m_hierarchy = std::move(data);
    return S_OK;
}

HRESULT CABContainer::GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    if (HRESULT hr = Validate_IMAPIContainer_GetHierarchyTable(ulFlags, lppTable); FAILED(hr)) {
        return hr;
    }
    if (ulFlags & MAPI_UNICODE) {
        return MAPI_E_BAD_CHARWIDTH;
    }
    *lppTable = nullptr;
    if (m_id.ulItem != kTopLevelItem) {
        return MAPI_E_NO_SUPPORT;
    }
    return mapi::Guarded([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hierarchy) {
            if (HRESULT hr = BuildHierarchy(); FAILED(hr)) {
                return hr;
            }
        }
        LPMAPITABLE view = nullptr;
        if (HRESULT hr = m_hierarchy->HrGetView(nullptr, nullptr, 0, &view); FAILED(hr)) {
            return hr;
        }
        return WrapTableView(view, m_id.ulItem, lppTable);
    });
}

HRESULT CABContainer::OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                   ULONG ulFlags, LPUNKNOWN* lppUnk) {
    if (HRESULT hr =
            Validate_IMAPIProp_OpenProperty(ulPropTag, lpiid, ulInterfaceOptions, ulFlags, lppUnk);
        FAILED(hr)) {
        return hr;
    }
    *lppUnk = nullptr;
    // The tag is checked before the interface, so an unsupported property gives MAPI_E_NO_SUPPORT
    // whatever lpiid asks for.
    if (ulPropTag != PR_DETAILS_TABLE && ulPropTag != PR_CONTAINER_CONTENTS) {
        return MAPI_E_NO_SUPPORT;
    }
    if (*lpiid != IID_IMAPITable) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    return mapi::Guarded([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        LPMAPITABLE table = nullptr;
        HRESULT hr;
        if (ulPropTag == PR_CONTAINER_CONTENTS) {
            // For this property ulInterfaceOptions plays the part that ulFlags has in
            // GetContentsTable, so the same refusal is repeated here.
            if (ulInterfaceOptions & MAPI_UNICODE) {
                return MAPI_E_BAD_CHARWIDTH;
            }
            hr = ContentsView(&table);
        } else if (m_id.ulItem == 0) {
            // Item 0, the profile's root, gets the configuration description; other items, the
            // top-level container included, take the list description below.
            hr = m_logon->ConfigDescription().BuildTable(&table);
        } else {
            hr = m_logon->ListDescription().BuildTable(&table);
        }
        if (SUCCEEDED(hr)) {
            *lppUnk = table;
        }
        return hr;
    });
}

// Arguments are validated first, so a bad call gets the validator's error and a well-formed one
// MAPI_E_NO_SUPPORT. The search and edit methods below keep the same order.
HRESULT CABContainer::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    if (HRESULT hr = Validate_IMAPIContainer_OpenEntry(cbEntryID, lpEntryID, lpInterface, ulFlags,
                                                       lpulObjType, lppUnk);
        FAILED(hr)) {
        return hr;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CABContainer::SetSearchCriteria(LPSRestriction lpRestriction, LPENTRYLIST lpContainerList,
                                        ULONG ulSearchFlags) {
    if (HRESULT hr = Validate_IMAPIContainer_SetSearchCriteria(lpRestriction, lpContainerList,
                                                               ulSearchFlags);
        FAILED(hr)) {
        return hr;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CABContainer::GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction,
                                        LPENTRYLIST* lppContainerList, ULONG* lpulSearchState) {
    if (HRESULT hr = Validate_IMAPIContainer_GetSearchCriteria(ulFlags, lppRestriction,
                                                               lppContainerList, lpulSearchState);
        FAILED(hr)) {
        return hr;
    }
    // Unlike its neighbours this looks at a flag after validation: a caller asking for Unicode is
    // told about the character width instead.
    return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : MAPI_E_NO_SUPPORT;
}

HRESULT CABContainer::CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                                  LPMAPIPROP* lppMAPIPropEntry) {
    if (HRESULT hr = Validate_IABContainer_CreateEntry(cbEntryID, lpEntryID, ulCreateFlags,
                                                       lppMAPIPropEntry);
        FAILED(hr)) {
        return hr;
    }
    return MAPI_E_NO_SUPPORT;
}

HRESULT CABContainer::CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam,
                                  LPMAPIPROGRESS lpProgress, ULONG ulFlags) {
    if (HRESULT hr = Validate_IABContainer_CopyEntries(lpEntries, ulUIParam, lpProgress, ulFlags);
        FAILED(hr)) {
        return hr;
    }
    return MAPI_E_NO_SUPPORT;
}

// Refused like the other edits, in keeping with the AB_UNMODIFIABLE flag that the hierarchy rows
// carry.
HRESULT CABContainer::DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags) {
    if (HRESULT hr = Validate_IABContainer_DeleteEntries(lpEntries, ulFlags); FAILED(hr)) {
        return hr;
    }
    return MAPI_E_NO_SUPPORT;
}

}  // namespace mtadbk
