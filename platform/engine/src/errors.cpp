/*
 * Keeps one failure record per thread and turns result codes into readable messages. Fail stores a
 * code with its detail and hands the code back, so a caller can record and return in one
 * statement. ErrorText later joins the fixed text from kTexts with that detail, provided the
 * recorded code is the one asked about. CopyText then fits such text into a caller's fixed-size
 * buffer. Successful calls don't clear the record; it stays until the same thread fails again.
 */
#include "errors.h"

#include <cstdio>
#include <cstring>

namespace engine {
namespace {

struct LastFailure {
    DBIResult code = DBIERR_NONE;
    std::string detail;
};

// One record per thread, so no lock is needed, but a failure must be read on the thread that
// reported it.
thread_local LastFailure t_lastFailure;

struct CodeText {
    DBIResult code;
    const char* text;
};

constexpr CodeText kTexts[] = {
    {DBIERR_NONE, "Operation succeeded"},
    {DBIERR_NOTINITIALIZED, "Database engine not initialized"},
    {DBIERR_INVALIDHNDL, "Invalid handle"},
    {DBIERR_INVALIDPARAM, "Invalid parameter"},
    {DBIERR_NOMEMORY, "Insufficient memory for this operation"},
    {DBIERR_INVALIDVERSION, "Interface version not supported"},
    {DBIERR_NOTSUPPORTED, "Operation not supported"},
    {DBIERR_BOF, "At beginning of table"},
    {DBIERR_EOF, "At end of table"},
    {DBIERR_NOCURRREC, "No current record"},
    {DBIERR_STALERECORD, "Record buffer no longer holds the current row"},
    {DBIERR_NOCONFIG, "Engine configuration not found"},
    {DBIERR_BADCONFIG, "Engine configuration is invalid"},
    {DBIERR_UNKNOWNDB, "Unknown database alias"},
    {DBIERR_NODEFAULTDB, "No default database configured"},
    {DBIERR_UNKNOWNDRIVER, "Unknown driver type"},
    {DBIERR_CANTOPENDB, "Cannot open database"},
    {DBIERR_INVALIDPASSWORD, "Login failed"},
    {DBIERR_SERVERUNAVAILABLE, "Database server unavailable"},
    {DBIERR_SQLERROR, "SQL error"},
    {DBIERR_READONLYDB, "Database is read-only"},
    {DBIERR_MULTIPLESTMTS, "Only one SQL statement may be executed at a time"},
    {DBIERR_NOSUCHTABLE, "Table does not exist"},
    {DBIERR_EMPTYSTMT, "No SQL statement given"},
    {DBIERR_DRIVERERROR, "Database driver error"},
    {DBIERR_NULINSQL, "The SQL text holds a NUL byte; nothing was run"},
    {DBIERR_OUTOFRANGE, "Value out of range for its field type"},
    {DBIERR_DBNOTOPEN, "Database is not open"},
    {DBIERR_NOFIELDDESCS, "No field descriptions available"},
};

}  // namespace

DBIResult Fail(DBIResult code, std::string_view detail) {
    t_lastFailure.code = code;
    // An omitted detail is empty and so erases the previous one, which keeps an old detail from
    // being attached to a new code.
    t_lastFailure.detail.assign(detail.data(), detail.size());
    return code;
}

const char* BaseText(DBIResult code) {
    for (const CodeText& entry : kTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Must be an empty string rather than null, because ErrorText builds a std::string from the
    // result.
    return "";
}

std::string ErrorText(DBIResult code) {
    std::string text = BaseText(code);
    if (text.empty()) {
        char buffer[48];
        // Pads to at least four hex digits: an unlisted code 0x2A reads "Engine error 0x002A".
        std::snprintf(buffer, sizeof buffer, "Engine error 0x%04X", code);
        text = buffer;
    }
    if (code != DBIERR_NONE && t_lastFailure.code == code && !t_lastFailure.detail.empty()) {
        text += ": ";
        text += t_lastFailure.detail;
    }
    return text;
}

void CopyText(std::string_view text, char* buffer, std::size_t size) {
    if (size == 0) {
        return;
    }
    // Reserves one byte for the terminator; size is at least 1 here, so the subtraction cannot
    // wrap.
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n < text.size()) {
        // Step back over continuation bytes so no character is split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            // Cutting "aé" (61 C3 A9) for a 3-byte buffer starts at n = 2, sees A9, and backs up
            // to 1, leaving "a".
            --n;
        }
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace engine
