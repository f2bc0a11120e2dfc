// The test provider's address book: a provider object, logons, one
// container of mail users named by the section's PR_TEST_USERS, and the
// mail users themselves.
#include "testprovider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/profile.h"
#include "mapi/table.h"
#include "mapi/textfold.h"
#include "mapi/util.h"
#include "mapi/validate.h"

namespace testprovider {
namespace {

using mapi::CObjectBase;
using mapi::ComPtr;

// Writes eight digits at least, so a byte also comes out ten characters long: 0x0A gives
// "0x0000000A". Logon relies on that width when it cuts out the last two digits.
std::string Hex(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Property methods that the test objects do not support.
#define TEST_NO_PROP_WRITES                                                                     \
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* e) override {                             \
        if (e)                                                                                  \
            *e = nullptr;                                                                       \
        return S_OK;                                                                            \
    }                                                                                           \
    HRESULT SaveChanges(ULONG) override {                                                       \
        return MAPI_E_NO_SUPPORT;                                                               \
    }                                                                                           \
    HRESULT GetPropList(ULONG, LPSPropTagArray*) override {                                     \
        return MAPI_E_NO_SUPPORT;                                                               \
    }                                                                                           \
    HRESULT SetProps(ULONG, LPSPropValue, LPSPropProblemArray*) override {                      \
        return MAPI_E_NO_ACCESS;                                                                \
    }                                                                                           \
    HRESULT DeleteProps(LPSPropTagArray, LPSPropProblemArray*) override {                       \
        return MAPI_E_NO_ACCESS;                                                                \
    }                                                                                           \
    HRESULT CopyTo(ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID,   \
                   ULONG, LPSPropProblemArray*) override {                                      \
        return MAPI_E_NO_SUPPORT;                                                               \
    }                                                                                           \
    HRESULT CopyProps(LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,        \
                      LPSPropProblemArray*) override {                                          \
        return MAPI_E_NO_SUPPORT;                                                               \
    }                                                                                           \
    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override { \
        return MAPI_E_NO_SUPPORT;                                                               \
    }                                                                                           \
    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {           \
        return MAPI_E_NO_SUPPORT;                                                               \
    }

class CTestLogon;

// Copies values into one new block (the caller frees it).
HRESULT DupValues(const std::vector<SPropValue>& values, ULONG* lpcValues,
                  LPSPropValue* lppValues) {
    // The copy is deep: strings and binaries that the values point to go into the same block. That
    // lets GetProps build its values over local strings that are gone when it returns. The out
    // parameters are written only on success, and any failure of the copy is reported as lack of
    // memory.
    LPSPropValue copy = nullptr;
    if (FAILED(ScDupPropset(static_cast<int>(values.size()), const_cast<SPropValue*>(values.data()),
                            MAPIAllocateBuffer, &copy))) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    *lpcValues = static_cast<ULONG>(values.size());
    *lppValues = copy;
    return S_OK;
}

// Answers GetProps from a fixed value set.
HRESULT AnswerProps(const std::vector<SPropValue>& all, LPSPropTagArray lpTags, ULONG* lpcValues,
                    LPSPropValue* lppValues) {
    // No tag array asks for the whole set, which cannot contain errors.
    if (!lpTags) {
        return DupValues(all, lpcValues, lppValues);
    }
    // One value is pushed for each requested tag, in the order asked, so a caller can read the
    // answer by position. The entries are shallow copies; DupValues makes them independent at the
    // end.
    std::vector<SPropValue> chosen;
    bool errors = false;
    for (ULONG i = 0; i < lpTags->cValues; ++i) {
        SPropValue value{};
        const SPropValue* found = nullptr;
        for (const SPropValue& candidate : all) {
            // Compares the whole tag, type included, so asking for a known property identifier
            // under another type counts as not found.
            if (candidate.ulPropTag == lpTags->aulPropTag[i]) {
                found = &candidate;
            }
        }
        if (found) {
            value = *found;
        } else {
            // A missing property keeps its place as an error value. Asking a mail user for
            // PR_ENTRYID and PR_DEPTH gives two values, the second of type PT_ERROR holding
            // MAPI_E_NOT_FOUND, and the call returns MAPI_W_ERRORS_RETURNED.
            value.ulPropTag = CHANGE_PROP_TYPE(lpTags->aulPropTag[i], PT_ERROR);
            value.Value.err = MAPI_E_NOT_FOUND;
            errors = true;
        }
        chosen.push_back(value);
    }
    HRESULT hr = DupValues(chosen, lpcValues, lppValues);
    // A failed copy outranks the warning. The warning itself is a success code, so callers testing
    // with FAILED go on and must look at the type of each value.
    return FAILED(hr) ? hr : (errors ? MAPI_W_ERRORS_RETURNED : S_OK);
}

// Borrows the bytes and does not copy them. The const_cast is needed because SPropValue has no
// const pointer, and embedded zero bytes are kept since the count comes from the string's size.
SPropValue Binary(ULONG tag, const std::string& bytes) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.bin.cb = static_cast<ULONG>(bytes.size());
    value.Value.bin.lpb = reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data()));
    return value;
}
// The value points into text: it must outlive the value.
SPropValue Binary(ULONG tag, std::string&& bytes) = delete;
SPropValue Text(ULONG tag, const char* text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<char*>(text);
    return value;
}
SPropValue Text(ULONG tag, const std::string& text) {
    return Text(tag, text.c_str());
}
// A temporary string would be gone before the value is used, so such a call does not compile.
// Callers first put a computed string in a local, as GetProps does with address. Literals take the
// const char* overload and are not affected.
SPropValue Text(ULONG tag, std::string&& text) = delete;
SPropValue Long(ULONG tag, LONG number) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.l = number;
    return value;
}

