/*
 * Logs on to a MAPI profile and reads its address book, handing back either data or a failure with
 * its text. Open has to succeed first, because the later calls use the book pointer without
 * checking it. The hierarchy and single containers are both reached through OpenEntry, where an
 * empty identifier means the root. Table rows arrive in blocks held by the reading method, so
 * names and identifiers are copied out of them. The free helpers convert text and identifiers, or
 * build MAPI structures that borrow their caller's strings.
 */
#include "addressbook.h"

#include "mapi/mapicode.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/util.h"

namespace mtab {

// The restriction points at the value member and the value at the caller's characters, so nothing
// is copied. The tag is set twice because a property restriction names the property to test as
// well as the value to compare it with.
TextRestriction::TextRestriction(ULONG ulRelop, ULONG ulTag, const std::string& text) {
    value.ulPropTag = ulTag;
    value.Value.lpszA = const_cast<char*>(text.c_str());
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty.relop = ulRelop;
    restriction.res.resProperty.ulPropTag = ulTag;
    restriction.res.resProperty.lpProp = &value;
}

std::string TextOf(const SPropValue* value) {
    // The type test comes before the union is read: for a property of another type, lpszA would be
    // other data taken for a pointer. A null value counts as no text, which lets TextIn pass on
    // the result of a search that found nothing.
    if (value == nullptr || PROP_TYPE(value->ulPropTag) != PT_STRING8 ||
        value->Value.lpszA == nullptr) {
        return {};
    }
    return value->Value.lpszA;
}

std::string TextIn(const SRow& row, ULONG ulTag) {
    return TextOf(PpropFindProp(row.lpProps, row.cValues, ulTag));
}

std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The loop variable is unsigned so that the shift gives an index from 0 to 15 for bytes above
    // 127 too: 0x9f becomes '9' and 'f'.
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

bool FromHex(const std::string& text, Bytes* bytes) {
    // Empty text is refused here, so it can't turn into the empty identifier that OpenEntry takes
    // for the root.
    if (text.empty() || text.size() % 2 != 0) {
        return false;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    // The bytes are collected aside, so the caller's value stays as it was when a later digit
    // turns out bad.
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // Two digits make one byte: "9F" gives 9 * 16 + 15 = 159, which is 0x9f.
        out += static_cast<char>(high * 16 + low);
    }
    *bytes = std::move(out);
    return true;
}

Result NameList(const std::string& strName, mapi::MAPIBlock<ADRLIST>* pList) {
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(1), &block))) {
        return MapiFailure("out of memory", MAPI_E_NOT_ENOUGH_MEMORY);
    }
    mapi::MAPIBlock<ADRLIST> list(static_cast<LPADRLIST>(block));
    // The count stays 0 until the entry has its values, so a return on the failed allocation below
    // leaves a list that claims no entries.
    list->cEntries = 0;
    // A block of its own: ResolveName replaces the entry's values.
    LPSPropValue name = nullptr;
    if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<void**>(&name)))) {
        return MapiFailure("out of memory", MAPI_E_NOT_ENOUGH_MEMORY);
    }
    name->ulPropTag = PR_DISPLAY_NAME;
    // The text is borrowed, not copied into the block; this is why strName has to outlive the
    // list.
    name->Value.lpszA = const_cast<char*>(strName.c_str());
    list->cEntries = 1;
    list->aEntries[0].cValues = 1;
    list->aEntries[0].rgPropVals = name;
    *pList = std::move(list);
    return std::nullopt;
}

Result ChooseProfile(const std::string& strProfile, std::string* pChosen) {
    // A name given by the caller is taken as it is, without a look at the store; a wrong one shows
    // up at logon.
    if (!strProfile.empty()) {
        *pChosen = strProfile;
        return std::nullopt;
    }
    std::vector<std::string> profiles = mapi::ProfileAdmin().ListProfiles();
    if (profiles.empty()) {
        return Failure{kExitNotFound, "no profile (create one with: mtab profile create NAME)"};
    }
    if (profiles.size() > 1) {
        return Failure{kExitUsage, "several profiles: choose one with --profile"};
    }
    *pChosen = profiles.front();
    return std::nullopt;
}

