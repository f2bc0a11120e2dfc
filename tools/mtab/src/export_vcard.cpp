// vCard 4.0: CRLF line ends, VERSION straight after BEGIN, text escaped and
// lines folded at 75 octets without splitting a UTF-8 sequence.
#include "exporter.h"
#include "mapi/mapidefs.h"
#include "mapi/mapitags.h"

namespace mtab {
namespace {

// Escapes a single value, not a finished line: the semicolons that separate the parts of N, ORG
// and ADR are added by the caller afterwards and must stay bare.
std::string Escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\n";
            // CR LF is one line break, so the LF is skipped; otherwise it would give a second \n.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A content line folded to 75 octets a line: continuation lines start with
// one space, and a cut never falls inside a UTF-8 sequence.
std::string Fold(const std::string& line) {
    constexpr std::size_t kLimit = 75;
    std::string out;
    std::size_t start = 0;
    std::size_t room = kLimit;
    // A remainder that just fits is left whole. For 160 ASCII octets the pieces are 75, 74 and 11,
    // and the line end is not counted.
    while (line.size() - start > room) {
        std::size_t cut = start + room;
        // line[cut] would be the first octet of the next line. Octets of the form 10xxxxxx
        // continue a character, so the cut moves back to its start: a two-octet character at
        // offsets 74 and 75 moves the cut from 75 to 74.
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.append(line, start, cut - start);
        out += "\r\n ";
        start = cut;
        // The leading space counts towards the 75 octets, which leaves 74 for text.
        room = kLimit - 1;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
    return out;
}

// Carries nothing from one person to the next. Each card is built in full and handed to the sink
// in one call.
class VCardWriter : public ExportWriter {
public:
    void Write(Sink& sink, const Person& person) override {
        // Conversion to UTF-8 comes before escaping, and both before Fold, which relies on UTF-8
        // octets to find its cuts.
        auto text = [&](std::uint32_t tag) { return Escape(sink.Utf8(person.Get(tag))); };
        auto has = [&](std::uint32_t tag) { return !person.Get(tag).empty(); };
        std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
        // Written even when the name is empty, because vCard requires FN in every card.
        card += Fold("FN:" + text(PR_DISPLAY_NAME));
        if (has(PR_SURNAME) || has(PR_GIVEN_NAME)) {
            // N has five parts; the closing semicolons stand for the three that are left empty.
            card += Fold("N:" + text(PR_SURNAME) + ";" + text(PR_GIVEN_NAME) + ";;;");
        }
        if (has(PR_COMPANY_NAME) || has(PR_DEPARTMENT_NAME)) {
            std::string org = "ORG:" + text(PR_COMPANY_NAME);
            // The department is always the second part, so without a company the line reads
            // "ORG:;Sales".
            if (has(PR_DEPARTMENT_NAME)) {
                org += ";" + text(PR_DEPARTMENT_NAME);
            }
            card += Fold(org);
        }
        struct Line {
            const char* pszName;
            std::uint32_t ulTag;
        };
        // The names carry their parameters and are not passed through Escape, so the comma in
        // "work,voice" still separates two types.
        static const Line kLines[] = {
            {"TITLE", PR_TITLE},
            {"ROLE", PR_ASSISTANT_TELEPHONE_NUMBER},
            {"EMAIL;PREF=1", PR_EMAIL_ADDRESS},
            {"EMAIL;TYPE=work", PR_ASSISTANT},
            {"TEL;TYPE=work,voice", PR_BUSINESS_TELEPHONE_NUMBER},
            {"TEL;TYPE=work,voice", PR_BUSINESS2_TELEPHONE_NUMBER},
            {"TEL;TYPE=work,fax", PR_BUSINESS_FAX_NUMBER},
            {"TEL;TYPE=work,fax", PR_RADIO_TELEPHONE_NUMBER},
            {"TEL;TYPE=home,voice", PR_HOME_TELEPHONE_NUMBER},
            {"TEL;TYPE=home,voice", PR_HOME2_TELEPHONE_NUMBER},
            {"TEL;TYPE=home,fax", PR_HOME_FAX_NUMBER},
            {"TEL;TYPE=cell", PR_MOBILE_TELEPHONE_NUMBER},
            {"TEL;TYPE=pager", PR_PAGER_TELEPHONE_NUMBER},
        };
        for (const Line& line : kLines) {
            if (has(line.ulTag)) {
                card += Fold(std::string(line.pszName) + ":" + text(line.ulTag));
            }
        }
        if (has(PR_POST_OFFICE_BOX) || has(PR_POSTAL_ADDRESS) || has(PR_LOCALITY) ||
            has(PR_STATE_OR_PROVINCE) || has(PR_POSTAL_CODE) || has(PR_COUNTRY)) {
            // ADR has seven parts fixed by position: box, extended address, street, locality,
            // region, code and country. Empty parts keep their semicolons, or the later ones would
            // shift.
            card +=
                Fold("ADR;TYPE=work:" + text(PR_POST_OFFICE_BOX) + ";;" + text(PR_POSTAL_ADDRESS) +
                     ";" + text(PR_LOCALITY) + ";" + text(PR_STATE_OR_PROVINCE) + ";" +
                     text(PR_POSTAL_CODE) + ";" + text(PR_COUNTRY));
        }
        // The postal code is the same property as in the work address, so it doesn't bring about a
        // home address by itself.
        if (has(PR_STREET_ADDRESS) || has(PR_LOCATION) || has(PR_ISDN_NUMBER)) {
            card += Fold("ADR;TYPE=home:;;" + text(PR_STREET_ADDRESS) + ";" + text(PR_LOCATION) +
                         ";;" + text(PR_POSTAL_CODE) + ";" + text(PR_ISDN_NUMBER));
        }
        card += "END:VCARD\r\n";
        sink.Write(card);
    }
};

}  // namespace

std::unique_ptr<ExportWriter> MakeVCardWriter() {
    return std::make_unique<VCardWriter>();
}

}  // namespace mtab