// One session's logon to the address book. Containers and mail users hold a reference to it and
// read its UID, name and users, which are fixed at construction, so they need no lock and still
// answer after Logoff. The support object and the connections do change and are used under m_mutex
// by Advise, Unadvise, Raise and Logoff.
class CTestLogon : public CObjectBase<IABLogon> {
public:
    CTestLogon(LPMAPISUP lpSupport, const MAPIUID& uid, std::string name,
               std::vector<std::string> users, bool bNoResolve)
        : m_lpSupport(lpSupport),
          m_uid(uid),
          m_strName(std::move(name)),
          m_users(std::move(users)),
          m_bNoResolve(bNoResolve) {
        m_lpSupport->AddRef();
    }
    ~CTestLogon() override {
        // Logoff has already released the support object and set the pointer to null; this covers
        // a logon dropped without it.
        if (m_lpSupport) {
            m_lpSupport->Release();
        }
    }

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IABLogon});
    }
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT Logoff(ULONG) override;
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override;
    HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID lp1, ULONG cb2, LPENTRYID lp2, ULONG,
                            ULONG* lpulResult) override {
        // Identifiers are equal when their lengths and all their bytes are. The lengths are tested
        // first, so memcmp stays within both buffers. A null pointer on either side gives 0, even
        // when both identifiers are empty.
        if (!lpulResult) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulResult = cb1 == cb2 && lp1 && lp2 && std::memcmp(lp1, lp2, cb1) == 0;
        return S_OK;
    }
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
    HRESULT PrepareRecips(ULONG, LPSPropTagArray, LPADRLIST lpRecipList) override {
        // Only records how many entries arrived, 0 for a null list, and leaves the list as it is.
        Log("preparerecips entries=" + std::to_string(lpRecipList ? lpRecipList->cEntries : 0));
        return S_OK;
    }

    // Raises fnevObjectModified for the entry through the support object.
    HRESULT Raise(ULONG cbEntryID, LPENTRYID lpEntryID) {
        // Must be built exactly as in Advise: the support object matches a notification to its
        // subscribers by this key, so a difference between the two would leave the sinks uncalled.
        std::string key = NotificationKey(cbEntryID, lpEntryID);
        // NOTIFKEY ends in an array of variable length, so the storage is sized for the header and
        // the key together. The vector frees it on return.
        std::vector<BYTE> storage(CbNewNOTIFKEY(static_cast<ULONG>(key.size())));
        auto* notifKey = reinterpret_cast<LPNOTIFKEY>(storage.data());
        notifKey->cb = static_cast<ULONG>(key.size());
        std::memcpy(notifKey->ab, key.data(), key.size());
        NOTIFICATION notification{};
        notification.ulEventType = fnevObjectModified;
        notification.info.obj.cbEntryID = cbEntryID;
        notification.info.obj.lpEntryID = lpEntryID;
        notification.info.obj.ulObjType = MAPI_MAILUSER;
        ULONG flags = 0;
        // Held until Notify returns, so that a Logoff on another thread cannot release the support
        // object during the call.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_lpSupport) {
            return MAPI_E_END_OF_SESSION;
        }
        return m_lpSupport->Notify(notifKey, 1, &notification, &flags);
    }

    const MAPIUID& Uid() const { return m_uid; }
    const std::string& Name() const { return m_strName; }
    const std::vector<std::string>& Users() const { return m_users; }
    bool NoResolve() const { return m_bNoResolve; }
    LPMAPISUP Support() const { return m_lpSupport; }

private:
    // The byte count of the identifier, then its bytes: keys longer than
    // any fixed size, compared whole.
    static std::string NotificationKey(ULONG cb, LPENTRYID lpEntryID) {
        std::string key;
        // Writes the count low byte first whatever the machine's byte order: 28 becomes 1C 00 00
        // 00. With the 28 bytes of the identifier and the 16 of padding that makes 48.
        for (int i = 0; i < 4; ++i) {
            key += static_cast<char>((cb >> (8 * i)) & 0xFF);
        }
        key.append(reinterpret_cast<const char*>(lpEntryID), cb);
        key.append(16, '\x5A');  // padding, so keys are 48 bytes for 28-byte identifiers
        return key;
    }

    // Guards m_lpSupport and m_connections. Where g_logonsMutex is held as well, that one is taken
    // first.
    std::mutex m_mutex;
    // One reference, taken in the constructor. Null means logged off, and Advise and Raise then
    // answer MAPI_E_END_OF_SESSION.
    LPMAPISUP m_lpSupport;
    MAPIUID m_uid;
    std::string m_strName;
    std::vector<std::string> m_users;
    bool m_bNoResolve;
    // Connections made by Advise and not yet ended, oldest first; Logoff ends what is left.
    std::vector<ULONG_PTR> m_connections;
};

