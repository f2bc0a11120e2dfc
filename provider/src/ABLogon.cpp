/*
 * Runs an address-book session over one shared query object: it turns entry identifiers into
 * container, list and mail-user objects, reads property text from the current row and keeps track
 * of notification connections. An identifier passes a check of its form and then a check against
 * the database before OpenEntry makes or reuses an object for it. Initialize has to store the
 * query first; without one, WithQuery answers MAPI_E_END_OF_SESSION. A null m_support marks the
 * logged-off state for OpenEntry, Advise and Unadvise, and Logoff empties the shared state one
 * lock at a time.
 */
#include "ABLogon.h"

#include <climits>
#include <cstring>

#include "ABContainer.h"
#include "Conventions.h"
#include "MailUser.h"
#include "mapi/util.h"
#include "mtprof32/QueryAccess.h"

namespace mtadbk {
namespace {

// Other field types and a missing data pointer both count as no text, so ReadMappedText never
// assigns from a null pointer.
bool IsTextField(const CBdeFieldValue& value) {
    return (value.m_nType == 1 || value.m_nType == 9) && value.m_pData != nullptr;
}

// The text of the mapped property's column in the current row.
bool ReadMappedText(CQueryAccess& query, ULONG ulPropTag, std::string* pText) {
    // A negative column means the property is not mapped. On every failure *pText keeps its old
    // content, so callers must test the result before using it.
    const int column = query.PropTag2Column(ulPropTag);
    if (column < 0) {
        return false;
    }
    CBdeFieldValue value;
    if (query.GetFieldValue(column, &value) != 0 || !IsTextField(value)) {
        return false;
    }
    pText->assign(value.m_pData);
    return true;
}

// Compares by value against a fixed list. IID_IUnknown is not in it, so a caller with no
// preference passes a null pointer, which OpenEntry lets through without coming here.
bool IsAcceptedInterface(LPCIID lpInterface) {
    for (const IID& iid :
         {IID_IMAPIContainer, IID_IABContainer, IID_IDistList, IID_IMailUser, IID_IMAPIProp}) {
        if (*lpInterface == iid) {
            return true;
        }
    }
    return false;
}

}  // namespace

CABLogon::CABLogon(HINSTANCE hInstance, LPMAPISUP lpSupport, const ABConfig& config)
    : m_hInstance(hInstance), m_support(mapi::ComPtr<IMAPISupport>::AddRefOf(lpSupport)) {
    // The fields are copied one by one so that the password stays behind; a field added to
    // ABConfig reaches the logon only if it is also copied here.
    m_config.strDisplayName = config.strDisplayName;
    m_config.strConfigFile = config.strConfigFile;
    m_config.strAlias = config.strAlias;
    m_config.strUserName = config.strUserName;
    m_config.uid = config.uid;
    m_config.bHaveUid = config.bHaveUid;
}

CABLogon::~CABLogon() = default;

HRESULT CABLogon::Initialize(std::unique_ptr<CQueryAccess> query) {
    m_mailUserPages = MailUserPages(m_hInstance);
    m_listPages = ListPages(m_hInstance);
    m_configPage = ConfigPages(m_hInstance, false);
    // Refused before anything is stored: m_pQuery then stays null.
    if (!query || !query->IsOpen()) {
        return MAPI_E_UNCONFIGURED;
    }
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_pQuery = std::move(query);
    if (m_pQuery->m_pQuery) {
        (void)m_pQuery->m_pQuery->Close(0);  // no result stays open between calls
    }
    return S_OK;
}

HRESULT CABLogon::QueryInterface(REFIID riid, void** lppvObj) {
    return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IABLogon});
}

// The mutex is not recursive, so body must not call WithQuery again, directly or through another
// method such as CheckItemExists. It may call GetPropValue and ComposeDisplayName, which use the
// query without locking.
HRESULT CABLogon::WithQuery(const std::function<HRESULT(CQueryAccess&)>& body) {
    std::lock_guard<std::mutex> lock(m_queryMutex);
    if (!m_pQuery) {
        return MAPI_E_END_OF_SESSION;
    }
    // The result is held in hr rather than returned at once, so the cursor is also closed after a
    // body that reports failure, and the outcome of Close cannot replace the body's own.
    HRESULT hr = mapi::Guarded([&] { return body(*m_pQuery); });
    if (m_pQuery->m_pQuery) {
        (void)m_pQuery->m_pQuery->Close(0);  // the unit ends here; its result goes
    }
    return hr;
}

