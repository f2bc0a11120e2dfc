/*
 * Maps database column types to engine field types and converts date and time text to integers.
 * Column types arrive either as declared SQL text, matched by substring, or as PostgreSQL type ids
 * with a modifier; both routes build their result through Sized or Fixed. The date and time
 * parsers share Digits, ParseClock and ParseCivilDate, and yield days since 1970-01-01,
 * milliseconds since midnight, or microseconds since 1970 with the zone offset removed. Each
 * parser returns false on malformed text and leaves its output untouched.
 */
#include "fieldtypes.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>

namespace engine {
namespace {

// The cast to unsigned char is required: toupper is undefined for negative values, which bytes
// above 0x7F can be where char is signed.
std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The numbers in the parentheses of "NAME(a, b)"; 0 when absent.
void TypeArguments(const std::string& text, int* first, int* second) {
    *first = 0;
    *second = 0;
    std::string::size_type open = text.find('(');
    if (open == std::string::npos) {
        return;
    }
    // atoi stops at the first non-digit, so "NUMERIC(10,2)" gives 10 here and 2 after the comma,
    // while "VARCHAR(20)" gives 20 and leaves the second at 0.
    const char* p = text.c_str() + open + 1;
    *first = std::atoi(p);
    std::string::size_type comma = text.find(',', open);
    if (comma != std::string::npos) {
        *second = std::atoi(text.c_str() + comma + 1);
    }
}

FieldType Sized(std::uint16_t type, int length) {
    FieldType field;
    field.type = type;
    // A missing or non-positive length falls back to the default, so callers can pass 0 for "not
    // given".
    field.length = length > 0 ? static_cast<std::uint32_t>(length) : kDefaultFieldLength;
    // units1 is a signed 16-bit field, so longer lengths are capped there while length keeps the
    // full value.
    field.units1 = static_cast<std::int16_t>(field.length > 32767 ? 32767 : field.length);
    return field;
}

FieldType Fixed(std::uint16_t type, std::uint32_t size) {
    FieldType field;
    field.type = type;
    field.length = size;
    return field;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, moving January and February into the previous year, so that a leap
    // day falls at the end of the year.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, not 0, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February 11; the 153/5 formula then gives the days before the
    // month, such as 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 shifts the zero point to 1970-01-01. For
    // that date era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Requires exactly `count` digits inside the text; the value is written only when all of them are
// valid.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
    if (at + count > text.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

// Parses the time part at `at`; sets *end past it.
bool ParseClock(std::string_view text, std::size_t at, std::int64_t* micros, std::size_t* end) {
    int h = 0, m = 0, s = 0;
    if (!Digits(text, at, 2, &h) || at + 2 >= text.size() || text[at + 2] != ':' ||
        !Digits(text, at + 3, 2, &m)) {
        return false;
    }
    std::size_t pos = at + 5;
    // Seconds are optional, so "12:30" is accepted with s left at 0.
    if (pos < text.size() && text[pos] == ':') {
        if (!Digits(text, pos + 1, 2, &s)) {
            return false;
        }
        pos += 3;
    }
    std::int64_t fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100000;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            fraction += (text[pos] - '0') * scale;
            // ".5" adds 500000 microseconds. After six digits the scale reaches 0, so further
            // digits are consumed but add nothing.
            scale /= 10;
            ++pos;
        }
    }
    // Hour 24 and second 60 are let through, which admits an end-of-day "24:00:00" and a leap
    // second.
    if (h > 24 || m > 59 || s > 60) {
        return false;
    }
    *micros = ((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * 1000000 + fraction;
    *end = pos;
    return true;
}

bool ParseCivilDate(std::string_view text, std::int64_t* days) {
    int y = 0, m = 0, d = 0;
    // The size test comes before the separators are indexed; text beyond the tenth character is
    // left for the caller to handle.
    if (!Digits(text, 0, 4, &y) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !Digits(text, 5, 2, &m) || !Digits(text, 8, 2, &d)) {
        return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return false;
    }
    *days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    return true;
}

}  // namespace

// The first matching substring wins, so the order of the tests is part of the mapping: a more
// specific name must be tested before a shorter one it contains.
FieldType FieldTypeFromDeclared(std::string_view declared) {
    std::string type = Upper(declared);
    int first = 0, second = 0;
    TypeArguments(type, &first, &second);
    if (type.empty()) {
        return Sized(fldZSTRING, 0);
    }
    if (Contains(type, "BOOL")) {
        return Fixed(fldBOOL, 2);
    }
    bool isUnsigned = Contains(type, "UNSIGNED");
    // Has to precede the plain "INT" test, which would match all of these names and make them
    // 32-bit.
    if (Contains(type, "SMALLINT") || Contains(type, "INT2") || Contains(type, "TINYINT")) {
        return isUnsigned ? Fixed(fldUINT16, 2) : Fixed(fldINT16, 2);
    }
    if (Contains(type, "BIGINT") || Contains(type, "INT8")) {
        return Fixed(fldINT64, 8);
    }
    if (Contains(type, "INT")) {
        return isUnsigned ? Fixed(fldUINT32, 4) : Fixed(fldINT32, 4);
    }
    // Tested before "DATE" and "TIME", since "DATETIME" contains both and "TIMESTAMP" contains
    // "TIME".
    if (Contains(type, "DATETIME") || Contains(type, "TIMESTAMP")) {
        return Fixed(fldTIMESTAMP, 8);
    }
    if (Contains(type, "DATE")) {
        return Fixed(fldDATE, 4);
    }
    if (Contains(type, "TIME")) {
        return Fixed(fldTIME, 4);
    }
    if (Contains(type, "CHAR") || Contains(type, "CLOB") || Contains(type, "TEXT") ||
        Contains(type, "STRING")) {
        return Sized(fldZSTRING, first);
    }
    if (Contains(type, "BINARY") || Contains(type, "BYTES")) {
        return Sized(fldBYTES, first);
    }
    if (Contains(type, "BLOB")) {
        return Fixed(fldBLOB, 0);
    }
    if (Contains(type, "REAL") || Contains(type, "FLOA") || Contains(type, "DOUB")) {
        return Fixed(fldFLOAT, 8);
    }
    if (Contains(type, "NUMERIC") || Contains(type, "DECIMAL") || Contains(type, "MONEY")) {
        // Sized puts the length into units1, so precision and scale are stored afterwards.
        // "NUMERIC(10,2)" gives length 12, units1 10 and units2 2; without arguments the length is
        // 32 and both units are 0.
        FieldType field = Sized(fldBCD, first > 0 ? first + 2 : 32);
        field.units1 = static_cast<std::int16_t>(first);
        field.units2 = static_cast<std::int16_t>(second);
        return field;
    }
    return Sized(fldZSTRING, first);
}

// PostgreSQL passes a typmod of -1 when the column has no modifier, so each case that uses it
// checks its range first.
FieldType FieldTypeFromPostgres(std::uint32_t oid, int typmod) {
    switch (oid) {
        case 16:  // bool
            return Fixed(fldBOOL, 2);
        case 17:  // bytea
            return Fixed(fldBLOB, 0);
        case 18:  // "char"
            return Sized(fldZSTRING, 1);
        case 19:  // name
            return Sized(fldZSTRING, 63);
        case 20:  // int8
            return Fixed(fldINT64, 8);
        case 21:  // int2
            return Fixed(fldINT16, 2);
        case 23:  // int4
            return Fixed(fldINT32, 4);
        case 26:  // oid
            return Fixed(fldUINT32, 4);
        case 700:  // float4
        case 701:  // float8
            return Fixed(fldFLOAT, 8);
        case 790:  // money
            return Sized(fldBCD, 32);
        case 1042:  // bpchar
        case 1043:  // varchar
            // The typmod of character types includes 4 extra bytes: varchar(20) arrives as 24.
            // Passing 0 selects the default length.
            return Sized(fldZSTRING, typmod >= 4 ? typmod - 4 : 0);
        case 1082:  // date
            return Fixed(fldDATE, 4);
        case 1083:  // time
        case 1266:  // timetz
            return Fixed(fldTIME, 4);
        case 1114:  // timestamp
        case 1184:  // timestamptz
            return Fixed(fldTIMESTAMP, 8);
        case 1560:  // bit
        case 1562:  // varbit
            // Here the typmod is the bit count itself, rounded up to whole bytes: 12 bits need 2.
            return Sized(fldBYTES, typmod > 0 ? (typmod + 7) / 8 : 0);
        case 1700: {  // numeric
            if (typmod >= 4) {
                // After removing the 4, precision is in the high 16 bits and scale in the low 16.
                // numeric(10,2) arrives as 655366, giving 10 and 2.
                int precision = ((typmod - 4) >> 16) & 0xFFFF;
                int scale = (typmod - 4) & 0xFFFF;
                FieldType field = Sized(fldBCD, precision + 2);
                field.units1 = static_cast<std::int16_t>(precision);
                field.units2 = static_cast<std::int16_t>(scale);
                return field;
            }
            return Sized(fldBCD, 32);
        }
        default:
            return Sized(fldZSTRING, 0);
    }
}

bool ParseDate(std::string_view text, std::int32_t* days) {
    std::int64_t value = 0;
    if (!ParseCivilDate(text, &value)) {
        return false;
    }
    *days = static_cast<std::int32_t>(value);
    return true;
}

bool ParseTime(std::string_view text, std::int32_t* milliseconds) {
    std::int64_t micros = 0;
    std::size_t end = 0;
    if (!ParseClock(text, 0, &micros, &end)) {
        return false;
    }
    *milliseconds = static_cast<std::int32_t>(micros / 1000);
    return true;
}

// A date alone means midnight, and a missing zone means offset 0. Either a space or 'T' may
// separate date and clock.
bool ParseTimestamp(std::string_view text, std::int64_t* microseconds) {
    std::int64_t days = 0;
    if (!ParseCivilDate(text, &days)) {
        return false;
    }
    std::int64_t clock = 0;
    std::size_t pos = 10;
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
        if (!ParseClock(text, pos + 1, &clock, &pos)) {
            return false;
        }
    }
    std::int64_t offset = 0;
    if (pos < text.size()) {
        char sign = text[pos];
        int hours = 0, minutes = 0;
        if (sign == 'Z') {
            offset = 0;
        } else if ((sign == '+' || sign == '-') && Digits(text, pos + 1, 2, &hours)) {
            std::size_t at = pos + 3;
            if (at < text.size() && text[at] == ':') {
                ++at;
            }
            // The result is ignored because minutes are optional: "+02" leaves them at 0, while
            // "+05:30" and "+0530" both give 30.
            Digits(text, at, 2, &minutes);
            offset = (static_cast<std::int64_t>(hours) * 60 + minutes) * 60 * 1000000;
            if (sign == '-') {
                offset = -offset;
            }
        } else {
            return false;
        }
    }
    *microseconds = days * 86400LL * 1000000 + clock - offset;
    return true;
}

}  // namespace engine