// Guards g_logons. TestProviderRaise keeps it while it calls into a logon, which takes that
// logon's m_mutex, so no code may take the two in the opposite order.
std::mutex g_logonsMutex;
std::vector<CTestLogon*> g_logons;  // not counted; a logon leaves at Logoff

// A view whose PR_ANR property restrictions become substring matches on
// PR_DISPLAY_NAME; everything else goes to the wrapped view.
class CAnrView : public CObjectBase<IMAPITable> {
public:
    // Takes over the caller's reference to lpView without adding one; the destructor releases it.
    CAnrView(LPMAPITABLE lpView, std::string name) : m_lpView(lpView), m_strName(std::move(name)) {}
    ~CAnrView() override { m_lpView->Release(); }
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPITable});
    }
    HRESULT GetLastError(HRESULT h, ULONG f, LPMAPIERROR* e) override {
        return m_lpView->GetLastError(h, f, e);
    }
    HRESULT Advise(ULONG m, LPMAPIADVISESINK s, ULONG_PTR* c) override {
        return m_lpView->Advise(m, s, c);
    }
    HRESULT Unadvise(ULONG_PTR c) override { return m_lpView->Unadvise(c); }
    HRESULT GetStatus(ULONG* s, ULONG* t) override { return m_lpView->GetStatus(s, t); }
    HRESULT SetColumns(LPSPropTagArray c, ULONG f) override { return m_lpView->SetColumns(c, f); }
    HRESULT QueryColumns(ULONG f, LPSPropTagArray* c) override {
        return m_lpView->QueryColumns(f, c);
    }
    HRESULT GetRowCount(ULONG f, ULONG* c) override { return m_lpView->GetRowCount(f, c); }
    HRESULT SeekRow(BOOKMARK b, LONG r, LONG* s) override { return m_lpView->SeekRow(b, r, s); }
    HRESULT SeekRowApprox(ULONG n, ULONG d) override { return m_lpView->SeekRowApprox(n, d); }
    HRESULT QueryPosition(ULONG* r, ULONG* n, ULONG* d) override {
        return m_lpView->QueryPosition(r, n, d);
    }
    HRESULT FindRow(LPSRestriction r, BOOKMARK b, ULONG f) override {
        // Passed on unchanged: the translation of PR_ANR is made in Restrict alone.
        return m_lpView->FindRow(r, b, f);
    }
    HRESULT Restrict(LPSRestriction lpRes, ULONG ulFlags) override {
        // Comes before the log and the rewriting. A property restriction without a value is
        // refused here, so lpProp can be dereferenced below, and refused calls leave no log line.
        if (HRESULT hr = Validate_IMAPITable_Restrict(lpRes, ulFlags); FAILED(hr)) {
            return hr;
        }
        Log("restrict " + m_strName);
        // Looks at the top node only, so PR_ANR inside an AND or OR goes to the wrapped view as it
        // is. Comparing identifiers ignores the type part of the tag. A null restriction, which
        // removes the current one, is passed on too.
        if (lpRes && lpRes->rt == RES_PROPERTY &&
            PROP_ID(lpRes->res.resProperty.ulPropTag) == PROP_ID(PR_ANR)) {
            SRestriction content{};
            content.rt = RES_CONTENT;
            content.res.resContent.ulFuzzyLevel = FL_SUBSTRING | FL_IGNORECASE;
            content.res.resContent.ulPropTag = PR_DISPLAY_NAME;
            // Copies the value so that the caller's restriction is not changed when the tag is
            // replaced. The tag has to change with the property, because a value must be of the
            // type the restriction names. With the default users, "smith" then matches "Alice
            // Smith" and "Bob Smith" but not "Carol Jones". The relational operator of the
            // original plays no part.
            SPropValue value = *lpRes->res.resProperty.lpProp;
            value.ulPropTag = PR_DISPLAY_NAME;
            content.res.resContent.lpProp = &value;
            return m_lpView->Restrict(&content, ulFlags);
        }
        return m_lpView->Restrict(lpRes, ulFlags);
    }
    HRESULT CreateBookmark(BOOKMARK* b) override { return m_lpView->CreateBookmark(b); }
    HRESULT FreeBookmark(BOOKMARK b) override { return m_lpView->FreeBookmark(b); }
    HRESULT SortTable(LPSSortOrderSet s, ULONG f) override { return m_lpView->SortTable(s, f); }
    HRESULT QuerySortOrder(LPSSortOrderSet* s) override { return m_lpView->QuerySortOrder(s); }
    HRESULT QueryRows(LONG c, ULONG f, LPSRowSet* r) override {
        return m_lpView->QueryRows(c, f, r);
    }
    HRESULT Abort() override { return m_lpView->Abort(); }
    HRESULT ExpandRow(ULONG, LPBYTE, ULONG, ULONG, LPSRowSet*, ULONG*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CollapseRow(ULONG, LPBYTE, ULONG, ULONG*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT WaitForCompletion(ULONG f, ULONG t, ULONG* s) override {
        return m_lpView->WaitForCompletion(f, t, s);
    }
    HRESULT GetCollapseState(ULONG, ULONG, LPBYTE, ULONG*, LPBYTE*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SetCollapseState(ULONG, ULONG, LPBYTE, BOOKMARK*) override { return MAPI_E_NO_SUPPORT; }

private:
    LPMAPITABLE m_lpView;   // one reference
    std::string m_strName;  // the container's, for the log
};

// The columns of a contents table. PR_INSTANCE_KEY is also the index column given to CreateTable,
// so a row must carry it and its value must be unique among the rows.
constexpr SizedSPropTagArray<6> kContentsColumns = {
    6,
    {PR_INSTANCE_KEY, PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_OBJECT_TYPE}};
constexpr SizedSPropTagArray<6> kHierarchyColumns = {
    6,
    {PR_INSTANCE_KEY, PR_ENTRYID, PR_DISPLAY_NAME, PR_DEPTH, PR_OBJECT_TYPE, PR_CONTAINER_FLAGS}};

// Derives the address from the name alone: spaces become dots and letters lower case, so "Alice
// Smith" gives "alice.smith" before the domain. Names that differ only in case share an address.
std::string AddressOf(const std::string& name) {
    std::string address;
    for (char c : name) {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // can be, hence the cast to unsigned char.
        address += c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return address + "@example.org";
}

// The top-level container (index 0xFFFFFFFF) or the one container (0).
class CTestContainer : public CObjectBase<IABContainer> {
public:
    // The reference keeps the logon, and the names and UID read from it, alive as long as the
    // container is.
    CTestContainer(CTestLogon* pLogon, bool bTop) : m_pLogon(pLogon), m_bTop(bTop) {
        m_pLogon->AddRef();
    }
    ~CTestContainer() override { m_pLogon->Release(); }
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj,
                               {IID_IUnknown, IID_IMAPIProp, IID_IMAPIContainer, IID_IABContainer});
    }
    // Leaves GetProps and OpenProperty to be written by the class itself.
    TEST_NO_PROP_WRITES
    HRESULT GetProps(LPSPropTagArray lpTags, ULONG, ULONG* lpcValues,
                     LPSPropValue* lppValues) override {
        if (!lpcValues || !lppValues) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Kept in a local because the value below points into its bytes until AnswerProps has
        // copied them.
        std::string id = PackEntryId(m_pLogon->Uid(), MAPI_ABCONT, m_bTop ? 0xFFFFFFFF : 0);
        std::vector<SPropValue> all = {Binary(PR_ENTRYID, id),
                                       Text(PR_DISPLAY_NAME, m_pLogon->Name()),
                                       Long(PR_OBJECT_TYPE, MAPI_ABCONT)};
        return AnswerProps(all, lpTags, lpcValues, lppValues);
    }
    // The details page (a name and the member list) and the member list.
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        // Also rejects a null interface identifier and a null out pointer, both of which are
        // dereferenced below.
        if (HRESULT hr =
                Validate_IMAPIProp_OpenProperty(ulPropTag, lpiid, ulOptions, ulFlags, lppUnk);
            FAILED(hr)) {
            return hr;
        }
        *lppUnk = nullptr;
        // An unknown property is reported before an unsuitable interface, so the interface matters
        // only for the two tables offered here.
        if (ulPropTag != PR_DETAILS_TABLE && ulPropTag != PR_CONTAINER_CONTENTS) {
            return MAPI_E_NO_SUPPORT;
        }
        if (!(*lpiid == IID_IMAPITable)) {
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        }
        LPMAPITABLE table = nullptr;
        // The member list is the same table that GetContentsTable gives, with its log line, and is
        // refused for the top-level container. The details page is built from the dialog resource
        // for both kinds of container.
        HRESULT hr =
            ulPropTag == PR_CONTAINER_CONTENTS
                ? GetContentsTable(0, &table)
                : BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                                    &Resources(), 1, ContainerPage(), 0, &table, nullptr);
        if (SUCCEEDED(hr)) {
            *lppUnk = table;
        }
        return hr;
    }
    HRESULT GetContentsTable(ULONG, LPMAPITABLE* lppTable) override {
        if (!lppTable) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppTable = nullptr;
        // The top-level container holds no users, only the container listed by GetHierarchyTable.
        // The refusal comes before the log, so a "contents" line stands for a table that was
        // really asked of the user container.
        if (m_bTop) {
            return MAPI_E_NO_SUPPORT;
        }
        Log("contents " + m_pLogon->Name());
        // The table is built anew on each call, one row per user in the order of the logon's list.
        ComPtr<IMAPITableData> data;
        if (HRESULT hr = CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                                     MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY,
                                     kContentsColumns.get(), data.put());
            FAILED(hr)) {
            return hr;
        }
        for (ULONG i = 0; i < m_pLogon->Users().size(); ++i) {
            const std::string& name = m_pLogon->Users()[i];
            std::string id = PackEntryId(m_pLogon->Uid(), MAPI_MAILUSER, i);
            // The raw bytes of the index serve as the instance key, so two users with equal names
            // still get rows of their own. The user index also goes into the entry identifier,
            // which is how OpenEntry finds the name again.
            std::string key(reinterpret_cast<const char*>(&i), sizeof i);
            std::string address = AddressOf(name);
            SPropValue values[6] = {
                Binary(PR_INSTANCE_KEY, key),    Binary(PR_ENTRYID, id),
                Text(PR_DISPLAY_NAME, name),     Text(PR_ADDRTYPE, "SMTP"),
                Text(PR_EMAIL_ADDRESS, address), Long(PR_OBJECT_TYPE, MAPI_MAILUSER)};
            SRow row{0, 6, values};
            if (HRESULT hr = data->HrModifyRow(&row); FAILED(hr)) {
                return hr;
            }
        }
        LPMAPITABLE view = nullptr;
        if (HRESULT hr = data->HrGetView(nullptr, nullptr, 0, &view); FAILED(hr)) {
            return hr;
        }
        // The wrapper takes over the reference that HrGetView returned, so view is not released
        // here. The AddRef that follows is the reference handed to the caller.
        auto* wrapped = new CAnrView(view, m_pLogon->Name());
        wrapped->AddRef();
        *lppTable = wrapped;
        return S_OK;
    }
    HRESULT GetHierarchyTable(ULONG, LPMAPITABLE* lppTable) override {
        if (!lppTable) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppTable = nullptr;
        // Only the top-level container has a hierarchy, and it is one row deep: the user container
        // at depth 0.
        if (!m_bTop) {
            return MAPI_E_NO_SUPPORT;
        }
        ComPtr<IMAPITableData> data;
        if (HRESULT hr = CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore,
                                     MAPIFreeBuffer, nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY,
                                     kHierarchyColumns.get(), data.put());
            FAILED(hr)) {
            return hr;
        }
        std::string id = PackEntryId(m_pLogon->Uid(), MAPI_ABCONT, 0);
        // Skips the 4 flag bytes that begin a MAPI entry identifier and takes the 16 bytes of the
        // provider UID after them. The UID is kept in the profile section, so the key stays the
        // same from one logon to the next and differs between sections with different UIDs.
        std::string instance = id.substr(4, 16);
        SPropValue values[6] = {
            Binary(PR_INSTANCE_KEY, instance),       Binary(PR_ENTRYID, id),
            Text(PR_DISPLAY_NAME, m_pLogon->Name()), Long(PR_DEPTH, 0),
            Long(PR_OBJECT_TYPE, MAPI_ABCONT),       Long(PR_CONTAINER_FLAGS, AB_RECIPIENTS)};
        SRow row{0, 6, values};
        if (HRESULT hr = data->HrModifyRow(&row); FAILED(hr)) {
            return hr;
        }
        // The view goes out without the CAnrView wrapper, so name resolution by restriction is
        // offered on contents tables only.
        return data->HrGetView(nullptr, nullptr, 0, lppTable);
    }
    HRESULT OpenEntry(ULONG cb, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        // Delegates to the logon, so any identifier the logon knows can be opened here, whether or
        // not it lies in this container. An empty identifier gives the top-level container.
        return m_pLogon->OpenEntry(cb, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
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
    // Resolves names that equal a user's name whole, ignoring case.
    HRESULT ResolveNames(LPSPropTagArray lpTags, ULONG ulFlags, LPADRLIST lpAdrList,
                         LPFlagList lpFlagList) override {
        // Makes sure that there are as many flags as entries and that entries have their value
        // arrays, which the loops below index without further checks.
        if (HRESULT hr = Validate_IABContainer_ResolveNames(lpTags, ulFlags, lpAdrList, lpFlagList);
            FAILED(hr)) {
            return hr;
        }
        Log("resolvenames " + m_pLogon->Name() + " entries=" + std::to_string(lpAdrList->cEntries));
        // Comes after the log, so a test can see that the container was asked even when it
        // declines.
        if (m_pLogon->NoResolve()) {
            return MAPI_E_NO_SUPPORT;
        }
        for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
            // Entries already settled by an earlier container are left alone, so the same list can
            // be passed from one container to the next.
            if (lpFlagList->ulFlag[i] != MAPI_UNRESOLVED) {
                continue;
            }
            ADRENTRY& entry = lpAdrList->aEntries[i];
            LPSPropValue name = PpropFindProp(entry.rgPropVals, entry.cValues, PR_DISPLAY_NAME);
            // Without a display name there is nothing to compare, and the entry stays unresolved.
            if (!name) {
                continue;
            }
            for (ULONG u = 0; u < m_pLogon->Users().size(); ++u) {
                const std::string& user = m_pLogon->Users()[u];
                // The whole name has to match: "alice smith" resolves to "Alice Smith", while
                // "smith" alone matches no default user. The first match wins, so two users of the
                // same name do not make an entry ambiguous.
                if (!mapi::EqualsIgnoreCase(user, name->Value.lpszA)) {
                    continue;
                }
                std::string id = PackEntryId(m_pLogon->Uid(), MAPI_MAILUSER, u);
                std::vector<SPropValue> values = {
                    Binary(PR_ENTRYID, id), Text(PR_DISPLAY_NAME, user), Text(PR_ADDRTYPE, "SMTP")};
                ULONG count = 0;
                LPSPropValue copy = nullptr;
                // The copy is made before the old values are freed, so a failure leaves this entry
                // intact. Entries earlier in the list may have been resolved by then and stay so.
                if (FAILED(DupValues(values, &count, &copy))) {
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                }
                // An address list owns each entry's values as a separate block, so this one can be
                // replaced alone. name points into the freed block and must not be used from here
                // on; the break below leaves the search at once.
                MAPIFreeBuffer(entry.rgPropVals);
                entry.rgPropVals = copy;
                entry.cValues = count;
                lpFlagList->ulFlag[i] = MAPI_RESOLVED;
                break;
            }
        }
        return S_OK;
    }

private:
    CTestLogon* m_pLogon;  // one reference
    bool m_bTop;
};

