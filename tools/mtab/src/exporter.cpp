/*
 * Exports a container one mail user at a time. Export walks the content rows, opens each entry,
 * copies its string properties into a Person and hands that to the ExportWriter, which puts its
 * text out through the Sink. A write failure stays set in the Sink; Export looks at it after each
 * person and ends the walk on it. Progress draws on stderr beside this and has no effect on the
 * result.
 */
#include "exporter.h"

#include <chrono>
#include <cstdio>

#include "mapi/mapicode.h"
#include "mapi/mapiflags.h"
#include "mapi/memory.h"
#include "mapi/util.h"
#include "output.h"

namespace mtab {

// Failure is sticky: after one short write each later call returns false without touching the
// file, so a writer may ignore the result and leave the check to Failed(). Empty text is no
// failure, since zero bytes asked for equals zero written.
bool Sink::Write(const std::string& text) {
    if (m_bFailed) {
        return false;
    }
    if (m_file == nullptr) {
        Print(text);
        return true;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
        m_bFailed = true;
    }
    return !m_bFailed;
}

std::string Sink::Utf8(const std::string& text) {
    if (IsUtf8(text)) {
        return text;
    }
    if (!m_bWarned) {
        m_bWarned = true;
        std::fputs("mtab: export: warning: text that is not UTF-8 written with U+FFFD in place\n",
                   stderr);
    }
    return ToUtf8(text);
}

namespace {

// Each draw starts with a carriage return and ends without a newline, so the count overwrites
// itself. The destructor ends that line, and only if one was drawn, so that a following error
// message starts on a fresh one.
class Progress {
public:
    explicit Progress(bool bQuiet) : m_bShown(!bQuiet && IsTerminal(2)) {}
    ~Progress() {
        if (m_bShown && m_bDrawn) {
            std::fputs("\n", stderr);
        }
    }
    void Show(ULONG done, ULONG total, bool force = false) {
        if (!m_bShown) {
            return;
        }
        auto now = std::chrono::steady_clock::now();
        // The first draw is never held back, because m_last holds no real time until then. A
        // forced draw skips the limit, so the final count shows even right after another draw.
        if (!force && m_bDrawn && now - m_last < std::chrono::milliseconds(100)) {
            return;
        }
        m_last = now;
        m_bDrawn = true;
        std::fprintf(stderr, "\rexported %lu of %lu", static_cast<unsigned long>(done),
                     static_cast<unsigned long>(total));
        std::fflush(stderr);
    }

private:
    bool m_bShown;
    bool m_bDrawn = false;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace

// Two results are kept apart: outer is the failure of the walk itself, inner the reason the
// callback stopped it by returning false. Both must be checked afterwards.
Result Export(AddressBook& book, IABContainer* container, ExportWriter& writer, Sink& sink,
              bool bQuiet) {
    const std::vector<std::uint32_t>& tags = ExportTags();
    // Laid out as an SPropTagArray, the count first and the tags after it: 3 tags would give 4
    // elements, the first holding 3.
    std::vector<ULONG> array(tags.size() + 1);
    array[0] = static_cast<ULONG>(tags.size());
    std::copy(tags.begin(), tags.end(), array.begin() + 1);

    writer.Begin(sink);
    ULONG total = 0;
    ULONG done = 0;
    Progress progress(bQuiet);
    Result inner;
    Result outer = book.ForEachContentRow(
        container, {PR_ENTRYID, PR_OBJECT_TYPE},
        [&](const SRow& row) {
            const SPropValue* id = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
            const SPropValue* type = PpropFindProp(row.lpProps, row.cValues, PR_OBJECT_TYPE);
            // A row without a type is still tried; one without an entry identifier cannot be
            // opened and is passed over.
            if (id == nullptr || (type != nullptr && type->Value.ul != MAPI_MAILUSER)) {
                return true;
            }
            Bytes entryId(reinterpret_cast<const char*>(id->Value.bin.lpb), id->Value.bin.cb);
            ULONG objectType = 0;
            mapi::ComPtr<IUnknown> object;
            if ((inner = book.OpenEntry(entryId, &objectType, &object))) {
                return false;
            }
            mapi::ComPtr<IMAPIProp> props;
            HRESULT hr = object->QueryInterface(IID_IMAPIProp, props.put_as<void>());
            ULONG count = 0;
            SPropValue* raw = nullptr;
            if (SUCCEEDED(hr)) {
                hr = props->GetProps(reinterpret_cast<LPSPropTagArray>(array.data()), 0, &count,
                                     &raw);
            }
            // GetProps allocates the array for the caller, so values takes it before hr is checked
            // and the early return needs no cleanup of its own.
            mapi::MAPIBlock<SPropValue> values(raw);
            if (FAILED(hr)) {
                inner = MapiFailure("cannot read " + Hex(entryId), hr);
                return false;
            }
            Person person;
            for (ULONG i = 0; i < count; ++i) {
                // GetProps still succeeds, with a warning, when some properties are missing, and
                // marks those as PT_ERROR. The type test drops them, so they stay absent from the
                // Person.
                if (PROP_TYPE(values.get()[i].ulPropTag) == PT_STRING8 &&
                    values.get()[i].Value.lpszA != nullptr) {
                    person.values[values.get()[i].ulPropTag] = values.get()[i].Value.lpszA;
                }
            }
            if (person.Get(PR_EMAIL_ADDRESS) == "???") {
                person.values.erase(PR_EMAIL_ADDRESS);
            }
            writer.Write(sink, person);
            if (sink.Failed()) {
                inner = Failure{kExitFailed, "cannot write the export"};
                return false;
            }
            progress.Show(++done, total);
            return true;
        },
        &total);
    if (outer) {
        return outer;
    }
    if (inner) {
        return inner;
    }
    progress.Show(done, total, true);
    return std::nullopt;
}

}  // namespace mtab
