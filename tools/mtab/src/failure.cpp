/*
 * Turns a MAPI result code into what the user meets: an exit status, a symbolic name and one line
 * on stderr. MapiFailure picks the status when the failure is made, while the name is looked up
 * only when FailureText builds the text. Report puts the command in front of that text and keeps
 * the whole on a single line.
 */
#include "failure.h"

#include <cstdio>

#include "mapi/mapicode.h"
#include "mapi/util.h"

namespace mtab {
namespace {

struct CodeEntry {
    HRESULT hr;
    const char* pszName;
};

// The # operator takes the argument as spelled, before it is expanded, so one token gives both the
// numeric value and its printed name, and the two cannot drift apart.
#define MTAB_CODE(name) \
    { name, #name }
// Searched from the top, so if two constants had the same value the earlier one would give the
// name. A code left out is still reported, as hexadecimal.
constexpr CodeEntry kCodes[] = {
    MTAB_CODE(MAPI_E_CALL_FAILED),
    MTAB_CODE(MAPI_E_NOT_ENOUGH_MEMORY),
    MTAB_CODE(MAPI_E_INVALID_PARAMETER),
    MTAB_CODE(MAPI_E_INTERFACE_NOT_SUPPORTED),
    MTAB_CODE(MAPI_E_NO_ACCESS),
    MTAB_CODE(MAPI_E_NO_SUPPORT),
    MTAB_CODE(MAPI_E_BAD_CHARWIDTH),
    MTAB_CODE(MAPI_E_STRING_TOO_LONG),
    MTAB_CODE(MAPI_E_UNKNOWN_FLAGS),
    MTAB_CODE(MAPI_E_INVALID_ENTRYID),
    MTAB_CODE(MAPI_E_INVALID_OBJECT),
    MTAB_CODE(MAPI_E_OBJECT_CHANGED),
    MTAB_CODE(MAPI_E_OBJECT_DELETED),
    MTAB_CODE(MAPI_E_BUSY),
    MTAB_CODE(MAPI_E_NOT_ENOUGH_DISK),
    MTAB_CODE(MAPI_E_NOT_ENOUGH_RESOURCES),
    MTAB_CODE(MAPI_E_NOT_FOUND),
    MTAB_CODE(MAPI_E_VERSION),
    MTAB_CODE(MAPI_E_LOGON_FAILED),
    MTAB_CODE(MAPI_E_SESSION_LIMIT),
    MTAB_CODE(MAPI_E_USER_CANCEL),
    MTAB_CODE(MAPI_E_UNABLE_TO_ABORT),
    MTAB_CODE(MAPI_E_NETWORK_ERROR),
    MTAB_CODE(MAPI_E_DISK_ERROR),
    MTAB_CODE(MAPI_E_TOO_COMPLEX),
    MTAB_CODE(MAPI_E_BAD_COLUMN),
    MTAB_CODE(MAPI_E_EXTENDED_ERROR),
    MTAB_CODE(MAPI_E_COMPUTED),
    MTAB_CODE(MAPI_E_CORRUPT_DATA),
    MTAB_CODE(MAPI_E_UNCONFIGURED),
    MTAB_CODE(MAPI_E_FAILONEPROVIDER),
    MTAB_CODE(MAPI_E_UNKNOWN_CPID),
    MTAB_CODE(MAPI_E_UNKNOWN_LCID),
    MTAB_CODE(MAPI_E_PASSWORD_CHANGE_REQUIRED),
    MTAB_CODE(MAPI_E_PASSWORD_EXPIRED),
    MTAB_CODE(MAPI_E_INVALID_WORKSTATION_ACCOUNT),
    MTAB_CODE(MAPI_E_INVALID_ACCESS_TIME),
    MTAB_CODE(MAPI_E_ACCOUNT_DISABLED),
    MTAB_CODE(MAPI_E_END_OF_SESSION),
    MTAB_CODE(MAPI_E_UNKNOWN_ENTRYID),
    MTAB_CODE(MAPI_E_MISSING_REQUIRED_COLUMN),
    MTAB_CODE(MAPI_W_NO_SERVICE),
    MTAB_CODE(MAPI_E_BAD_VALUE),
    MTAB_CODE(MAPI_E_INVALID_TYPE),
    MTAB_CODE(MAPI_E_TYPE_NO_SUPPORT),
    MTAB_CODE(MAPI_E_UNEXPECTED_TYPE),
    MTAB_CODE(MAPI_E_TOO_BIG),
    MTAB_CODE(MAPI_E_DECLINE_COPY),
    MTAB_CODE(MAPI_E_UNEXPECTED_ID),
    MTAB_CODE(MAPI_W_ERRORS_RETURNED),
    MTAB_CODE(MAPI_E_UNABLE_TO_COMPLETE),
    MTAB_CODE(MAPI_E_TIMEOUT),
    MTAB_CODE(MAPI_E_TABLE_EMPTY),
    MTAB_CODE(MAPI_E_TABLE_TOO_BIG),
    MTAB_CODE(MAPI_E_INVALID_BOOKMARK),
    MTAB_CODE(MAPI_E_COLLISION),
    MTAB_CODE(MAPI_E_NOT_INITIALIZED),
    MTAB_CODE(MAPI_E_AMBIGUOUS_RECIP),
};
#undef MTAB_CODE

}  // namespace

std::string CodeName(HRESULT hr) {
    for (const CodeEntry& entry : kCodes) {
        if (entry.hr == hr) {
            return entry.pszName;
        }
    }
    return mapi::HexCode(static_cast<ULONG>(hr));
}

// Codes without a status of their own give 1, so a new distinct status needs a branch here as well
// as a value in ExitStatus.
int ExitFor(HRESULT hr) {
    if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_UNKNOWN_ENTRYID) {
        return kExitNotFound;
    }
    if (hr == MAPI_E_AMBIGUOUS_RECIP) {
        return kExitAmbiguous;
    }
    if (hr == MAPI_E_USER_CANCEL) {
        return kExitCancelled;
    }
    if (hr == MAPI_E_COLLISION) {
        return kExitExists;
    }
    return kExitFailed;
}

// Status and code come from the same hr. Failures that no MAPI call caused are built directly as a
// Failure, with S_OK for the code.
Failure MapiFailure(const std::string& strWhat, HRESULT hr, const std::string& strDetail) {
    return Failure{ExitFor(hr), strWhat, hr, strDetail};
}

// For example, "cannot read 0A" with MAPI_E_NOT_FOUND and the detail "gone" gives "cannot read 0A:
// MAPI_E_NOT_FOUND (gone)". With S_OK and no detail only "cannot read 0A" is left.
std::string FailureText(const Failure& failure) {
    std::string text = failure.strWhat;
    if (failure.hr != S_OK) {
        text += ": " + CodeName(failure.hr);
    }
    if (!failure.strDetail.empty()) {
        text += " (" + failure.strDetail + ")";
    }
    return text;
}

void Report(const std::string& strCommand, const Failure& failure) {
    std::string line = "mtab: ";
    if (!strCommand.empty()) {
        line += strCommand + ": ";
    }
    // The closing newline is added after the loop below, which would otherwise turn it into a
    // space. A CR LF pair inside a detail becomes two spaces.
    line += FailureText(failure);
    // One line: a detail spanning lines is joined.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace mtab