// A mail user is just a position in its logon's user list; names, addresses and identifiers are
// computed again for each GetProps.
class CTestMailUser : public CObjectBase<IMailUser> {
public:
    CTestMailUser(CTestLogon* pLogon, ULONG ulIndex) : m_pLogon(pLogon), m_ulIndex(ulIndex) {
        m_pLogon->AddRef();
    }
    ~CTestMailUser() override { m_pLogon->Release(); }
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp, IID_IMailUser});
    }
    TEST_NO_PROP_WRITES
    HRESULT GetProps(LPSPropTagArray lpTags, ULONG, ULONG* lpcValues,
                     LPSPropValue* lppValues) override {
        if (!lpcValues || !lppValues) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Needs no range check: OpenEntry creates mail users only for an index below the list's
        // size, and the list does not change after the logon is constructed.
        const std::string& name = m_pLogon->Users()[m_ulIndex];
        std::string id = PackEntryId(m_pLogon->Uid(), MAPI_MAILUSER, m_ulIndex);
        std::string address = AddressOf(name);
        std::vector<SPropValue> all = {Binary(PR_ENTRYID, id), Text(PR_DISPLAY_NAME, name),
                                       Text(PR_ADDRTYPE, "SMTP"), Text(PR_EMAIL_ADDRESS, address),
                                       Long(PR_OBJECT_TYPE, MAPI_MAILUSER)};
        return AnswerProps(all, lpTags, lpcValues, lppValues);
    }
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        if (HRESULT hr =
                Validate_IMAPIProp_OpenProperty(ulPropTag, lpiid, ulOptions, ulFlags, lppUnk);
            FAILED(hr)) {
            return hr;
        }
        *lppUnk = nullptr;
        // The details page is the one property object a mail user offers, and as a table only.
        if (ulPropTag != PR_DETAILS_TABLE) {
            return MAPI_E_NO_SUPPORT;
        }
        if (!(*lpiid == IID_IMAPITable)) {
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        }
        LPMAPITABLE table = nullptr;
        HRESULT hr = BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                                       nullptr, &Resources(), 1, DetailsPage(), 0, &table, nullptr);
        if (SUCCEEDED(hr)) {
            *lppUnk = table;
        }
        return hr;
    }

