// The client's address book over a session: routes entry identifiers to the
// provider logons and gathers their containers under one root.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mapi/memory.h"
#include "mapi/renderer.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "sessionimpl.h"

namespace mapi {
namespace {

// The columns the root hierarchy table starts with. The leading 8 is the count the tag array
// carries, so it has to change together with the list. PR_ROWID is also the table's index column
// in OpenRoot.
constexpr SizedSPropTagArray<8> kRootColumns = {
    8,
    {PR_ROWID, PR_ENTRYID, PR_DISPLAY_NAME, PR_DEPTH, PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
     PR_CONTAINER_FLAGS, PR_INSTANCE_KEY}};

// What ResolveName asks of a container that resolves names itself. PR_ENTRYID matters most: an
// entry that has one counts as resolved the next time the list comes through ResolveName.
constexpr SizedSPropTagArray<7> kResolveColumns = {
    7,
    {PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
     PR_SEARCH_KEY}};

// IMAPIProp for objects that carry no properties of their own: reads are
// unsupported, writes refused, and there is never a last error to report.
template <class Interface>
class CPropertyless : public CObjectBase<Interface> {
public:
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError) override {
        if (!lppMAPIError) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppMAPIError = nullptr;
        return S_OK;
    }
    HRESULT SaveChanges(ULONG) override { return MAPI_E_NO_SUPPORT; }
    // The outputs are cleared although the call fails, so a caller that frees or reads them
    // without checking the result finds null and zero. GetPropList and OpenProperty do the same.
    HRESULT GetProps(LPSPropTagArray, ULONG, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        if (lpcValues) {
            *lpcValues = 0;
        }
        if (lppPropArray) {
            *lppPropArray = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetPropList(ULONG, LPSPropTagArray* lppPropTagArray) override {
        if (lppPropTagArray) {
            *lppPropTagArray = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) override {
        if (lppUnk) {
            *lppUnk = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SetProps(ULONG, LPSPropValue, LPSPropProblemArray*) override {
        return MAPI_E_NO_ACCESS;
    }
    HRESULT DeleteProps(LPSPropTagArray, LPSPropProblemArray*) override { return MAPI_E_NO_ACCESS; }
    HRESULT CopyTo(ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                   LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyProps(LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                      LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
};

// The root container: only its hierarchy table and OpenEntry mean anything.
class CRootContainer : public CPropertyless<IABContainer> {
public:
    // Both arguments get a reference of their own. The root keeps the book alive, while the book
    // keeps no pointer to the root, so no reference cycle arises.
    CRootContainer(LPADRBOOK lpBook, LPTABLEDATA lpData)
        : m_book(ComPtr<IAddrBook>::AddRefOf(lpBook)),
          m_data(ComPtr<IMAPITableData>::AddRefOf(lpData)) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj,
                               {IID_IUnknown, IID_IMAPIProp, IID_IMAPIContainer, IID_IABContainer});
    }
    HRESULT GetContentsTable(ULONG, LPMAPITABLE* lppTable) override {
        if (lppTable) {
            *lppTable = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return mapi::Guarded([&]() -> HRESULT {
            if (!lppTable) {
                return MAPI_E_INVALID_PARAMETER;
            }
            *lppTable = nullptr;
            // Strings are served in 8-bit form only, so a request for Unicode columns is refused
            // before a view is made.
            if (ulFlags & MAPI_UNICODE) {
                return MAPI_E_BAD_CHARWIDTH;
            }
            // Each call makes a new view over the shared data, so callers can move and restrict
            // their own views independently. No sort order is passed.
            return m_data->HrGetView(nullptr, nullptr, 0, lppTable);
        });
    }
    // Goes back through the book rather than to one provider, because the rows of this container
    // come from several logons. An empty identifier therefore opens a fresh root.
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_book->OpenEntry(cbEntryID, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
    }
    HRESULT SetSearchCriteria(LPSRestriction, LPENTRYLIST, ULONG) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetSearchCriteria(ULONG, LPSRestriction*, LPENTRYLIST*, ULONG*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CreateEntry(ULONG, LPENTRYID, ULONG, LPMAPIPROP*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT CopyEntries(LPENTRYLIST, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DeleteEntries(LPENTRYLIST, ULONG) override { return MAPI_E_NO_SUPPORT; }
    HRESULT ResolveNames(LPSPropTagArray, ULONG, LPADRLIST, LPFlagList) override {
        return MAPI_E_NO_SUPPORT;
    }

private:
    ComPtr<IAddrBook> m_book;
    ComPtr<IMAPITableData> m_data;
};

// The entry's value with the tag, or null.
LPSPropValue FindValue(const ADRENTRY& entry, ULONG tag) {
    return PpropFindProp(entry.rgPropVals, entry.cValues, tag);
}

// Replaces the entry's values by first's values (errors left out), then
// the entry's own values whose identifiers first lacks.
HRESULT MergeInto(ADRENTRY* pEntry, ULONG cFirst, LPSPropValue lpFirst) {
    std::vector<LPSPropValue> chosen;
    for (ULONG i = 0; i < cFirst; ++i) {
        // An error value is not chosen, so it does not displace a good value the entry already has
        // for that property.
        if (PROP_TYPE(lpFirst[i].ulPropTag) != PT_ERROR) {
            chosen.push_back(&lpFirst[i]);
        }
    }
    for (ULONG i = 0; i < pEntry->cValues; ++i) {
        ULONG tag = pEntry->rgPropVals[i].ulPropTag;
        bool taken = false;
        for (LPSPropValue value : chosen) {
            // Identifiers are compared without their types, so a string in one width replaces the
            // same property in the other. The chosen list also holds the entry's values taken so
            // far, so of two with the same identifier the first one stays.
            if (PROP_ID(value->ulPropTag) == PROP_ID(tag)) {
                taken = true;
            }
        }
        if (!taken && PROP_TYPE(tag) != PT_ERROR) {
            chosen.push_back(&pEntry->rgPropVals[i]);
        }
    }
    void* block = nullptr;
    ULONG count = static_cast<ULONG>(chosen.size());
    // An empty result still asks for one byte, so the entry ends up with a real block rather than
    // depending on a zero-size allocation.
    if (FAILED(MAPIAllocateBuffer(count ? count * sizeof(SPropValue) : 1, &block))) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    auto* values = static_cast<LPSPropValue>(block);
    for (ULONG i = 0; i < count; ++i) {
        // Strings and binaries are allocated with MAPIAllocateMore against the block, so a single
        // MAPIFreeBuffer releases the array and everything it points to, here on failure and later
        // for the entry's owner.
        if (FAILED(PropCopyMore(&values[i], chosen[i], MAPIAllocateMore, block))) {
            MAPIFreeBuffer(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
    }
    // The old block may go only now: the chosen pointers lead into it until the last copy is made.
    MAPIFreeBuffer(pEntry->rgPropVals);
    pEntry->rgPropVals = values;
    pEntry->cValues = count;
    return S_OK;
}

// Keeps no copy of provider data. A call that names an entry is routed by its identifier to the
// logon the session finds for it, and calls without one, such as ResolveName, gather the logons'
// containers through a newly built root. The only state that lasts between calls is the table of
// advise connections.
class CAddrBook : public CPropertyless<IAddrBook> {
public:
    explicit CAddrBook(CSession* pSession) : m_pSession(ComPtr<CSession>::AddRefOf(pSession)) {}
    // Connections the client did not end are ended here, so that the providers stop notifying on
    // behalf of a book that is gone. The map still holds a reference to each logon at this point,
    // so the calls have a live target.
    ~CAddrBook() override {
        for (auto& [connection, advise] : m_advises) {
            (void)advise.logon->Unadvise(advise.ulProviderConnection);  // going anyway
        }
    }

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp, IID_IAddrBook});
    }

    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override;
    HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                            LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) override;
    HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                   LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) override;
    HRESULT Unadvise(ULONG_PTR ulConnection) override;
    HRESULT CreateOneOff(LPTSTR, LPTSTR, LPTSTR, ULONG, ULONG*, LPENTRYID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT NewEntry(ULONG_PTR, ULONG, ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG*,
                     LPENTRYID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT ResolveName(ULONG_PTR ulUIParam, ULONG ulFlags, LPTSTR lpszNewEntryTitle,
                        LPADRLIST lpAdrList) override;
    HRESULT Address(ULONG_PTR*, LPVOID, LPADRLIST*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT Details(ULONG_PTR* lpulUIParam, LPVOID lpfnDismiss, LPVOID lpvDismissContext,
                    ULONG cbEntryID, LPENTRYID lpEntryID, LPVOID lpfButtonCallback,
                    LPVOID lpvButtonContext, LPTSTR lpszButtonText, ULONG ulFlags) override;
    HRESULT RecipOptions(ULONG_PTR, ULONG, LPADRENTRY) override { return MAPI_E_NO_SUPPORT; }
    HRESULT QueryDefaultRecipOpt(LPTSTR, ULONG, ULONG*, LPSPropValue*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetPAB(ULONG*, LPENTRYID*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT SetPAB(ULONG, LPENTRYID) override { return MAPI_E_NO_SUPPORT; }
    HRESULT GetDefaultDir(ULONG*, LPENTRYID*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT SetDefaultDir(ULONG, LPENTRYID) override { return MAPI_E_NO_SUPPORT; }
    HRESULT GetSearchPath(ULONG, LPSRowSet*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT SetSearchPath(ULONG, LPSRowSet) override { return MAPI_E_NO_SUPPORT; }
    HRESULT PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray,
                          LPADRLIST lpRecipList) override;

private:
    HRESULT OpenRoot(LPUNKNOWN* lppUnk);
    // The session's address-book logons, each held.
    HRESULT HeldLogons(std::vector<ComPtr<IABLogon>>* pLogons);
    // The entry identifiers of the root hierarchy's containers that hold
    // recipients, in the hierarchy's order: the search path.
    HRESULT RecipientContainerIds(std::vector<std::string>* pEntryIds);

    // Declared before m_advises and so destroyed after it: the logons held there are released
    // while the session is still referenced.
    ComPtr<CSession> m_pSession;
    // Connection numbers are chosen by each provider and two providers may pick the same one. The
    // book therefore hands out its own number and keeps here the logon and the number that logon
    // knows.
    struct RoutedAdvise {
        ComPtr<IABLogon> logon;
        ULONG_PTR ulProviderConnection;
    };
    // Guards m_advises and m_ulNextConnection. It is not held while a provider is called, since a
    // provider that called back into Advise or Unadvise on the same thread would deadlock on it.
    std::mutex m_mutex;
    std::map<ULONG_PTR, RoutedAdvise> m_advises;
    // Starts at 1 so that 0, which Advise stores before it has succeeded, does not name a
    // connection.
    ULONG_PTR m_ulNextConnection = 1;
};

HRESULT CAddrBook::HeldLogons(std::vector<ComPtr<IABLogon>>* pLogons) {
    std::vector<LPABLOGON> logons;
    HRESULT hr = m_pSession->GetABLogons(&logons);
    // The references are taken over before the result is looked at, so logons returned together
    // with a failure are released by the caller's vector as well.
    for (LPABLOGON logon : logons) {
        pLogons->emplace_back(logon);  // each came with a reference
    }
    return hr;
}

// Asks every logon for its top container, reads that container's hierarchy table and copies the
// rows into one new table under fresh row numbers. A provider that fails on the way is left out so
// that the others still show; failing to list the logons or to store a row fails the whole call.
// The caller receives one reference to the new root.
HRESULT CAddrBook::OpenRoot(LPUNKNOWN* lppUnk) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IMAPITableData> data;
        if (FAILED(CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                               MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_ROWID,
                               kRootColumns.get(), data.put()))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        std::vector<ComPtr<IABLogon>> logons;
        if (HRESULT hr = HeldLogons(&logons); FAILED(hr)) {
            return hr;
        }
        // Counts across all logons, not per logon. PR_ROWID is the table's index, so rows that
        // shared a number would overwrite each other: providers with 2 and 3 containers get rows 0
        // and 1, then 2, 3 and 4.
        LONG rowId = 0;
        HRESULT hr = S_OK;
        for (const ComPtr<IABLogon>& logon : logons) {
            // A row that could not be stored ends the work: the remaining logons are passed over
            // and the error is returned after the loop.
            if (FAILED(hr)) {
                continue;
            }
            ULONG type = 0;
            ComPtr<IUnknown> unknown;
            // An empty identifier asks the logon for its own root container.
            if (FAILED(logon->OpenEntry(0, nullptr, nullptr, 0, &type, unknown.put()))) {
                continue;
            }
            ComPtr<IMAPIContainer> top;
            if (FAILED(unknown->QueryInterface(IID_IMAPIContainer, top.put_as<void>()))) {
                continue;
            }
            ComPtr<IMAPITable> table;
            if (FAILED(top->GetHierarchyTable(0, table.put()))) {
                continue;
            }
            LPSRowSet found = nullptr;
            if (FAILED(HrQueryAllRows(table.get(), nullptr, nullptr, nullptr, 0, &found))) {
                continue;
            }
            MAPIBlock<SRowSet> rows(found);
            for (ULONG r = 0; r < rows->cRows && SUCCEEDED(hr); ++r) {
                // These are shallow copies whose strings and binaries still belong to rows, so
                // rows has to outlive the HrModifyRow call below.
                std::vector<SPropValue> values;
                SPropValue index{};
                index.ulPropTag = PR_ROWID;
                index.Value.l = rowId++;
                values.push_back(index);
                for (ULONG v = 0; v < rows->aRow[r].cValues; ++v) {
                    // The provider's own row number is dropped. Kept, it would give the row a
                    // second PR_ROWID that contradicts the one set above.
                    if (rows->aRow[r].lpProps[v].ulPropTag != PR_ROWID) {
                        values.push_back(rows->aRow[r].lpProps[v]);
                    }
                }
                SRow row{0, static_cast<ULONG>(values.size()), values.data()};
                hr = data->HrModifyRow(&row);
            }
        }
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<CRootContainer> root(new CRootContainer(this, data.get()));
        // This reference is the one release() then passes to the caller; the ComPtr took the new
        // object over without adding one.
        root->AddRef();
        *lppUnk = static_cast<IABContainer*>(root.release());
        return S_OK;
    });
}

HRESULT CAddrBook::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                             ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpulObjType || !lppUnk) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppUnk = nullptr;
        *lpulObjType = 0;
        // No identifier means the root. The requested interface is checked first, so an unsuitable
        // one is refused without querying every provider.
        if (cbEntryID == 0 || !lpEntryID) {
            if (lpInterface && !(*lpInterface == IID_IUnknown) &&
                !(*lpInterface == IID_IMAPIProp) && !(*lpInterface == IID_IMAPIContainer) &&
                !(*lpInterface == IID_IABContainer)) {
                return MAPI_E_INTERFACE_NOT_SUPPORTED;
            }
            HRESULT hr = OpenRoot(lppUnk);
            if (SUCCEEDED(hr)) {
                *lpulObjType = MAPI_ABCONT;
            }
            return hr;
        }
        LPABLOGON logon = nullptr;
        if (HRESULT hr = m_pSession->LogonForEntryID(cbEntryID, lpEntryID, &logon); FAILED(hr)) {
            return hr;
        }
        // The lookup returned a reference, which is taken over here. It keeps the logon alive
        // during the call and is dropped on every way out, including an exception.
        ComPtr<IABLogon> held(logon);
        return logon->OpenEntry(cbEntryID, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
    });
}

HRESULT CAddrBook::CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                                   LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpulResult) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulResult = 0;
        // An identifier starts with 4 flag bytes and the provider's 16-byte UID, so anything under
        // 20 bytes cannot be routed, and the comparison below would read past its end.
        if (!lpEntryID1 || !lpEntryID2 || cbEntryID1 < 20 || cbEntryID2 < 20) {
            return MAPI_E_INVALID_ENTRYID;
        }
        // Different provider UIDs mean different entries: the call succeeds with the result
        // already set to 0 and no provider is asked. The 4 flag bytes are left out, so identifiers
        // that differ only there still reach the provider.
        if (std::memcmp(reinterpret_cast<LPBYTE>(lpEntryID1) + 4,
                        reinterpret_cast<LPBYTE>(lpEntryID2) + 4, 16) != 0) {
            return S_OK;
        }
        LPABLOGON logon = nullptr;
        // Looking up the first identifier is enough, since both carry the same provider UID by
        // now.
        if (HRESULT hr = m_pSession->LogonForEntryID(cbEntryID1, lpEntryID1, &logon); FAILED(hr)) {
            return hr;
        }
        ComPtr<IABLogon> held(logon);
        return logon->CompareEntryIDs(cbEntryID1, lpEntryID1, cbEntryID2, lpEntryID2, ulFlags,
                                      lpulResult);
    });
}

// Registers with the owning provider first and records the connection only if that worked, so a
// refused advise leaves no entry behind. The sink is handed straight to the provider, so
// notifications do not pass through the book.
HRESULT CAddrBook::Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                          LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpAdviseSink || !lpulConnection) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulConnection = 0;
        ComPtr<IABLogon> logon;
        if (HRESULT hr = m_pSession->LogonForEntryID(cbEntryID, lpEntryID, logon.put());
            FAILED(hr)) {
            return hr;
        }
        ULONG_PTR providerConnection = 0;
        if (HRESULT hr =
                logon->Advise(cbEntryID, lpEntryID, ulEventMask, lpAdviseSink, &providerConnection);
            FAILED(hr)) {
            return hr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ULONG_PTR connection = m_ulNextConnection++;
        // The logon's reference moves into the map, which keeps the logon alive until Unadvise or
        // the book's destructor has used it.
        m_advises[connection] = {std::move(logon), providerConnection};
        *lpulConnection = connection;
        return S_OK;
    });
}

