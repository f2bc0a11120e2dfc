// How mtab fails: an exit status and one line on standard error.
//
// Every command returns a Failure (or none). The line reads
//   mtab: <command>: <what>: <MAPI code name> (<detail>)
// where the code name and detail are left out when there is none. The
// detail is what the subsystem said (LastError, the providers left out).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "mapi/mapidefs.h"

namespace mtab {

enum ExitStatus : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNotFound = 3,
    kExitAmbiguous = 4,
    kExitCancelled = 5,
    kExitExists = 6,
};

struct Failure {
    Failure(int exit, std::string what, HRESULT code = S_OK, std::string detail = {})
        : nExit(exit), strWhat(std::move(what)), hr(code), strDetail(std::move(detail)) {}

    int nExit = kExitFailed;
    std::string strWhat;
    HRESULT hr = S_OK;      // S_OK: no code to name
    std::string strDetail;  // may be empty
};

using Result = std::optional<Failure>;

// The symbolic name of a MAPI code ("MAPI_E_NOT_FOUND"), or its value in
// hexadecimal ("0x80040999") when it has none.
std::string CodeName(HRESULT hr);

// The exit status a MAPI code means for the user: not found 3, ambiguous 4,
// cancelled 5, exists 6, anything else 1.
int ExitFor(HRESULT hr);

// A failure of a MAPI call, its status chosen by ExitFor.
Failure MapiFailure(const std::string& strWhat, HRESULT hr, const std::string& strDetail = {});

// The failure as a user reads it: "<what>: <MAPI code name> (<detail>)",
// the code name and detail left out when there is none.
std::string FailureText(const Failure& failure);

// Writes the failure's line for command strCommand on standard error.
void Report(const std::string& strCommand, const Failure& failure);

}  // namespace mtab