private:
    // One reference, released in the destructor.
    CTestLogon* m_pLogon;
    ULONG m_ulIndex;
};

HRESULT CTestLogon::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID, ULONG,
                              ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    if (!lpulObjType || !lppUnk) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppUnk = nullptr;
    // These defaults stand when the identifier is empty, so opening nothing in particular gives
    // the top-level container.
    ULONG type = MAPI_ABCONT, index = 0xFFFFFFFF;
    if (cbEntryID && !UnpackEntryId(cbEntryID, lpEntryID, m_uid, &type, &index)) {
        return MAPI_E_INVALID_ENTRYID;
    }
    // Containers exist under two indexes only, 0xFFFFFFFF for the top level and 0 for the user
    // container. With the three default users, mail user indexes 0 to 2 open and 3 is refused as
    // an invalid identifier.
    if (type == MAPI_ABCONT && (index == 0xFFFFFFFF || index == 0)) {
        auto* container = new CTestContainer(this, index == 0xFFFFFFFF);
        container->AddRef();
        *lppUnk = static_cast<IABContainer*>(container);
    } else if (type == MAPI_MAILUSER && index < m_users.size()) {
        auto* user = new CTestMailUser(this, index);
        // The reference handed to the caller. The object type is written further down, after both
        // branches, so a failed call leaves it untouched.
        user->AddRef();
        *lppUnk = user;
    } else {
        return MAPI_E_INVALID_ENTRYID;
    }
    *lpulObjType = type;
    return S_OK;
}