bool CABLogon::FindContents(ULONG ulItem, ContentsData* pData) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    auto found = m_contents.find(ulItem);
    if (found == m_contents.end()) {
        return false;
    }
    *pData = found->second;
    return true;
}

void CABLogon::KeepContents(ULONG ulItem, ContentsData* pData) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // emplace leaves an existing entry alone. If two threads both miss item 7 and both build it,
    // the second finds the first one's table here and takes it over, so both go on with the same
    // data.
    auto [where, inserted] = m_contents.emplace(ulItem, *pData);
    if (!inserted) {
        *pData = where->second;
    }
}

HRESULT CABLogon::GetPropValue(ULONG ulPropTag, std::string* pText) {
    if (!m_pQuery) {
        return MAPI_E_NOT_FOUND;
    }
    CQueryAccess& query = *m_pQuery;
    // A mapping takes precedence over the defaults below. When the mapped column holds no text in
    // this row, the answer is MAPI_E_NOT_FOUND and not the default for that property.
    if (query.PropTag2Column(ulPropTag) != -1) {
        return ReadMappedText(query, ulPropTag, pText) ? S_OK : MAPI_E_NOT_FOUND;
    }
    switch (ulPropTag) {
        case PR_DISPLAY_NAME:
            return ComposeDisplayName(pText);
        case PR_ADDRTYPE:
            *pText = "SMTP";
            return S_OK;
        // With no address column mapped, the caller still gets S_OK and this fixed text.
        case PR_EMAIL_ADDRESS:
            *pText = "???";
            return S_OK;
        default:
            return MAPI_E_NOT_FOUND;
    }
}

HRESULT CABLogon::ComposeDisplayName(std::string* pText) {
    std::string name;
    if (m_pQuery) {
        CQueryAccess& query = *m_pQuery;
        std::string text;
        // Surname comes first: "Smith" and "John" give "Smith John", and a given name alone gives
        // "John". Company and then address are tried only while the name is still empty. If
        // nothing yields text the result is an empty string, still with S_OK.
        if (ReadMappedText(query, PR_SURNAME, &text)) {
            name = text;
        }
        if (ReadMappedText(query, PR_GIVEN_NAME, &text)) {
            name = name.empty() ? text : name + " " + text;
        }
        if (name.empty() && ReadMappedText(query, PR_COMPANY_NAME, &text)) {
            name = text;
        }
        if (name.empty() && ReadMappedText(query, PR_EMAIL_ADDRESS, &text)) {
            name = text;
        }
    }
    *pText = std::move(name);
    return S_OK;
}

HRESULT CABLogon::CheckEntryID(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG* pulObjType) const {
    if (cbEntryID == 0 || !lpEntryID) {
        *pulObjType = MAPI_ABCONT;
        return S_OK;
    }
    // Unpack gets only a pointer, so the length has to be checked before it reads the bytes.
    if (cbEntryID != kEntryIdSize) {
        return MAPI_E_INVALID_ENTRYID;
    }
    const ABEntryID id = ABEntryID::Unpack(reinterpret_cast<const BYTE*>(lpEntryID));
    // The identifier must carry this logon's provider UID. The object type is handed on as found,
    // which is why OpenEntry tests it against the three types it can open.
    if (std::memcmp(id.uid.ab, m_config.uid.ab, sizeof(MAPIUID)) != 0) {
        return MAPI_E_INVALID_ENTRYID;
    }
    *pulObjType = id.ulObjectType;
    return S_OK;
}

HRESULT CABLogon::CheckItemExists(const ABEntryID& id) {
    return WithQuery([&](CQueryAccess& query) -> HRESULT {
        std::int16_t type = 0;
        std::string name, condition;
        auto exists = [&](ULONG item) {
            return query.GetContainerData(item, type, name, condition);
        };
        if (id.ulObjectType == MAPI_MAILUSER) {
            // For a mail user only the container is looked up; its position within that container
            // is not checked here. Contexts 0 and kTopLevelItem are accepted without a query.
            if (id.ulContext == 0 || id.ulContext == kTopLevelItem || exists(id.ulContext)) {
                return S_OK;
            }
            return MAPI_E_NOT_FOUND;
        }
        if (id.ulItem == 0 || id.ulItem == kTopLevelItem) {
            return S_OK;
        }
        // A stale identifier must not fall back to the statement of an
        // unknown item (which lists every row): the item must exist and be
        // of the identifier's kind.
        const std::int16_t wanted =
            id.ulObjectType == MAPI_DISTLIST ? kDistributionListType : kContainerType;
        // exists has to be evaluated first, because it fills in the type that the right-hand side
        // compares.
        return exists(id.ulItem) && type == wanted ? S_OK : MAPI_E_NOT_FOUND;
    });
}