// The connection is taken out of the map under the lock and the provider is called after the lock
// is released. Of two calls with the same number only one finds it; the other gets
// MAPI_E_NOT_FOUND. The number is gone even if the provider then reports a failure.
HRESULT CAddrBook::Unadvise(ULONG_PTR ulConnection) {
    return mapi::Guarded([&]() -> HRESULT {
        RoutedAdvise advise{};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_advises.find(ulConnection);
            if (found == m_advises.end()) {
                return MAPI_E_NOT_FOUND;
            }
            advise = std::move(found->second);
            m_advises.erase(found);
        }
        return advise.logon->Unadvise(advise.ulProviderConnection);
    });
}

// Builds a new root on each call, so the search path follows the hierarchy the providers report at
// that moment. Identifiers are appended to pEntryIds, which is not cleared first.
HRESULT CAddrBook::RecipientContainerIds(std::vector<std::string>* pEntryIds) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IUnknown> rootUnknown;
        if (HRESULT hr = OpenRoot(rootUnknown.put()); FAILED(hr)) {
            return hr;
        }
        ComPtr<IABContainer> rootContainer;
        if (HRESULT hr =
                rootUnknown->QueryInterface(IID_IABContainer, rootContainer.put_as<void>());
            FAILED(hr)) {
            return hr;
        }
        ComPtr<IMAPITable> table;
        if (HRESULT hr = rootContainer->GetHierarchyTable(0, table.put()); FAILED(hr)) {
            return hr;
        }
        LPSRowSet found = nullptr;
        if (HRESULT hr = HrQueryAllRows(table.get(), nullptr, nullptr, nullptr, 0, &found);
            FAILED(hr)) {
            return hr;
        }
        MAPIBlock<SRowSet> rows(found);
        for (ULONG r = 0; r < rows->cRows; ++r) {
            const SRow& row = rows->aRow[r];
            LPSPropValue entryId = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
            LPSPropValue flags = PpropFindProp(row.lpProps, row.cValues, PR_CONTAINER_FLAGS);
            // A container without PR_CONTAINER_FLAGS is kept, as nothing says it lacks recipients.
            // One that has flags but not AB_RECIPIENTS is left out, and so is a row without an
            // identifier, which could not be opened.
            if (!entryId || (flags && !(flags->Value.l & AB_RECIPIENTS))) {
                continue;
            }
            // The bytes are copied because the row set is freed when this function returns. The
            // length is given explicitly, as an identifier may contain zero bytes.
            pEntryIds->emplace_back(reinterpret_cast<const char*>(entryId->Value.bin.lpb),
                                    entryId->Value.bin.cb);
        }
        return S_OK;
    });
}