HRESULT CTestLogon::Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                           LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
    ULONG type = 0, index = 0;
    // The identifier must be one of this logon's, and an empty one is not accepted here, unlike in
    // OpenEntry.
    if (!UnpackEntryId(cbEntryID, lpEntryID, m_uid, &type, &index)) {
        return MAPI_E_INVALID_ENTRYID;
    }
    std::string key = NotificationKey(cbEntryID, lpEntryID);
    std::vector<BYTE> storage(CbNewNOTIFKEY(static_cast<ULONG>(key.size())));
    auto* notifKey = reinterpret_cast<LPNOTIFKEY>(storage.data());
    notifKey->cb = static_cast<ULONG>(key.size());
    std::memcpy(notifKey->ab, key.data(), key.size());
    // Covers both the subscription and its entry in m_connections. Otherwise a Logoff between the
    // two could miss the new connection and leave it subscribed.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lpSupport) {
        return MAPI_E_END_OF_SESSION;
    }
    HRESULT hr = m_lpSupport->Subscribe(notifKey, ulEventMask, 0, lpAdviseSink, lpulConnection);
    if (SUCCEEDED(hr)) {
        m_connections.push_back(*lpulConnection);
    }
    // Written whether or not the subscription succeeded; for a 28-byte identifier the key size
    // shown is 48.
    Log("advise index=" + std::to_string(index) + " key=" + std::to_string(key.size()));
    return hr;
}