// The caller holds m_mutex, since m_topLevel is read here. It is still null while the top-level
// container itself is being made, so that object gets no link to itself.
HRESULT CABLogon::CreateContainer(const ABEntryID* pId, CABContainer** ppContainer) {
    auto* container = new (std::nothrow) CABContainer(this, pId, m_topLevel.get());
    if (!container) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    container->AddRef();
    *ppContainer = container;
    return S_OK;
}

HRESULT CABLogon::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG,
                            ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    if (!lpulObjType || !lppUnk) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppUnk = nullptr;
    if (lpInterface && !IsAcceptedInterface(lpInterface)) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    ULONG ulObjType = 0;
    if (HRESULT hr = CheckEntryID(cbEntryID, lpEntryID, &ulObjType); FAILED(hr)) {
        return hr;
    }
    if (ulObjType != MAPI_ABCONT && ulObjType != MAPI_DISTLIST && ulObjType != MAPI_MAILUSER) {
        return MAPI_E_INVALID_ENTRYID;
    }
    // The same condition under which CheckEntryID answers MAPI_ABCONT without an identifier. In
    // that case id is never unpacked, and the code below must test bTopLevel before it looks at
    // id.
    const bool bTopLevel = cbEntryID == 0 || !lpEntryID;
    ABEntryID id;
    if (!bTopLevel) {
        id = ABEntryID::Unpack(reinterpret_cast<const BYTE*>(lpEntryID));
        // The database lookup runs before m_mutex is taken, so a slow query does not hold up other
        // users of the logon lock.
        if (HRESULT hr = CheckItemExists(id); FAILED(hr)) {
            return hr;
        }
    }
    return mapi::Guarded([&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested under the lock because Logoff may have run since the lookup above. Without this,
        // a container could be cached again in a logon that has already let go of its own.
        if (!m_support) {
            return MAPI_E_END_OF_SESSION;
        }
        if (ulObjType == MAPI_MAILUSER) {
            auto* user = new (std::nothrow) CMailUser(this, &id, m_topLevel.get());
            if (!user) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            user->AddRef();
            *lpulObjType = MAPI_MAILUSER;
            *lppUnk = static_cast<IMailUser*>(user);
            return S_OK;
        }
        if (bTopLevel || id.ulItem == kTopLevelItem) {
            // Made on first use and then shared, so repeated opens return the same object. The
            // cache holds one reference, and the AddRef below gives the caller another.
            if (!m_topLevel) {
                const ABEntryID top = TopLevelEntryId(m_config.uid);
                CABContainer* created = nullptr;
                if (HRESULT hr = CreateContainer(&top, &created); FAILED(hr)) {
                    return hr;
                }
                m_topLevel.reset(created);
            }
            m_topLevel->AddRef();
            *lpulObjType = MAPI_ABCONT;
            *lppUnk = static_cast<IABContainer*>(m_topLevel.get());
            return S_OK;
        }
        if (id.ulItem == 0 && m_root) {
            m_root->AddRef();
            *lpulObjType = MAPI_ABCONT;
            *lppUnk = static_cast<IABContainer*>(m_root.get());
            return S_OK;
        }
        CABContainer* created = nullptr;
        if (HRESULT hr = CreateContainer(&id, &created); FAILED(hr)) {
            return hr;
        }
        // CreateContainer's reference goes to the caller, so the cache takes one of its own.
        // Containers for other items are not cached and are made anew on each open.
        if (id.ulItem == 0) {
            m_root = mapi::ComPtr<CABContainer>::AddRefOf(created);
        }
        *lpulObjType = ulObjType;
        *lppUnk = static_cast<IABContainer*>(created);
        return S_OK;
    });
}

