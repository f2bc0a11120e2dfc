// LDIF (version 1) of inetOrgPerson entries. A value that is not a
// SAFE-STRING, or that ends with a space, is written base64 after "::",
// its bytes unchanged; DNs alike.
#include <set>

#include "exporter.h"
#include "mapi/mapidefs.h"
#include "mapi/mapitags.h"

namespace mtab {
namespace {

// Packs three bytes into 24 bits and writes them as four groups of six: "Man" is 0x4D616E and
// gives "TWFu". The bytes go through unsigned char, since a negative char would set the higher
// bits of n and spoil the index.
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The bound is written as i + 2 because size() - 2 would wrap round for inputs shorter than
    // two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits and '=' fills the group
    // to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[n >> 18];
        out += kAlphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// SAFE-STRING: bytes 1-127 but LF and CR, not starting with a space, ':'
// or '<'; and no space at the end.
bool IsSafe(const std::string& value) {
    // This has to come first, as front() and back() may not be called on an empty string.
    if (value.empty()) {
        return true;
    }
    unsigned char first = static_cast<unsigned char>(value.front());
    if (first == ' ' || first == ':' || first == '<' || value.back() == ' ') {
        return false;
    }
    for (unsigned char c : value) {
        if (c == 0 || c == '\n' || c == '\r' || c > 127) {
            return false;
        }
    }
    return true;
}

// The double colon tells the reader to decode the value. For example, " x" starts with a space and
// is written as ":: IHg=". Lines are not folded, whatever their length.
std::string Line(const std::string& name, const std::string& value) {
    if (IsSafe(value)) {
        return name + ": " + value + "\n";
    }
    return name + ":: " + Base64(value) + "\n";
}

// Keeps the DNs written so far and a row counter, so one writer must serve a whole export for its
// DNs to stay distinct. Begin writes the version line, which LDIF wants ahead of the first entry.
class LdifWriter : public ExportWriter {
public:
    explicit LdifWriter(std::string strBaseDn) : m_strBaseDn(std::move(strBaseDn)) {}

    void Begin(Sink& sink) override { sink.Write("version: 1\n"); }

    void Write(Sink& sink, const Person& person) override {
        // Counts every person, including those whose DN doesn't need it, so the number is the
        // position in the export, from 1.
        ++m_nRow;
        const std::string& name = person.Get(PR_DISPLAY_NAME);
        const std::string& mail = person.Get(PR_EMAIL_ADDRESS);
        // A repeated name adds the address; a name without value, or a
        // repeat without a distinct address, the row's position.
        std::string rdn = name.empty() ? "" : "cn=" + EscapeDnValue(name);
        // Three rows named Ann with the same mail m get cn=Ann, then cn=Ann+mail=m, then
        // cn=Ann+mail=m+description=row 3. The row number differs each time and a '+' inside a
        // value is escaped, so the last form can't match an earlier one.
        if ((rdn.empty() || m_dns.count(rdn) != 0) && !mail.empty()) {
            rdn += (rdn.empty() ? "mail=" : "+mail=") + EscapeDnValue(mail);
        }
        if (rdn.empty() || m_dns.count(rdn) != 0) {
            rdn += (rdn.empty() ? "description=" : "+description=") +
                   EscapeDnValue("row " + std::to_string(m_nRow));
        }
        m_dns.insert(rdn);

        // The newline in front gives the blank line that separates LDIF entries. The base DN is
        // appended as it stands, so it must already be escaped.
        std::string entry = "\n" + Line("dn", rdn + "," + m_strBaseDn);
        entry +=
            "objectClass: top\nobjectClass: person\nobjectClass: organizationalPerson\n"
            "objectClass: inetOrgPerson\n";
        entry += Line("cn", name);
        // sn is required by the schema: the surname, else the name.
        entry += Line("sn", person.Get(PR_SURNAME).empty() ? name : person.Get(PR_SURNAME));
        struct Attribute {
            const char* pszName;
            std::uint32_t ulTag;
        };
        // Table order is output order. An attribute listed for several properties may appear
        // several times in an entry, once for each distinct value.
        static const Attribute kAttributes[] = {
            {"givenName", PR_GIVEN_NAME},
            {"initials", PR_INITIALS},
            {"title", PR_TITLE},
            {"employeeType", PR_ASSISTANT_TELEPHONE_NUMBER},
            {"mail", PR_EMAIL_ADDRESS},
            {"mail", PR_ASSISTANT},
            {"o", PR_COMPANY_NAME},
            {"ou", PR_DEPARTMENT_NAME},
            {"street", PR_POSTAL_ADDRESS},
            {"postOfficeBox", PR_POST_OFFICE_BOX},
            {"postalCode", PR_POSTAL_CODE},
            {"l", PR_LOCALITY},
            {"st", PR_STATE_OR_PROVINCE},
            {"telephoneNumber", PR_BUSINESS_TELEPHONE_NUMBER},
            {"telephoneNumber", PR_BUSINESS2_TELEPHONE_NUMBER},
            {"facsimileTelephoneNumber", PR_BUSINESS_FAX_NUMBER},
            {"facsimileTelephoneNumber", PR_RADIO_TELEPHONE_NUMBER},
            {"homePhone", PR_HOME_TELEPHONE_NUMBER},
            {"homePhone", PR_HOME2_TELEPHONE_NUMBER},
            {"mobile", PR_MOBILE_TELEPHONE_NUMBER},
            {"pager", PR_PAGER_TELEPHONE_NUMBER},
            {"homePostalAddress", PR_STREET_ADDRESS},
        };
        // LDAP doesn't allow the same value twice in one attribute. The key is the pair, so one
        // number may still appear under both telephoneNumber and homePhone. The set is new for
        // each person.
        std::set<std::pair<std::string, std::string>> written;
        for (const Attribute& attribute : kAttributes) {
            const std::string& value = person.Get(attribute.ulTag);
            if (!value.empty() && written.emplace(attribute.pszName, value).second) {
                entry += Line(attribute.pszName, value);
            }
        }
        sink.Write(entry);
    }

private:
    std::string m_strBaseDn;
    std::set<std::string> m_dns;
    long m_nRow = 0;
};

}  // namespace

// Makes a value fit for use inside a DN, so that the separators LdifWriter puts between parts stay
// the only unescaped ones: "Lee, Ann" becomes "Lee\, Ann".
std::string EscapeDnValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        std::size_t length = Utf8SequenceLength(value, i);
        // A length of 0 marks a byte that starts no valid sequence; a lone 0xE9 is written as \e9.
        if (length == 0) {
            // A DN is UTF-8: other bytes are written as hex pairs.
            static const char kDigits[] = "0123456789abcdef";
            out += '\\';
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[c & 15];
            continue;
        }
        if (length > 1) {
            out.append(value, i, length);
            // The loop's own increment adds the last step, so only length - 1 is added here.
            i += length - 1;
            continue;
        }
        bool special = c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' ||
                       c == '\\' || c == '=';
        // Position matters for these: a space is escaped at either end and '#' only at the start,
        // while both stay plain in the middle.
        bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (c == '\0') {
            out += "\\00";
        } else if (special || edge) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<ExportWriter> MakeLdifWriter(const std::string& strBaseDn) {
    return std::make_unique<LdifWriter>(strBaseDn);
}

}  // namespace mtab