HRESULT CTestLogon::Unadvise(ULONG_PTR ulConnection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = std::find(m_connections.begin(), m_connections.end(), ulConnection);
    // Only connections made through this logon can be ended, and only once. Logoff empties the
    // list, so a number from before it is unknown afterwards.
    if (found == m_connections.end()) {
        return MAPI_E_CALL_FAILED;
    }
    // Removed before Unsubscribe is called, so Logoff does not end the same connection a second
    // time even if that call fails.
    m_connections.erase(found);
    return m_lpSupport ? m_lpSupport->Unsubscribe(ulConnection) : S_OK;
}

HRESULT CTestLogon::Logoff(ULONG) {
    {
        // Leaving the registry comes first, so TestProviderRaise can no longer find a logon that
        // is closing. The inner block ends this lock before m_mutex is taken; Logoff never holds
        // both and cannot deadlock with a raise that holds the registry and waits for the logon.
        std::lock_guard<std::mutex> lock(g_logonsMutex);
        std::erase(g_logons, this);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second Logoff succeeds without doing anything or adding another log line.
    if (!m_lpSupport) {
        return S_OK;
    }
    // Ends the connections newest first. This has to come before the release below, since
    // Unsubscribe goes through the support object.
    for (auto connection = m_connections.rbegin(); connection != m_connections.rend();
         ++connection) {
        m_lpSupport->Unsubscribe(*connection);
    }
    m_connections.clear();
    m_lpSupport->Release();
    // Marks the logon as closed for the other methods and keeps the destructor from releasing the
    // support object again.
    m_lpSupport = nullptr;
    Log("logoff " + m_strName);
    return S_OK;
}

class CTestProvider : public CObjectBase<IABProvider> {
public:
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IABProvider});
    }
    HRESULT Shutdown(ULONG*) override {
        Log("shutdown");
        return S_OK;
    }
    HRESULT Logon(LPMAPISUP lpSupport, ULONG_PTR, LPTSTR lpszProfileName, ULONG ulFlags, ULONG*,
                  LPBYTE*, LPMAPIERROR* lppMAPIError, LPABLOGON* lppABLogon) override;
};

// Logon reads the answers by position, values[0] to values[3], so the order here and the indexes
// there must change together.
constexpr SizedSPropTagArray<4> kLogonTags = {
    4, {PR_DISPLAY_NAME, PR_TEST_FAIL_LOGON, PR_TEST_USERS, PR_TEST_NO_RESOLVE}};

