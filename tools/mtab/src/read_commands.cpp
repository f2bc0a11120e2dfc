// hierarchy, list, resolve, details, sql, export.
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "addressbook.h"
#include "commands.h"
#include "exporter.h"
#include "files/replace.h"
#include "mapi/mapicode.h"
#include "mapi/mapiflags.h"
#include "mapi/mapitags.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/textrenderer.h"
#include "mapi/util.h"
#include "mtadbk32/tags.h"
#include "naming.h"
#include "output.h"

namespace mtab {
namespace {

// The list test comes first and either value is enough, so a row with object type MAPI_ABCONT and
// display type DT_DISTLIST is a "list", not a "container". Whatever matches neither test is a
// "user", including a row that lacks both properties, for which LongOf gives 0 twice.
std::string KindOf(ULONG ulDisplayType, ULONG ulObjectType) {
    if (ulObjectType == MAPI_DISTLIST || ulDisplayType == DT_DISTLIST) {
        return "list";
    }
    if (ulObjectType == MAPI_ABCONT) {
        return "container";
    }
    return "user";
}

// A missing property and one of another type both give 0, so a caller cannot tell them from a
// stored 0.
ULONG LongOf(const SRow& row, ULONG ulTag) {
    const SPropValue* value = PpropFindProp(row.lpProps, row.cValues, ulTag);
    return value != nullptr && PROP_TYPE(value->ulPropTag) == PT_LONG ? value->Value.ul : 0;
}
// The length comes from cb, so zero bytes inside an identifier are kept. An absent or non-binary
// property gives empty bytes, which EntryName treats as no entry.
Bytes BytesIn(const SRow& row, ULONG ulTag) {
    const SPropValue* value = PpropFindProp(row.lpProps, row.cValues, ulTag);
    if (value == nullptr || PROP_TYPE(value->ulPropTag) != PT_BINARY) {
        return {};
    }
    return Bytes(reinterpret_cast<const char*>(value->Value.bin.lpb), value->Value.bin.cb);
}

// Logs on and reads the hierarchy: what every reading command starts with.
Result OpenWithHierarchy(const GlobalOptions& global, AddressBook* pBook,
                         std::vector<ContainerRow>* pHierarchy) {
    // A Result that holds a value is a failure, so the condition is true when the logon did not
    // work.
    if (Result failure = pBook->Open(global.strProfile)) {
        return failure;
    }
    return pBook->Hierarchy(pHierarchy);
}

// Chooses between the two lookups of naming.h in OpenNamed: Container admits only containers and
// lists to open, Entry also single entries.
enum class Naming { Container, Entry };

// Logs on, reads the hierarchy and finds what strText names.
Result OpenNamed(const GlobalOptions& global, AddressBook* pBook, Naming naming,
                 const std::string& strText, NamedEntry* pNamed,
                 std::vector<ContainerRow>* pHierarchy = nullptr) {
    std::vector<ContainerRow> hierarchy;
    if (Result failure = OpenWithHierarchy(global, pBook, &hierarchy)) {
        return failure;
    }
    Result failure = naming == Naming::Container ? FindContainer(*pBook, hierarchy, strText, pNamed)
                                                 : FindEntry(*pBook, hierarchy, strText, pNamed);
    // The rows are handed over even when the name was not found, so a caller that asks for them
    // gets them along with the failure. The lookup is over by then, so moving them is harmless to
    // it.
    if (pHierarchy != nullptr) {
        *pHierarchy = std::move(hierarchy);
    }
    return failure;
}

// One possible meaning of an ambiguous name, with the path of the container it was found in; an
// entry that shows up in several containers yields one candidate for each.
struct Candidate {
    std::string strName;
    std::string strAddress;
    Bytes entryId;
    std::string strContainer;
};

// The rows of each recipient container that its PR_ANR restriction keeps.
Result Candidates(AddressBook& book, const std::vector<ContainerRow>& hierarchy,
                  const std::string& strName, std::vector<Candidate>* pCandidates) {
    for (const ContainerRow& row : hierarchy) {
        mapi::ComPtr<IABContainer> container;
        // A container that cannot be opened or has no contents table is passed over, so that the
        // remaining ones can still offer their candidates.
        if (book.OpenContainer(row.entryId, &container)) {
            continue;
        }
        mapi::ComPtr<IMAPITable> table;
        if (FAILED(container->GetContentsTable(0, table.put()))) {
            continue;
        }
        TextRestriction restriction(RELOP_EQ, PR_ANR, strName);
        static const SizedSPropTagArray<3> kColumns = {
            3, {PR_ENTRYID, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS}};
        SRowSet* raw = nullptr;
        // The row limit of 0 means no limit, so all matches are read at once. The rows are later
        // looked up by tag, not by their position in kColumns.
        HRESULT hr =
            HrQueryAllRows(table.get(), kColumns.get(), restriction.get(), nullptr, 0, &raw);
        // The block takes the rows before hr is checked, so they are freed on every way out of
        // this round.
        mapi::MAPIBlock<SRowSet> rows(raw);
        // A query that fails ends the whole lookup, unlike a container that merely cannot be
        // opened: the candidates would look complete while matches were missing.
        if (FAILED(hr)) {
            return MapiFailure("cannot look up '" + strName + "' in " + row.strPath, hr);
        }
        for (ULONG r = 0; r < rows->cRows; ++r) {
            const SRow& match = rows->aRow[r];
            pCandidates->push_back(Candidate{TextIn(match, PR_DISPLAY_NAME),
                                             TextIn(match, PR_EMAIL_ADDRESS),
                                             BytesIn(match, PR_ENTRYID), row.strPath});
        }
    }
    return std::nullopt;
}

// The entry's own PR_DISPLAY_NAME, "" when it cannot be read.
std::string EntryName(AddressBook& book, const Bytes& entryId) {
    ULONG type = 0;
    mapi::ComPtr<IUnknown> object;
    mapi::ComPtr<IMAPIProp> props;
    // The checks run from left to right: an empty identifier is never opened, and object is used
    // only after OpenEntry succeeded. Every failure ends in an empty name, and Resolve then falls
    // back to the name in the address list.
    if (entryId.empty() || book.OpenEntry(entryId, &type, &object) ||
        FAILED(object->QueryInterface(IID_IMAPIProp, props.put_as<void>()))) {
        return {};
    }
    SPropValue* raw = nullptr;
    HRESULT hr = HrGetOneProp(props.get(), PR_DISPLAY_NAME, &raw);
    mapi::MAPIBlock<SPropValue> value(raw);
    return SUCCEEDED(hr) ? TextOf(value.get()) : std::string();
}

// Makes the text renderer the current one for as long as the object lives. Unlike the sheet that
// configures a service, this one writes to standard output, because the details are the result the
// user asked for.
class DetailsRenderer {
public:
    DetailsRenderer() : m_renderer(STDIN_FILENO, STDOUT_FILENO) { mapi::SetRenderer(&m_renderer); }
    ~DetailsRenderer() { mapi::SetRenderer(nullptr); }

private:
    mapi::CTextRenderer m_renderer;
};

}  // namespace

Result Hierarchy(const GlobalOptions& global, bool bJson) {
    AddressBook book;
    std::vector<ContainerRow> hierarchy;
    if (Result failure = OpenWithHierarchy(global, &book, &hierarchy)) {
        return failure;
    }
    // JSON rows are collected and printed as one array after the loop; plain text is printed row
    // by row.
    nlohmann::json rows = nlohmann::json::array();
    for (const ContainerRow& row : hierarchy) {
        if (bJson) {
            rows.push_back({{"name", row.strName},
                            {"path", row.strPath},
                            {"depth", row.lDepth},
                            {"kind", KindOf(row.ulDisplayType, row.ulObjectType)},
                            {"entryid", Hex(row.entryId)}});
        } else {
            // Two spaces for each level, so depth 2 is indented by four. A negative depth is
            // raised to 0 first, since converted to size_t it would ask for an enormous string.
            Print(std::string(2 * static_cast<std::size_t>(std::max<LONG>(row.lDepth, 0)), ' ') +
                  row.strName + "\n");
        }
    }
    if (bJson) {
        Print(JsonText(rows) + "\n");
    }
    return std::nullopt;
}

Result List(const GlobalOptions& global, const std::string& strContainer, bool bJson) {
    AddressBook book;
    NamedEntry named;
    if (Result failure = OpenNamed(global, &book, Naming::Container, strContainer, &named)) {
        return failure;
    }
    mapi::ComPtr<IABContainer> container;
    if (Result failure = book.OpenContainer(named.entryId, &container)) {
        return failure;
    }
    // Only the plain text table is collected, because its column widths depend on every row. JSON
    // rows are printed as they come, so a large container is never held in memory as a whole.
    std::vector<std::vector<std::string>> table;
    bool first = true;
    if (bJson) {
        Print("[");
    }
    Result failure = book.ForEachContentRow(
        container.get(),
        {PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_DISPLAY_TYPE,
         PR_OBJECT_TYPE},
        [&](const SRow& row) {
            // The order of the cells is the column order of the table, and the JSON object below
            // picks its values by these same positions; change both together.
            std::vector<std::string> cells = {
                KindOf(LongOf(row, PR_DISPLAY_TYPE), LongOf(row, PR_OBJECT_TYPE)),
                TextIn(row, PR_DISPLAY_NAME), TextIn(row, PR_ADDRTYPE),
                TextIn(row, PR_EMAIL_ADDRESS), Hex(BytesIn(row, PR_ENTRYID))};
            if (bJson) {
                nlohmann::json object = {{"kind", cells[0]},
                                         {"name", cells[1]},
                                         {"addrtype", cells[2]},
                                         {"address", cells[3]},
                                         {"entryid", cells[4]}};
                // The comma goes before each object but the first, as it is not known here whether
                // another row follows. Two rows give "[", then "\n  {...}", then ",\n  {...}".
                Print(std::string(first ? "" : ",") + "\n  " + JsonText(object));
                first = false;
            } else {
                table.push_back(std::move(cells));
            }
            // True asks for the next row.
            return true;
        });
    // Rows may already have been printed when the failure comes, so the array is closed to keep
    // the output readable as JSON. The table is dropped instead, and only the failure is reported.
    if (failure) {
        if (bJson) {
            Print("\n]\n");
        }
        return failure;
    }
    if (bJson) {
        // With no rows the bracket is still open on the same line, which gives "[]"; otherwise the
        // closing bracket gets a line of its own.
        Print(first ? "]\n" : "\n]\n");
    } else {
        PrintTable(table);
    }
    return std::nullopt;
}

Result Resolve(const GlobalOptions& global, const std::vector<std::string>& names, bool bJson) {
    AddressBook book;
    std::vector<ContainerRow> hierarchy;
    if (Result failure = OpenWithHierarchy(global, &book, &hierarchy)) {
        return failure;
    }
    // An ambiguous or unknown name does not stop the loop: it is counted, and the counts decide
    // the status once all names are done. Other errors return at once, and then no JSON is
    // printed, while the plain lines of earlier names already are.
    int ambiguous = 0, unknown = 0;
    nlohmann::json results = nlohmann::json::array();
    for (const std::string& name : names) {
        mapi::MAPIBlock<ADRLIST> list;
        if (Result failure = NameList(name, &list)) {
            return failure;
        }
        // Each name gets a list of its own, so hr speaks for this name alone and the resolved
        // entry is the first in the list.
        HRESULT hr = book.Book()->ResolveName(0, 0, nullptr, list.get());
        nlohmann::json result = {{"name", name}};
        if (hr == S_OK) {
            const ADRENTRY& entry = list->aEntries[0];
            // The row borrows the entry's properties so that TextIn and BytesIn can read them. The
            // list stays their owner, so the row must not be freed or used after this round.
            SRow row{0, entry.cValues, entry.rgPropVals};
            // The entry keeps the typed name; the entry's own comes from it.
            std::string displayName = EntryName(book, BytesIn(row, PR_ENTRYID));
            if (displayName.empty()) {
                displayName = TextIn(row, PR_DISPLAY_NAME);
            }
            result["status"] = "resolved";
            result["display_name"] = displayName;
            result["address"] = TextIn(row, PR_EMAIL_ADDRESS);
            result["entryid"] = Hex(BytesIn(row, PR_ENTRYID));
            if (!bJson) {
                Print(name + ": " + displayName + " <" + TextIn(row, PR_EMAIL_ADDRESS) + "> " +
                      Hex(BytesIn(row, PR_ENTRYID)) + "\n");
            }
        } else if (hr == MAPI_E_AMBIGUOUS_RECIP) {
            ++ambiguous;
            std::vector<Candidate> candidates;
            // ResolveName says only that there are several matches, not which, so the containers
            // are searched again for them. This can take a query per container, and it happens
            // only for ambiguous names.
            if (Result failure = Candidates(book, hierarchy, name, &candidates)) {
                return failure;
            }
            result["status"] = "ambiguous";
            result["candidates"] = nlohmann::json::array();
            std::vector<std::vector<std::string>> table;
            for (const Candidate& candidate : candidates) {
                result["candidates"].push_back({{"display_name", candidate.strName},
                                                {"address", candidate.strAddress},
                                                {"entryid", Hex(candidate.entryId)},
                                                {"container", candidate.strContainer}});
                // The indent is part of the first cell, so PrintTable counts it in the width and
                // the columns of all candidates stay aligned under the name.
                table.push_back({"  " + candidate.strName, "<" + candidate.strAddress + ">",
                                 candidate.strContainer});
            }
            if (!bJson) {
                Print(name + ": ambiguous\n");
                PrintTable(table);
            }
        } else if (hr == MAPI_E_NOT_FOUND) {
            ++unknown;
            result["status"] = "not found";
            if (!bJson) {
                Print(name + ": not found\n");
            }
        } else {
            return MapiFailure("cannot resolve '" + name + "'", hr);
        }
        results.push_back(std::move(result));
    }
    if (bJson) {
        Print(JsonText(results) + "\n");
    }
    // Ambiguous names outrank unknown ones: of three names with one ambiguous and one unknown, the
    // message is "1 of 3 names ambiguous" and the status is kExitAmbiguous. The unknown one then
    // shows only in the output above.
    if (ambiguous > 0) {
        return Failure{kExitAmbiguous, std::to_string(ambiguous) + " of " +
                                           std::to_string(names.size()) + " names ambiguous"};
    }
    if (unknown > 0) {
        return Failure{kExitNotFound, std::to_string(unknown) + " of " +
                                          std::to_string(names.size()) + " names not found"};
    }
    return std::nullopt;
}

Result Details(const GlobalOptions& global, const std::string& strEntry) {
    // Declared before the address book, so it is destroyed after it and the renderer stays
    // registered while the book is in use. With --gui it stays empty.
    std::unique_ptr<DetailsRenderer> text;
    if (global.bGui) {
        std::string reason;
        if (!StartGui(&reason)) {
            return Failure{kExitUsage, "--gui: " + reason};
        }
    } else {
        text = std::make_unique<DetailsRenderer>();
    }
    AddressBook book;
    NamedEntry named;
    if (Result failure = OpenNamed(global, &book, Naming::Entry, strEntry, &named)) {
        return failure;
    }
    // Text still waiting in the Print buffer would otherwise appear after the sheet, although it
    // was printed before it.
    Flush();  // the sheet writes straight to the descriptor
    // A zero handle stands for no parent window.
    ULONG_PTR ui = 0;
    HRESULT hr = book.Book()->Details(
        &ui, nullptr, nullptr, static_cast<ULONG>(named.entryId.size()),
        reinterpret_cast<LPENTRYID>(named.entryId.data()), nullptr, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return MapiFailure("cannot show the details of '" + strEntry + "'", hr);
    }
    return std::nullopt;
}

Result Sql(const GlobalOptions& global, const std::string& strContainer) {
    AddressBook book;
    NamedEntry named;
    if (Result failure = OpenNamed(global, &book, Naming::Container, strContainer, &named)) {
        return failure;
    }
    // The root of the tree selects everybody and carries no statement of
    // its own: asking for one would only make the provider build it.
    if (named.bInHierarchy && named.lDepth == 0) {
        return Failure{kExitNotFound,
                       "'" + strContainer + "' is the root container: it has no statement"};
    }
    // The entry is opened by its identifier as a plain object and asked for IMAPIProp, so the same
    // steps serve a container and a distribution list.
    ULONG type = 0;
    mapi::ComPtr<IUnknown> object;
    if (Result failure = book.OpenEntry(named.entryId, &type, &object)) {
        return failure;
    }
    mapi::ComPtr<IMAPIProp> props;
    HRESULT hr = object->QueryInterface(IID_IMAPIProp, props.put_as<void>());
    SPropValue* raw = nullptr;
    // The property is read only if the interface was obtained. Otherwise raw stays null and hr
    // keeps the first error for the checks below.
    if (SUCCEEDED(hr)) {
        hr = HrGetOneProp(props.get(), mtadbk::PR_CONTAINER_SQL, &raw);
    }
    mapi::MAPIBlock<SPropValue> value(raw);
    // A missing property is an answer about this container, not a breakdown, and so gets its own
    // message and status.
    if (hr == MAPI_E_NOT_FOUND) {
        return Failure{kExitNotFound, "'" + strContainer + "' has no statement"};
    }
    if (FAILED(hr)) {
        return MapiFailure("cannot read the statement of '" + strContainer + "'", hr);
    }
    Print(TextOf(value.get()) + "\n");
    return std::nullopt;
}

Result ExportContainer(const GlobalOptions& global, const ExportOptions& options) {
    AddressBook book;
    NamedEntry named;
    if (Result failure =
            OpenNamed(global, &book, Naming::Container, options.strContainer, &named)) {
        return failure;
    }
    mapi::ComPtr<IABContainer> container;
    // The container is opened before any output is set up, so a failure here leaves an existing
    // output file untouched.
    if (Result failure = book.OpenContainer(named.entryId, &container)) {
        return failure;
    }
    std::unique_ptr<ExportWriter> writer;
    if (options.strFormat == "vcard") {
        writer = MakeVCardWriter();
    } else if (options.strFormat == "csv") {
        writer = MakeCsvWriter();
    } else {
        // Any format other than "vcard" and "csv" ends up here as LDIF, the only one that needs a
        // base DN.
        std::string base = options.strBaseDn;
        if (base.empty()) {
            std::string service = "Marrowby Tessaline";
            std::vector<mapi::ServiceInfo> services;
            // A failure to list the services is not reported; the default organization name set
            // above is used instead. The first service with the right key and a display name that
            // is not empty wins.
            if (SUCCEEDED(
                    mapi::ProfileAdmin().ListServices(book.Session()->ProfileName(), &services))) {
                for (const mapi::ServiceInfo& info : services) {
                    if (strcasecmp(info.strName.c_str(), mtadbk::kServiceName) == 0 &&
                        !info.strDisplayName.empty()) {
                        service = info.strDisplayName;
                        break;
                    }
                }
            }
            std::string name = named.strName.empty() ? options.strContainer : named.strName;
            // Each value is escaped on its own, before the separators are added, so a comma in a
            // name cannot split the DN. A container "Sales" with the default service gives
            // "ou=Sales,o=Marrowby Tessaline".
            base = "ou=" + EscapeDnValue(name) + ",o=" + EscapeDnValue(service);
        }
        writer = MakeLdifWriter(base);
    }

    // Both an empty name and "-" mean standard output, which has no file to replace; the null file
    // tells Sink so.
    if (options.strOutput.empty() || options.strOutput == "-") {
        Sink sink(nullptr, global.bQuiet);
        return Export(book, container.get(), *writer, sink, global.bQuiet);
    }
    // The file is replaced only when the whole export succeeded, so a
    // failure leaves no torn file (files::ReplaceFile).
    Result failure;
    // Runs inside ReplaceFile and tells it by the returned bool whether the new content may take
    // the old file's place. The reason for a failed export travels through the captured failure,
    // not through the error string.
    auto exportTo = [&](int fd, std::string*) {
        // fclose also closes the descriptor under it, and fd belongs to ReplaceFile, so the stream
        // gets a duplicate.
        const int copy = ::dup(fd);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            copy >= 0 ? ::fdopen(copy, "wb") : nullptr, std::fclose);
        if (!file) {
            // When fdopen fails, no stream owns the duplicate, so it has to be closed by hand.
            if (copy >= 0) {
                ::close(copy);
            }
            return false;
        }
        Sink sink(file.get(), global.bQuiet);
        failure = Export(book, container.get(), *writer, sink, global.bQuiet);
        // Closed here and not by the deleter, which would drop the result: buffered data may be
        // written only now, and a full disk may show up only here. release() keeps the deleter
        // from closing it a second time.
        const bool closed = std::fclose(file.release()) == 0;
        return !failure && closed && !sink.Failed();
    };
    std::string error;
    // If the export itself failed, failure already holds the more exact reason and is kept. The
    // general message is for the rest, such as a failed close or a replacement that did not work.
    if (!files::ReplaceFile(options.strOutput, files::NewFileMode(), exportTo, &error) &&
        !failure) {
        failure = Failure{kExitFailed, "cannot write " + options.strOutput + ": " + error};
    }
    return failure;
}

}  // namespace mtab