namespace {

bool AnyUnresolved(const FlagList& flags) {
    for (ULONG i = 0; i < flags.cFlags; ++i) {
        if (flags.ulFlag[i] == MAPI_UNRESOLVED) {
            return true;
        }
    }
    return false;
}

// For a container that leaves resolution to its client: its contents table,
// opened once, and one PR_ANR restriction per unresolved name. One row
// resolves the entry, several make it ambiguous, none leave it for the next
// container.
HRESULT ResolveThroughContents(IABContainer* pContainer, LPADRLIST lpAdrList, LPFlagList lpFlags) {
    ComPtr<IMAPITable> contents;
    // This is the only failure reported. Trouble with a single name below just leaves that name
    // unresolved.
    if (HRESULT hr = pContainer->GetContentsTable(0, contents.put()); FAILED(hr)) {
        return hr;
    }
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
        // Names already found ambiguous are passed over too, so a later container cannot turn an
        // ambiguous name into a resolved one.
        if (lpFlags->ulFlag[i] != MAPI_UNRESOLVED) {
            continue;
        }
        LPSPropValue name = FindValue(lpAdrList->aEntries[i], PR_DISPLAY_NAME);
        if (!name || PROP_TYPE(name->ulPropTag) != PT_STRING8 || !name->Value.lpszA) {
            continue;
        }
        SPropValue anr{};
        anr.ulPropTag = PR_ANR;
        // Borrows the entry's string. MergeInto frees that string on a match, so neither name nor
        // anr may be used after it in this round.
        anr.Value.lpszA = name->Value.lpszA;
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty.relop = RELOP_EQ;
        restriction.res.resProperty.ulPropTag = PR_ANR;
        restriction.res.resProperty.lpProp = &anr;
        // Two rows are enough to tell one match from several.
        LPSRowSet found = nullptr;
        if (FAILED(contents->Restrict(&restriction, 0)) ||
            FAILED(contents->QueryRows(2, 0, &found))) {
            continue;
        }
        MAPIBlock<SRowSet> rows(found);
        if (rows->cRows == 1) {
            // The row's values go first, so its full display name replaces what the user typed,
            // while values the row lacks, such as the recipient type, survive. If memory runs out
            // the flag stays unresolved and a later container may try.
            if (SUCCEEDED(MergeInto(&lpAdrList->aEntries[i], rows->aRow[0].cValues,
                                    rows->aRow[0].lpProps))) {
                lpFlags->ulFlag[i] = MAPI_RESOLVED;
            }
        } else if (rows->cRows > 1) {
            lpFlags->ulFlag[i] = MAPI_AMBIGUOUS;
        }
    }
    return S_OK;
}

}  // namespace