HRESULT CTestProvider::Logon(LPMAPISUP lpSupport, ULONG_PTR, LPTSTR lpszProfileName, ULONG ulFlags,
                             ULONG*, LPBYTE*, LPMAPIERROR* lppMAPIError, LPABLOGON* lppABLogon) {
    if (!lpSupport || !lppABLogon) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The profile name is read below as narrow characters, so a caller that passes wide ones is
    // turned away first.
    if (ulFlags & MAPI_UNICODE) {
        return MAPI_E_BAD_CHARWIDTH;
    }
    if (lppMAPIError) {
        *lppMAPIError = nullptr;
    }
    *lppABLogon = nullptr;
    ComPtr<IProfSect> section;
    // Opened for modification because the UID may have to be written into the section further
    // down.
    if (HRESULT hr = lpSupport->OpenProfileSection(nullptr, MAPI_MODIFY | MAPI_DEFERRED_ERRORS,
                                                   section.put());
        FAILED(hr)) {
        return hr;
    }
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Properties missing from the section are not a failure: the call then returns a warning, and
    // the value in that place has type PT_ERROR. The type checks below turn each such value into
    // its default. A section holding just PR_TEST_USERS thus gives the name "Test Address Book",
    // the listed users, a logon that succeeds and name resolution switched on.
    if (HRESULT hr = section->GetProps(kLogonTags.get(), 0, &count, &values); FAILED(hr)) {
        return hr;
    }
    std::string name =
        PROP_TYPE(values[0].ulPropTag) == PT_STRING8 ? values[0].Value.lpszA : "Test Address Book";
    bool fail = PROP_TYPE(values[1].ulPropTag) == PT_LONG && values[1].Value.l != 0;
    std::vector<std::string> users = {"Alice Smith", "Bob Smith", "Carol Jones"};
    if (PROP_TYPE(values[2].ulPropTag) == PT_MV_STRING8) {
        // The section's list replaces the default users and is not added to them, so a list
        // without names makes an empty address book.
        users.clear();
        for (ULONG i = 0; i < values[2].Value.MVszA.cValues; ++i) {
            users.emplace_back(values[2].Value.MVszA.lppszA[i]);
        }
    }
    bool noResolve = PROP_TYPE(values[3].ulPropTag) == PT_LONG && values[3].Value.l != 0;
    // Everything needed has been copied into strings and flags by now; the values pointed into
    // this block.
    MAPIFreeBuffer(values);

    // The UID is made once per section: a second logon finds the first's.
    MAPIUID fresh{};
    if (HRESULT hr = lpSupport->NewUID(&fresh); FAILED(hr)) {
        return hr;
    }
    std::string freshBytes(reinterpret_cast<char*>(fresh.ab), 16);
    // freshBytes is a named local because uidValue points into it until the property has been set.
    SPropValue uidValue = Binary(PROP_TAG(PT_BINARY, 0x3615), freshBytes);
    LPSPropValue standing = nullptr;
    if (HRESULT hr = HrSetOnePropIfAbsent(section.get(), &uidValue, &standing); FAILED(hr)) {
        return hr;
    }
    MAPIUID uid{};
    // Takes the UID that the section holds, which need not be the fresh one. Identifiers handed
    // out under an earlier logon of the same section carry that UID and so can still be opened.
    std::memcpy(uid.ab, standing->Value.bin.lpb, 16);
    MAPIFreeBuffer(standing);

    // Tells the session which UID marks this provider's identifiers, so that it can route entries
    // here.
    if (HRESULT hr = lpSupport->SetProviderUID(&uid, 0); FAILED(hr)) {
        return hr;
    }
    std::string uidHex;
    for (BYTE b : uid.ab) {
        // Keeps the last two of the ten characters, so a byte 0x0A adds "0A" and the whole UID
        // becomes 32 digits.
        uidHex += Hex(b).substr(8);
    }
    Log("logon profile=" + std::string(lpszProfileName ? lpszProfileName : "") + " name=" + name +
        " uid=" + uidHex);
    // The requested failure comes late on purpose of the order above: the UID is already stored
    // and the logon line already written, but there is no status row and no logon object yet.
    if (fail) {
        return MAPI_E_UNCONFIGURED;
    }

    SPropValue status[9] = {Text(PR_PROVIDER_DISPLAY, "Test Address Book"),
                            Long(PR_STATUS_CODE, STATUS_AVAILABLE),
                            Text(PR_STATUS_STRING, "Available"),
                            Text(PR_DISPLAY_NAME, name),
                            Long(PR_RESOURCE_FLAGS, 0x20),
                            Long(PR_RESOURCE_METHODS, 0),
                            Long(PR_RESOURCE_TYPE, MAPI_AB_PROVIDER),
                            Long(PR_OBJECT_TYPE, MAPI_STATUS),
                            Text(PR_PROVIDER_DLL_NAME, "libmttestprovider.so")};
    // The count must equal the size of status. The values borrow name and literals, so name has to
    // stay valid up to this call.
    if (HRESULT hr = lpSupport->ModifyStatusRow(9, status, 0); FAILED(hr)) {
        return hr;
    }

    // name is passed as a copy, while users is moved because nothing here reads it again.
    auto* logon = new CTestLogon(lpSupport, uid, name, std::move(users), noResolve);
    logon->AddRef();
    {
        // Registered after the last step that can fail, so the registry holds only logons that a
        // caller receives. The list takes no reference of its own.
        std::lock_guard<std::mutex> lock(g_logonsMutex);
        g_logons.push_back(logon);
    }
    *lppABLogon = logon;
    return S_OK;
}

}  // namespace
}  // namespace testprovider

MAPI_EXPORT HRESULT ABProviderInit(HINSTANCE hInstance, LPMALLOC lpMalloc,
                                   LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                                   LPFREEBUFFER lpFreeBuffer, ULONG, ULONG ulMAPIVer,
                                   ULONG* lpulProviderVer, LPABPROVIDER* lppABProvider) {
    using namespace testprovider;
    if (!lppABProvider || !lpulProviderVer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppABProvider = nullptr;
    if (lpMalloc) {
        lpMalloc->Release();
    }
    *lpulProviderVer = CURRENT_SPI_VERSION;
    // Logged before the version check, so a refused initialisation shows up as well. It records
    // whether the caller passed this module's own resources and all three memory routines.
    Log("init version=" + Hex(ulMAPIVer) +
        " resources=" + std::string(hInstance == &Resources() ? "own" : "other") + " routines=" +
        std::string(lpAllocateBuffer && lpAllocateMore && lpFreeBuffer ? "yes" : "no"));
    // Callers older than this interface are refused, equal or newer ones accepted. The provider's
    // version has already been written, so the caller learns it in either case.
    if (ulMAPIVer < CURRENT_SPI_VERSION) {
        return MAPI_E_VERSION;
    }
    auto* provider = new CTestProvider;
    provider->AddRef();
    *lppABProvider = provider;
    return S_OK;
}

// For tests: raises fnevObjectModified on an entry through the logon that
// owns it. MAPI_E_NOT_FOUND when no logon of this module owns it.
MAPI_EXPORT HRESULT TestProviderRaise(ULONG cbEntryID, LPENTRYID lpEntryID) {
    using namespace testprovider;
    // Held through Raise, so a logon found in the list cannot finish Logoff while it is in use;
    // its pointer in the registry is not counted.
    std::lock_guard<std::mutex> lock(g_logonsMutex);
    for (CTestLogon* logon : g_logons) {
        ULONG type = 0, index = 0;
        // Unpacking against each logon's UID finds the owner. The first match answers, also when
        // several logons of one section share a UID, and its result is returned as it is, even an
        // error.
        if (UnpackEntryId(cbEntryID, lpEntryID, logon->Uid(), &type, &index)) {
            return logon->Raise(cbEntryID, lpEntryID);
        }
    }
    return MAPI_E_NOT_FOUND;
}