AddressBook::~AddressBook() {
    // The book was opened from the session, so it is released while the session is still logged
    // on.
    m_book.reset();
    if (m_session) {
        (void)m_session->Logoff(0, 0, 0);  // nothing to do about a failing logoff at exit
    }
}

std::string AddressBook::ProviderErrors() const {
    std::string joined;
    if (!m_session) {
        return joined;
    }
    for (const std::string& line : m_session->ProviderErrors()) {
        joined += (joined.empty() ? "" : "; ") + line;
    }
    return joined;
}

Result AddressBook::Open(const std::string& strProfile) {
    std::string profile;
    if (Result failure = ChooseProfile(strProfile, &profile)) {
        return failure;
    }
    HRESULT hr =
        MTLogonProfile(mapi::ProfileStore::DefaultDirectory(), 0, profile, 0, m_session.put());
    if (FAILED(hr)) {
        return MapiFailure("cannot log on to profile '" + profile + "'", hr,
                           mapi::ProfileAdmin::LastError());
    }
    // MAPI_W_ERRORS_RETURNED is a success code and passes the FAILED test above. The logon is good
    // as long as at least one address book provider came up, so the providers are counted here.
    if (hr == MAPI_W_ERRORS_RETURNED && m_session->ProviderErrors().size() > 0) {
        std::vector<LPABLOGON> logons;
        if (SUCCEEDED(m_session->GetABLogons(&logons))) {
            for (LPABLOGON logon : logons) {
                // Only the number of logons matters, so the references are given back at once. The
                // pointers left in the vector must not be used after this loop.
                logon->Release();
            }
        }
        if (logons.empty()) {
            return MapiFailure("no address book of profile '" + profile + "' logged on",
                               MAPI_E_LOGON_FAILED, ProviderErrors());
        }
    }
    hr = m_session->OpenAddressBook(0, nullptr, 0, m_book.put());
    if (FAILED(hr)) {
        return MapiFailure("cannot open the address book", hr);
    }
    return std::nullopt;
}

Result AddressBook::Hierarchy(std::vector<ContainerRow>* pRows) {
    mapi::ComPtr<IUnknown> rootObject;
    ULONG type = 0;
    if (Result failure = OpenEntry({}, &type, &rootObject)) {
        return failure;
    }
    mapi::ComPtr<IABContainer> root;
    HRESULT hr = rootObject->QueryInterface(IID_IABContainer, root.put_as<void>());
    if (FAILED(hr)) {
        return MapiFailure("the root is no container", hr);
    }
    mapi::ComPtr<IMAPITable> table;
    hr = root->GetHierarchyTable(0, table.put());
    if (FAILED(hr)) {
        return MapiFailure("cannot read the hierarchy", hr);
    }
    static const SizedSPropTagArray<5> kColumns = {
        5, {PR_ENTRYID, PR_DISPLAY_NAME, PR_DEPTH, PR_DISPLAY_TYPE, PR_OBJECT_TYPE}};
    SRowSet* raw = nullptr;
    hr = HrQueryAllRows(table.get(), kColumns.get(), nullptr, nullptr, 0, &raw);
    // The block takes over the rows before the result is checked, so that both the failing and the
    // normal return release them.
    mapi::MAPIBlock<SRowSet> rows(raw);
    if (FAILED(hr)) {
        return MapiFailure("cannot read the hierarchy", hr);
    }
    // Holds the names from the top down to the current row. It relies on table order, with a
    // parent ahead of its children.
    std::vector<std::string> stack;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        const SRow& row = rows->aRow[r];
        ContainerRow out;
        const SPropValue* id = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
        if (id == nullptr) {
            continue;
        }
        out.entryId.assign(reinterpret_cast<const char*>(id->Value.bin.lpb), id->Value.bin.cb);
        out.strName = TextIn(row, PR_DISPLAY_NAME);
        if (const SPropValue* v = PpropFindProp(row.lpProps, row.cValues, PR_DEPTH)) {
            out.lDepth = v->Value.l;
        }
        if (const SPropValue* v = PpropFindProp(row.lpProps, row.cValues, PR_DISPLAY_TYPE)) {
            out.ulDisplayType = v->Value.ul;
        }
        if (const SPropValue* v = PpropFindProp(row.lpProps, row.cValues, PR_OBJECT_TYPE)) {
            out.ulObjectType = v->Value.ul;
        }
        // A missing depth stays 0 and a negative one is treated as 0, so such a row starts a new
        // path at the top.
        std::size_t depth = out.lDepth < 0 ? 0 : static_cast<std::size_t>(out.lDepth);
        // Cutting the stack to the row's depth drops the previous row's branch. Depths 0, 1, 1, 0
        // with names A, B, C, D give A, A/B, A/C and D. A depth greater than the stack is cut to
        // its size, so resize never adds blank names.
        stack.resize(std::min(depth, stack.size()));
        stack.push_back(out.strName);
        for (const std::string& step : stack) {
            out.strPath += (out.strPath.empty() ? "" : "/") + step;
        }
        pRows->push_back(std::move(out));
    }
    return std::nullopt;
}