// Keeps one flag per entry, at the same index, and lets the containers of the search path turn
// MAPI_UNRESOLVED into resolved or ambiguous. No dialog is shown for an ambiguous name; the caller
// learns of it from the result. Entries resolved along the way keep their new values even when the
// call as a whole fails.
HRESULT CAddrBook::ResolveName(ULONG_PTR, ULONG ulFlags, LPTSTR, LPADRLIST lpAdrList) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpAdrList) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
            // A count without an array would make FindValue read through null. The whole list is
            // checked before any entry is changed.
            if (lpAdrList->aEntries[i].cValues && !lpAdrList->aEntries[i].rgPropVals) {
                return MAPI_E_INVALID_PARAMETER;
            }
        }

        void* block = nullptr;
        // Room for at least one flag, so an empty list still gets a valid block. It then has no
        // flags set and the call returns S_OK.
        if (FAILED(MAPIAllocateBuffer(CbNewFlagList(lpAdrList->cEntries ? lpAdrList->cEntries : 1),
                                      &block))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        MAPIBlock<FlagList> flags(static_cast<LPFlagList>(block));
        flags->cFlags = lpAdrList->cEntries;
        for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
            const ADRENTRY& entry = lpAdrList->aEntries[i];
            flags->ulFlag[i] = FindValue(entry, PR_ENTRYID) ? MAPI_RESOLVED : MAPI_UNRESOLVED;
        }
        // When each entry already has an identifier, the providers are not contacted at all.
        if (AnyUnresolved(*flags)) {
            std::vector<std::string> searchPath;
            if (HRESULT hr = RecipientContainerIds(&searchPath); FAILED(hr)) {
                return hr;
            }
            // In the search path's order, each container asked only while
            // some entry is unresolved. A container that answers (S_OK or
            // MAPI_W_ERRORS_RETURNED) keeps its answer: what it left
            // unresolved goes to the next one.
            for (std::string& entryId : searchPath) {
                if (!AnyUnresolved(*flags)) {
                    break;
                }
                ULONG type = 0;
                ComPtr<IUnknown> unknown;
                // Opened by identifier through the book, which routes to the owning logon. A
                // container that cannot be opened is skipped and the search goes on.
                if (FAILED(OpenEntry(static_cast<ULONG>(entryId.size()),
                                     reinterpret_cast<LPENTRYID>(entryId.data()), &IID_IABContainer,
                                     0, &type, unknown.put()))) {
                    continue;
                }
                ComPtr<IABContainer> container;
                if (FAILED(unknown->QueryInterface(IID_IABContainer, container.put_as<void>()))) {
                    continue;
                }
                HRESULT hr =
                    container->ResolveNames(kResolveColumns.get(), 0, lpAdrList, flags.get());
                // Only this result leads to the contents table. Other failures leave the flags as
                // the container set them, and the loop moves on to the next container.
                if (hr == MAPI_E_NO_SUPPORT) {
                    // A table that cannot be opened leaves the entries to
                    // the next container.
                    (void)ResolveThroughContents(container.get(), lpAdrList, flags.get());
                }
            }
        }
        bool ambiguous = false, unresolved = false;
        for (ULONG i = 0; i < flags->cFlags; ++i) {
            ambiguous = ambiguous || flags->ulFlag[i] == MAPI_AMBIGUOUS;
            unresolved = unresolved || flags->ulFlag[i] == MAPI_UNRESOLVED;
        }
        // Ambiguity outranks a missing name: with one entry ambiguous and another unresolved the
        // caller gets MAPI_E_AMBIGUOUS_RECIP.
        if (ambiguous) {
            return MAPI_E_AMBIGUOUS_RECIP;
        }
        return unresolved ? MAPI_E_NOT_FOUND : S_OK;
    });
}

