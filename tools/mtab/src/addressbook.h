// A logon to one MAPI profile and its address book, with the reads the
// commands share: the hierarchy, a container's contents in windows of
// QueryRows, one object's properties.
//
// The object owns its session and address book and logs off when it goes.
// One thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "failure.h"
#include "mapi/comptr.h"
#include "mapi/interfaces.h"
#include "mapi/memory.h"
#include "mapi/session.h"

namespace mtab {

using Bytes = std::string;  // an entry identifier, as bytes

// A RES_PROPERTY restriction comparing a string property with a text; the
// text must outlive the object. Not copyable: the restriction points into it.
struct TextRestriction {
    TextRestriction(ULONG ulRelop, ULONG ulTag, const std::string& text);
    TextRestriction(const TextRestriction&) = delete;
    TextRestriction& operator=(const TextRestriction&) = delete;
    LPSRestriction get() { return &restriction; }

    SPropValue value{};
    SRestriction restriction{};
};

// One row of the root hierarchy.
struct ContainerRow {
    Bytes entryId;
    std::string strName;
    std::string strPath;  // names from the top, joined with '/'
    LONG lDepth = 0;
    ULONG ulDisplayType = 0;
    ULONG ulObjectType = 0;
};

// The text of a PT_STRING8 value, "" for anything else.
std::string TextOf(const SPropValue* value);
// The text of the row's PT_STRING8 column ulTag, "" when it has none.
std::string TextIn(const SRow& row, ULONG ulTag);
// Lower-case hexadecimal of bytes, and back (false for anything else).
std::string Hex(const Bytes& bytes);
bool FromHex(const std::string& text, Bytes* bytes);

// A one-entry address list holding strName as its PR_DISPLAY_NAME, as
// ResolveName takes it; strName must outlive the list.
Result NameList(const std::string& strName, mapi::MAPIBlock<ADRLIST>* pList);

class AddressBook {
public:
    ~AddressBook();

    // Logs on to strProfile (empty: the store's only profile) and opens
    // the address book. The failure names the profile and what the
    // subsystem said.
    Result Open(const std::string& strProfile);

    // The rows of the root container's hierarchy table, in table order,
    // each with its path.
    Result Hierarchy(std::vector<ContainerRow>* pRows);

    // Opens an entry; *pObjectType receives its MAPI object type.
    Result OpenEntry(const Bytes& entryId, ULONG* pObjectType, mapi::ComPtr<IUnknown>* pObject);
    Result OpenContainer(const Bytes& entryId, mapi::ComPtr<IABContainer>* pContainer);

    // Calls onRow for each row of the container's contents table, with the
    // columns given, reading windows of QueryRows; stops early when onRow
    // returns false. *pCount (when given) receives the table's row count
    // before the first window.
    Result ForEachContentRow(IABContainer* container, const std::vector<ULONG>& columns,
                             const std::function<bool(const SRow&)>& onRow,
                             ULONG* pCount = nullptr);

    IAddrBook* Book() const { return m_book.get(); }
    mapi::CMAPISession* Session() const { return m_session.get(); }
    // What the subsystem said about providers left out at logon, joined.
    std::string ProviderErrors() const;

private:
    mapi::ComPtr<mapi::CMAPISession> m_session;
    mapi::ComPtr<IAddrBook> m_book;
};

// The profile to use: strProfile, or the store's only one.
Result ChooseProfile(const std::string& strProfile, std::string* pChosen);

}  // namespace mtab
