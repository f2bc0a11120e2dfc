/*
 * Holds what the exports need to know about a mail user's fields: which tags to read, how to look
 * a value up, and how to test or repair text as UTF-8. Utf8SequenceLength makes the decision about
 * encoding; IsUtf8 and ToUtf8 both step through the text by its answer, so they agree on what is
 * well formed.
 */
#include "fields.h"

#include "mapi/mapidefs.h"
#include "mapi/mapitags.h"
#include "mtprof32/PropTagTable.h"

namespace mtab {

// Returns a reference in both cases, either into the map or to a shared empty string, so the
// result must not be used after that value is erased or the Person is gone.
const std::string& Person::Get(std::uint32_t ulTag) const {
    static const std::string kEmpty;
    auto it = values.find(ulTag);
    return it == values.end() ? kEmpty : it->second;
}

// Built on the first call and kept. The three leading tags come first, and the scan of the list so
// far keeps out a table entry that repeats one already there.
const std::vector<std::uint32_t>& ExportTags() {
    static const std::vector<std::uint32_t> tags = [] {
        std::vector<std::uint32_t> list = {PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS};
        for (const mtprof::PropTagEntry& entry : mtprof::kPropTagEntries) {
            bool known = false;
            for (std::uint32_t tag : list) {
                known = known || tag == entry.ulPropTag;
            }
            if (!known) {
                list.push_back(entry.ulPropTag);
            }
        }
        return list;
    }();
    return tags;
}

// The index i must be below text.size(), as the first byte is read unchecked.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they
    // start nothing.
    std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    unsigned char second = byte(i + 1);
    // Four lead bytes narrow the second byte: E0 and F0 to shut out overlong forms, ED surrogates,
    // F4 values above U+10FFFF. ED A0 80 fails because A0 is above 9F.
    unsigned char low = 0x80, high = 0xBF;
    if (c == 0xE0) {
        low = 0xA0;
    } else if (c == 0xED) {
        high = 0x9F;
    } else if (c == 0xF0) {
        low = 0x90;
    } else if (c == 0xF4) {
        high = 0x8F;
    }
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves one byte on, not a whole sequence, so a valid character after a broken one
            // survives: E2 82 41 gives two U+FFFD and then "A".
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace mtab