Result AddressBook::OpenEntry(const Bytes& entryId, ULONG* pObjectType,
                              mapi::ComPtr<IUnknown>* pObject) {
    // MAPI takes a zero length with a null pointer as the root container. The const_cast is there
    // because LPENTRYID is not a pointer to const.
    HRESULT hr = m_book->OpenEntry(
        static_cast<ULONG>(entryId.size()),
        entryId.empty() ? nullptr : reinterpret_cast<LPENTRYID>(const_cast<char*>(entryId.data())),
        nullptr, 0, pObjectType, pObject->put());
    if (FAILED(hr)) {
        return MapiFailure(entryId.empty() ? "cannot open the root" : "cannot open " + Hex(entryId),
                           hr);
    }
    return std::nullopt;
}

Result AddressBook::OpenContainer(const Bytes& entryId, mapi::ComPtr<IABContainer>* pContainer) {
    mapi::ComPtr<IUnknown> object;
    ULONG type = 0;
    if (Result failure = OpenEntry(entryId, &type, &object)) {
        return failure;
    }
    // The object is asked for the interface instead of trusting the reported type. The container
    // gets its own reference, so it outlives the local object.
    HRESULT hr = object->QueryInterface(IID_IABContainer, pContainer->put_as<void>());
    if (FAILED(hr)) {
        return MapiFailure(Hex(entryId) + " is no container", hr);
    }
    return std::nullopt;
}

Result AddressBook::ForEachContentRow(IABContainer* container, const std::vector<ULONG>& columns,
                                      const std::function<bool(const SRow&)>& onRow,
                                      ULONG* pCount) {
    mapi::ComPtr<IMAPITable> table;
    HRESULT hr = container->GetContentsTable(0, table.put());
    if (FAILED(hr)) {
        return MapiFailure("cannot read the contents", hr);
    }
    // Builds an SPropTagArray by hand, a count followed by the tags, because the number of columns
    // is known only at run time. Two columns a and b give {2, a, b}.
    std::vector<ULONG> tags(columns.size() + 1);
    tags[0] = static_cast<ULONG>(columns.size());
    std::copy(columns.begin(), columns.end(), tags.begin() + 1);
    hr = table->SetColumns(reinterpret_cast<LPSPropTagArray>(tags.data()), 0);
    if (FAILED(hr)) {
        return MapiFailure("cannot choose the columns", hr);
    }
    if (pCount != nullptr) {
        *pCount = 0;
        // The count is extra information for the caller: if the table can't give one, it reads 0
        // and the rows are still delivered.
        if (FAILED(table->GetRowCount(0, pCount))) {
            *pCount = 0;
        }
    }
    constexpr LONG kWindow = 256;
    for (;;) {
        SRowSet* raw = nullptr;
        hr = table->QueryRows(kWindow, 0, &raw);
        // Each window belongs to one pass of the loop, so onRow must copy whatever it wants to
        // keep from a row.
        mapi::MAPIBlock<SRowSet> rows(raw);
        if (FAILED(hr)) {
            return MapiFailure("cannot read the contents", hr);
        }
        // A window may hold fewer rows than asked for before the table ends, so only an empty one
        // finishes the loop.
        if (rows->cRows == 0) {
            return std::nullopt;
        }
        for (ULONG r = 0; r < rows->cRows; ++r) {
            // Stopping early is a success to the caller, which has to remember for itself why it
            // stopped.
            if (!onRow(rows->aRow[r])) {
                return std::nullopt;
            }
        }
    }
}

}  // namespace mtab
