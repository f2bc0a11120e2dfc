// CABLogon: one logon of the address book to its database. It owns the
// logon's query object (one CQueryAccess, hence one database connection)
// and hands out containers, distribution lists and mail users by their
// 44-byte entry identifiers.
//
// Locks, always taken in this order and never the other way round:
//   m_mutex       the logon lock: OpenEntry and its two cached containers,
//                 Advise, Unadvise, Logoff, the connection list and the
//                 support object;
//   object locks  of containers and mail users;
//   m_queryMutex  the query lock: every use of the query object, its model
//                 included, runs under it as one unit (run a statement, move,
//                 read), and the cursor is closed at the end of each unit so
//                 that no result stays open between calls. Nothing else is
//                 locked while it is held.
// m_cacheMutex guards the built contents tables kept per item; it is taken
// alone.
//
// Logoff deletes the query object under the query lock; objects that
// outlive it get MAPI_E_END_OF_SESSION from every call that needs it. The
// details descriptions stay until the logon itself goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Config.h"
#include "EntryId.h"
#include "Pages.h"
#include "mapi/comptr.h"
#include "mapi/objectbase.h"

class CQueryAccess;

namespace mtadbk {

class CABContainer;

// A contents table built once per logon and item.
struct ContentsData {
    mapi::ComPtr<IMAPITableData> data;
    ULONG ulListCount = 0;
};

class CABLogon : public mapi::CObjectBase<IABLogon> {
public:
    // Takes the configuration (its password is not kept) and a reference
    // to the support object.
    CABLogon(HINSTANCE hInstance, LPMAPISUP lpSupport, const ABConfig& config);

    // Adopts the open query object of the configuration check and makes the
    // details descriptions. MAPI_E_UNCONFIGURED when the query is not open.
    HRESULT Initialize(std::unique_ptr<CQueryAccess> query);

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override;
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT Logoff(ULONG ulFlags) override;
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override;
    HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                            LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) override;
    HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                   LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) override;
    HRESULT Unadvise(ULONG_PTR ulConnection) override;
    HRESULT OpenStatusEntry(LPCIID, ULONG, ULONG*, LPMAPISTATUS*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenTemplateID(ULONG, LPENTRYID, ULONG, LPMAPIPROP, LPCIID, LPMAPIPROP*,
                           LPMAPIPROP) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetOneOffTable(ULONG, LPMAPITABLE*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray,
                          LPADRLIST lpRecipList) override;

    // The text of one address-book property for the query's current row:
    // S_OK with *pText set, or MAPI_E_NOT_FOUND. The caller holds the query
    // lock and has positioned the cursor.
    virtual HRESULT GetPropValue(ULONG ulPropTag, std::string* pText);
    // The display name composed from surname, given name, company or
    // address when no mapping supplies one. Same conditions.
    virtual HRESULT ComposeDisplayName(std::string* pText);

    // The object type (4, 6 or 8) of an identifier of this logon, or
    // MAPI_E_INVALID_ENTRYID. No identifier (or a count of 0): 4.
    HRESULT CheckEntryID(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG* pulObjType) const;

    // Runs body with the query object under the query lock and closes the
    // cursor afterwards. MAPI_E_END_OF_SESSION after Logoff.
    HRESULT WithQuery(const std::function<HRESULT(CQueryAccess&)>& body);

    // The contents table kept for item, if built.
    bool FindContents(ULONG ulItem, ContentsData* pData);
    // Keeps data for item unless another thread did first; *pData becomes
    // the kept one.
    void KeepContents(ULONG ulItem, ContentsData* pData);

    const MAPIUID& ProviderUid() const { return m_config.uid; }
    HINSTANCE Instance() const { return m_hInstance; }
    const DetailsPages& MailUserDescription() const { return m_mailUserPages; }
    const DetailsPages& ListDescription() const { return m_listPages; }
    const DetailsPages& ConfigDescription() const { return m_configPage; }

private:
    ~CABLogon() override;
    // A container object for the identifier, with one reference.
    HRESULT CreateContainer(const ABEntryID* pId, CABContainer** ppContainer);
    // MAPI_E_NOT_FOUND for an identifier no profile item backs.
    HRESULT CheckItemExists(const ABEntryID& id);

    HINSTANCE m_hInstance;
    DetailsPages m_mailUserPages;
    DetailsPages m_listPages;
    DetailsPages m_configPage;

    std::mutex m_mutex;  // the logon lock (see above)
    mapi::ComPtr<IMAPISupport> m_support;
    mapi::ComPtr<CABContainer> m_topLevel;
    mapi::ComPtr<CABContainer> m_root;
    std::vector<ULONG_PTR> m_connections;  // in registration order

    ABConfig m_config;

    std::mutex m_queryMutex;  // the query lock
    std::unique_ptr<CQueryAccess> m_pQuery;

    std::mutex m_cacheMutex;
    std::map<ULONG, ContentsData> m_contents;
};

}  // namespace mtadbk
