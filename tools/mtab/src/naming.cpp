/*
 * Turns what a user typed into one entry of the address book. FindContainer accepts containers and
 * distribution lists; FindEntry tries it first and goes on to other entries only when it found
 * nothing. Both read hexadecimal text as an entry identifier before they think of names. Name
 * matches are collected in a vector and go through One, which makes none or several of them a
 * failure.
 */
#include "naming.h"

#include "mapi/mapicode.h"
#include "mapi/memory.h"
#include "mapi/util.h"

namespace mtab {
namespace {

// Entries taken from the hierarchy carry true and their depth; those built from a bare identifier
// carry false and -1.
NamedEntry FromRow(const ContainerRow& row) {
    return NamedEntry{row.entryId, row.strName, row.strPath, true, row.lDepth};
}

// The rows of the container's contents whose display name is strName.
Result FindInContents(AddressBook& book, const NamedEntry& container, const std::string& strName,
                      std::vector<NamedEntry>* pMatches) {
    mapi::ComPtr<IABContainer> object;
    if (Result failure = book.OpenContainer(container.entryId, &object)) {
        return failure;
    }
    // The callback returns true on every row, so the scan goes on past the first match and
    // duplicates are found too. One needs them to tell an ambiguous name from a unique one.
    return book.ForEachContentRow(
        object.get(), {PR_ENTRYID, PR_DISPLAY_NAME}, [&](const SRow& row) {
            const SPropValue* id = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
            std::string name = TextIn(row, PR_DISPLAY_NAME);
            if (id != nullptr && name == strName) {
                NamedEntry entry;
                entry.entryId.assign(reinterpret_cast<const char*>(id->Value.bin.lpb),
                                     id->Value.bin.cb);
                entry.strName = name;
                entry.strPath = container.strPath + "/" + name;
                pMatches->push_back(std::move(entry));
            }
            return true;
        });
}

// Writes *pEntry only when there is exactly one match; otherwise the caller's entry stays as it
// was.
Result One(const std::vector<NamedEntry>& matches, const std::string& strText, NamedEntry* pEntry) {
    if (matches.empty()) {
        return Failure{kExitNotFound, "'" + strText + "' not found"};
    }
    if (matches.size() > 1) {
        return Failure{kExitAmbiguous,
                       "'" + strText + "' names " + std::to_string(matches.size()) + " entries"};
    }
    *pEntry = matches.front();
    return std::nullopt;
}

}  // namespace

// Tries in order: identifier, full path, plain name, distribution list at the end of a path. Text
// that FromHex accepts is settled in the first branch and is never looked up as a name.
Result FindContainer(AddressBook& book, const std::vector<ContainerRow>& hierarchy,
                     const std::string& strText, NamedEntry* pEntry) {
    Bytes bytes;
    if (FromHex(strText, &bytes)) {
        for (const ContainerRow& row : hierarchy) {
            if (row.entryId == bytes) {
                *pEntry = FromRow(row);
                return std::nullopt;
            }
        }
        // An identifier outside the hierarchy may still be a distribution list, so it is opened to
        // learn its type. A mail user ends as not found.
        ULONG type = 0;
        mapi::ComPtr<IUnknown> object;
        if (Result failure = book.OpenEntry(bytes, &type, &object)) {
            return failure;
        }
        if (type != MAPI_ABCONT && type != MAPI_DISTLIST) {
            return Failure{kExitNotFound, strText + " is no container"};
        }
        *pEntry = NamedEntry{bytes, {}, strText, false, -1};
        return std::nullopt;
    }
    std::vector<NamedEntry> matches;
    for (const ContainerRow& row : hierarchy) {
        if (row.strPath == strText) {
            matches.push_back(FromRow(row));
        }
    }
    // A plain name counts only if no full path matched, and two containers of the same name at
    // different places make it ambiguous. Text with a slash is never compared with plain names.
    if (matches.empty() && strText.find('/') == std::string::npos) {
        for (const ContainerRow& row : hierarchy) {
            if (row.strName == strText) {
                matches.push_back(FromRow(row));
            }
        }
    }
    if (matches.empty()) {
        // A distribution list as the last step of a path.
        std::size_t slash = strText.rfind('/');
        if (slash != std::string::npos) {
            NamedEntry parent;
            // Recurses on the part before the last slash: "A/B/C" looks for "A/B" and then for "C"
            // in it, one slash fewer each time, so it ends. If the parent is not found, matches
            // stays empty and One reports the whole text.
            if (!FindContainer(book, hierarchy, strText.substr(0, slash), &parent)) {
                std::vector<NamedEntry> lists;
                if (Result failure =
                        FindInContents(book, parent, strText.substr(slash + 1), &lists)) {
                    return failure;
                }
                for (NamedEntry& list : lists) {
                    ULONG type = 0;
                    mapi::ComPtr<IUnknown> object;
                    // The rows gave only identifier and name, so each candidate is opened for its
                    // type. One that cannot be opened is passed over and does not end the search.
                    if (!book.OpenEntry(list.entryId, &type, &object) && type == MAPI_DISTLIST) {
                        matches.push_back(std::move(list));
                    }
                }
            }
        }
    }
    return One(matches, strText, pEntry);
}

Result FindEntry(AddressBook& book, const std::vector<ContainerRow>& hierarchy,
                 const std::string& strText, NamedEntry* pEntry) {
    Bytes bytes;
    if (FromHex(strText, &bytes)) {
        ULONG type = 0;
        mapi::ComPtr<IUnknown> object;
        // Opened before the hierarchy is looked at, so an identifier that cannot be opened fails
        // here. The loop after it only supplies the name and path of a known container.
        if (Result failure = book.OpenEntry(bytes, &type, &object)) {
            return failure;
        }
        *pEntry = NamedEntry{bytes, {}, strText, false, -1};
        for (const ContainerRow& row : hierarchy) {
            if (row.entryId == bytes) {
                *pEntry = FromRow(row);
            }
        }
        return std::nullopt;
    }
    Result asContainer = FindContainer(book, hierarchy, strText, pEntry);
    // Only "not found" leads on. An ambiguous container name or a failed call is returned, so it
    // is not hidden by a later match of another kind.
    if (!asContainer || asContainer->nExit != kExitNotFound) {
        return asContainer;
    }
    std::size_t slash = strText.rfind('/');
    if (slash != std::string::npos) {
        NamedEntry container;
        // Looks the parent up again, this time passing its failure on, so an ambiguous parent is
        // reported as such.
        if (Result failure = FindContainer(book, hierarchy, strText.substr(0, slash), &container)) {
            return failure;
        }
        std::vector<NamedEntry> matches;
        if (Result failure = FindInContents(book, container, strText.substr(slash + 1), &matches)) {
            return failure;
        }
        return One(matches, strText, pEntry);
    }
    // A name the address book resolves.
    mapi::MAPIBlock<ADRLIST> list;
    if (Result failure = NameList(strText, &list)) {
        return failure;
    }
    // Without MAPI_DIALOG in the flags no dialog asks the user to choose: an ambiguous name comes
    // back as MAPI_E_AMBIGUOUS_RECIP, and MapiFailure gives it exit status 4.
    HRESULT hr = book.Book()->ResolveName(0, 0, nullptr, list.get());
    Result result;
    if (FAILED(hr)) {
        result = hr == MAPI_E_NOT_FOUND ? Failure{kExitNotFound, "'" + strText + "' not found"}
                                        : MapiFailure("cannot resolve '" + strText + "'", hr);
    } else {
        const ADRENTRY& entry = list->aEntries[0];
        const SPropValue* id = PpropFindProp(entry.rgPropVals, entry.cValues, PR_ENTRYID);
        // ResolveName adds an entry identifier to what it resolved, so a success without one
        // counts as not found.
        if (id == nullptr) {
            result = Failure{kExitNotFound, "'" + strText + "' not found"};
        } else {
            pEntry->entryId.assign(reinterpret_cast<const char*>(id->Value.bin.lpb),
                                   id->Value.bin.cb);
            pEntry->strName =
                TextOf(PpropFindProp(entry.rgPropVals, entry.cValues, PR_DISPLAY_NAME));
            pEntry->strPath = pEntry->strName;
        }
    }
    return result;
}

}  // namespace mtab