// Works in two passes. First each logon prepares the entries it owns, then properties from
// lpPropTagArray that are still absent are read from the entry's object. Entries without an
// identifier, or whose identifier no logon claims, stay as they are and cause no error. One
// provider's failure does not stop the rest; the last failure is what the caller sees.
HRESULT CAddrBook::PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray,
                                 LPADRLIST lpRecipList) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpRecipList) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        std::vector<ComPtr<IABLogon>> logons;
        if (HRESULT hr = HeldLogons(&logons); FAILED(hr)) {
            return hr;
        }

        HRESULT result = S_OK;
        for (const ComPtr<IABLogon>& logon : logons) {
            // The logon's own entries, in a list of their own; the values the
            // logon installs go back into the caller's entries.
            std::vector<ULONG> positions;
            for (ULONG i = 0; i < lpRecipList->cEntries; ++i) {
                LPSPropValue id = FindValue(lpRecipList->aEntries[i], PR_ENTRYID);
                if (!id) {
                    continue;
                }
                ComPtr<IABLogon> owner;
                if (FAILED(m_pSession->LogonForEntryID(
                        id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                        owner.put()))) {
                    continue;
                }
                // LogonForEntryID returns a referenced pointer, which owner releases each round.
                // Ownership is decided by comparing that pointer with the held logon.
                if (owner.get() == logon.get()) {
                    positions.push_back(i);
                }
            }
            if (positions.empty()) {
                continue;
            }
            std::vector<BYTE> storage(CbNewADRLIST(static_cast<ULONG>(positions.size())));
            auto* own = reinterpret_cast<LPADRLIST>(storage.data());
            own->cEntries = static_cast<ULONG>(positions.size());
            for (std::size_t k = 0; k < positions.size(); ++k) {
                // Only the ADRENTRY is copied, so both lists point at the same rgPropVals for now.
                // If the logon owns entries 1 and 3 of the caller's list, they become entries 0
                // and 1 here, and positions maps them back.
                own->aEntries[k] = lpRecipList->aEntries[positions[k]];
            }
            HRESULT hr = logon->PrepareRecips(ulFlags, lpPropTagArray, own);
            // Copied back even when the call failed: the logon may already have freed an entry's
            // old values and installed new ones, and the caller's list would otherwise keep a
            // dangling pointer.
            for (std::size_t k = 0; k < positions.size(); ++k) {
                lpRecipList->aEntries[positions[k]] = own->aEntries[k];
            }
            if (FAILED(hr)) {
                result = hr;
            }
        }
        // Without a tag list there is nothing to fill in, so the providers' result is final.
        if (!lpPropTagArray) {
            return result;
        }

        // Fill in what the providers left out, from each entry's object.
        for (ULONG i = 0; i < lpRecipList->cEntries; ++i) {
            ADRENTRY& entry = lpRecipList->aEntries[i];
            // Looked up again, because the first pass may have replaced the entry's values and
            // pointers found there are stale.
            LPSPropValue id = FindValue(entry, PR_ENTRYID);
            if (!id) {
                continue;
            }
            std::vector<ULONG> missing;
            for (ULONG t = 0; t < lpPropTagArray->cValues; ++t) {
                if (!FindValue(entry, lpPropTagArray->aulPropTag[t])) {
                    missing.push_back(lpPropTagArray->aulPropTag[t]);
                }
            }
            if (missing.empty()) {
                continue;
            }
            ULONG type = 0;
            ComPtr<IUnknown> unknown;
            if (FAILED(OpenEntry(id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                                 nullptr, 0, &type, unknown.put()))) {
                continue;
            }
            ComPtr<IMAPIProp> object;
            if (FAILED(unknown->QueryInterface(IID_IMAPIProp, object.put_as<void>()))) {
                continue;
            }
            std::vector<BYTE> tagStorage(CbNewSPropTagArray(static_cast<ULONG>(missing.size())));
            auto* tags = reinterpret_cast<LPSPropTagArray>(tagStorage.data());
            tags->cValues = static_cast<ULONG>(missing.size());
            for (std::size_t t = 0; t < missing.size(); ++t) {
                tags->aulPropTag[t] = missing[t];
            }
            ULONG count = 0;
            LPSPropValue lpValues = nullptr;
            // Properties the object lacks come back as PT_ERROR values under a success code, so a
            // partial answer is still used. An outright failure leaves the entry alone and does
            // not change the result.
            if (FAILED(object->GetProps(tags, 0, &count, &lpValues))) {
                continue;
            }
            MAPIBlock<SPropValue> values(lpValues);
            // The entry's own values keep their places; the found ones follow.
            std::vector<SPropValue> merged(entry.rgPropVals, entry.rgPropVals + entry.cValues);
            for (ULONG v = 0; v < count; ++v) {
                if (PROP_TYPE(values.get()[v].ulPropTag) != PT_ERROR) {
                    merged.push_back(values.get()[v]);
                }
            }
            void* copyBlock = nullptr;
            if (SUCCEEDED(MAPIAllocateBuffer(static_cast<ULONG>(merged.size() * sizeof(SPropValue)),
                                             &copyBlock))) {
                auto* copy = static_cast<LPSPropValue>(copyBlock);
                bool ok = true;
                for (std::size_t m = 0; m < merged.size() && ok; ++m) {
                    ok = SUCCEEDED(PropCopyMore(&copy[m], &merged[m], MAPIAllocateMore, copyBlock));
                }
                if (ok) {
                    // Freed only after each merged value has been copied, since merged, and id as
                    // well, still points into this block.
                    MAPIFreeBuffer(entry.rgPropVals);
                    entry.rgPropVals = copy;
                    entry.cValues = static_cast<ULONG>(merged.size());
                } else {
                    // The entry keeps its old values. Only the shortage is reported, and the
                    // remaining entries are still tried.
                    MAPIFreeBuffer(copyBlock);
                    result = MAPI_E_NOT_ENOUGH_MEMORY;
                }
            } else {
                result = MAPI_E_NOT_ENOUGH_MEMORY;
            }
        }
        return result;
    });
}