HRESULT CABLogon::CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                                  LPENTRYID lpEntryID2, ULONG, ULONG* lpulResult) {
    if (!lpulResult) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpulResult = 0;
    // Missing or wrongly sized identifiers are not an error: the call succeeds with the result
    // "different", even when both are null.
    if (!lpEntryID1 || !lpEntryID2 || cbEntryID1 != kEntryIdSize || cbEntryID2 != kEntryIdSize) {
        return S_OK;
    }
    const ABEntryID a = ABEntryID::Unpack(reinterpret_cast<const BYTE*>(lpEntryID1));
    const ABEntryID b = ABEntryID::Unpack(reinterpret_cast<const BYTE*>(lpEntryID2));
    // For containers and lists the context is left out: item 5 with context 2 equals item 5 with
    // context 3. For mail users those two contexts make different entries.
    bool same = std::memcmp(a.uid.ab, b.uid.ab, sizeof(MAPIUID)) == 0 && a.ulItem == b.ulItem &&
                a.ulObjectType == b.ulObjectType;
    // A mail user is a position within its container: the same position in
    // another container is another person.
    if (same && a.ulObjectType == MAPI_MAILUSER) {
        same = a.ulContext == b.ulContext;
    }
    *lpulResult = same ? 1 : 0;
    return S_OK;
}

HRESULT CABLogon::Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                         LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
    if (!lpulConnection) {
        return MAPI_E_INVALID_PARAMETER;
    }
    ULONG ulObjType = 0;
    if (HRESULT hr = CheckEntryID(cbEntryID, lpEntryID, &ulObjType); FAILED(hr)) {
        return hr;
    }
    // One event bit outside these three refuses the whole request; nothing is registered for the
    // remaining bits.
    if (ulEventMask & ~(fnevObjectDeleted | fnevObjectModified | fnevObjectCopied)) {
        return MAPI_E_NO_SUPPORT;
    }
    return mapi::Guarded([&]() -> HRESULT {
        const ULONG cb = lpEntryID ? cbEntryID : 0;
        // The key is the identifier's length in four bytes, lowest byte first, followed by the
        // identifier. For 44 bytes, key->cb is 48 and ab starts 2C 00 00 00. Without an identifier
        // the key is just four zero bytes.
        std::vector<BYTE> storage(CbNewNOTIFKEY(4 + cb));
        auto* key = reinterpret_cast<LPNOTIFKEY>(storage.data());
        key->cb = 4 + cb;
        for (int i = 0; i < 4; ++i) {
            key->ab[i] = static_cast<BYTE>((cb >> (8 * i)) & 0xFF);
        }
        if (cb) {
            std::memcpy(key->ab + 4, lpEntryID, cb);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_support) {
            return MAPI_E_END_OF_SESSION;
        }
        ULONG_PTR connection = 0;
        if (HRESULT hr = m_support->Subscribe(key, ulEventMask, 0, lpAdviseSink, &connection);
            FAILED(hr)) {
            return hr;
        }
        m_connections.push_back(connection);
        *lpulConnection = connection;
        return S_OK;
    });
}

HRESULT CABLogon::Unadvise(ULONG_PTR ulConnection) {
    mapi::ComPtr<IMAPISupport> support;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_support) {
            return MAPI_E_CALL_FAILED;
        }
        auto found = std::find(m_connections.begin(), m_connections.end(), ulConnection);
        if (found == m_connections.end()) {
            return MAPI_E_CALL_FAILED;
        }
        // Erasing under the lock settles who ends the connection: a second Unadvise no longer
        // finds it, and neither does Logoff. The local support reference keeps that object alive
        // if Logoff runs before Unsubscribe.
        m_connections.erase(found);
        support = m_support;
    }
    // Unsubscribe releases the client's sink, which may call back into us.
    (void)support->Unsubscribe(ulConnection);
    return S_OK;
}

// Everything is moved into locals under the lock and released after it, so code run by Unsubscribe
// or by a last Release can enter the logon again. The cached containers hold counted links to the
// logon; dropping them here breaks that cycle. A second call finds nothing left and also returns
// S_OK.
HRESULT CABLogon::Logoff(ULONG) {
    mapi::ComPtr<IMAPISupport> support;
    std::vector<ULONG_PTR> connections;
    mapi::ComPtr<CABContainer> topLevel, root;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        support = std::move(m_support);
        connections.swap(m_connections);
        topLevel = std::move(m_topLevel);
        root = std::move(m_root);
    }
    {
        std::lock_guard<std::mutex> lock(m_queryMutex);
        // Taking the query lock waits for a running WithQuery unit to finish before its query
        // object is deleted.
        m_pQuery.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_contents.clear();
    }
    if (support) {
        for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
            (void)support->Unsubscribe(*it);  // a connection already gone is no matter
        }
    }
    return S_OK;
}

}  // namespace mtadbk