// Shows the property sheet of one entry: the entry's object supplies the display table through
// PR_DETAILS_TABLE and also the values, and the renderer draws it. The dismiss and button
// arguments are not used.
HRESULT CAddrBook::Details(ULONG_PTR* lpulUIParam, LPVOID, LPVOID, ULONG cbEntryID,
                           LPENTRYID lpEntryID, LPVOID, LPVOID, LPTSTR, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        // OpenEntry would take an empty identifier for the root, which has no details table, so it
        // is refused here with a clearer error.
        if (!lpEntryID || cbEntryID == 0) {
            return MAPI_E_INVALID_ENTRYID;
        }
        ULONG type = 0;
        ComPtr<IUnknown> unknown;
        if (HRESULT hr = OpenEntry(cbEntryID, lpEntryID, nullptr, 0, &type, unknown.put());
            FAILED(hr)) {
            return hr;
        }
        ComPtr<IMAPIProp> object;
        if (HRESULT hr = unknown->QueryInterface(IID_IMAPIProp, object.put_as<void>());
            FAILED(hr)) {
            return hr;
        }
        ComPtr<IUnknown> tableUnknown;
        if (HRESULT hr =
                object->OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0, tableUnknown.put());
            FAILED(hr)) {
            return hr;
        }
        // The table was requested as IID_IMAPITable, so the pointer can be cast without another
        // query. The reference stays with tableUnknown, which outlives the sheet call.
        auto* table = static_cast<LPMAPITABLE>(static_cast<IUnknown*>(tableUnknown.get()));
        std::string title;
        LPSPropValue lpName = nullptr;
        (void)HrGetOneProp(object.get(), PR_DISPLAY_NAME, &lpName);  // none: no title
        MAPIBlock<SPropValue> name(lpName);
        // Both the type and the pointer are checked before the string is read. Without a usable
        // name the sheet opens with an empty title.
        if (name && PROP_TYPE(name->ulPropTag) == PT_STRING8 && name->Value.lpszA) {
            title = name->Value.lpszA;
        }
        // A missing window argument becomes 0, meaning no parent. The table and object are lent
        // for the length of the call and released after it returns.
        return GetRenderer()->ShowSheet(lpulUIParam ? *lpulUIParam : 0, SheetMode::Details, title,
                                        table, object.get(), 0);
    });
}

}  // namespace

// The caller receives one reference and ends the book by releasing it. The book holds the session
// in turn, so the session stays alive at least as long. On failure *lppAdrBook is left untouched.
HRESULT HrCreateAddressBook(CSession* pSession, LPADRBOOK* lppAdrBook) {
    return mapi::Guarded([&]() -> HRESULT {
        auto* book = new (std::nothrow) CAddrBook(pSession);
        if (!book) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        book->AddRef();
        *lppAdrBook = book;
        return S_OK;
    });
}

}  // namespace mapi
