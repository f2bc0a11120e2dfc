// The provider's configuration: the six properties of its profile section,
// how they are read and completed, and the configuration check that both
// the logon (silently) and ServiceEntry (with messages) run.
//
// Only a value under its full tag counts: a PT_STRING8 string for the five
// texts, 16 PT_BINARY bytes for the provider UID. Because a section keeps
// one value per property identifier whatever its type, the UID is only
// ever completed with HrSetOnePropIfAbsent: of two first logons one UID
// wins and both use it, and a standing value of another type is never
// replaced (the configuration then counts as broken).
#pragma once

#include <memory>
#include <string>

#include "Secret.h"
#include "mapi/interfaces.h"

class CQueryAccess;

namespace mtadbk {

// The six configuration tags in their fixed order.
inline constexpr ULONG kConfigTagCount = 6;
extern const SizedSPropTagArray<kConfigTagCount> kConfigTags;

struct ABConfig {
    std::string strDisplayName = "Marrowby Tessaline";
    std::string strConfigFile;
    std::string strAlias;
    std::string strUserName;
    CSecretText password;
    MAPIUID uid{};
    bool bHaveUid = false;  // uid holds the section's standing UID
    ULONG ulTaken = 0;      // bit i: text i came from the section or the caller
};

// Which texts CompleteConfig stores.
enum class WriteTexts { kNone, kMissing, kAll };

// Whether value is a provider UID under its full tag: 16 binary bytes.
bool IsUidValue(const SPropValue& value);

// Takes each of the six values found under its full tag from lpValues
// (a GetProps answer, or values given to ServiceEntry); absent ones keep
// what *pConfig holds. A UID is taken only when bTakeUid.
void TakeConfigValues(const SPropValue* lpValues, ULONG cValues, bool bTakeUid, ABConfig* pConfig);

// Wipes the text of each PR_DB_PASSWORD value of lpValues: a copy of the
// password that MAPI handed out and that is about to be freed.
void WipePasswordValues(LPSPropValue lpValues, ULONG cValues);

// Reads the section's six values into *pConfig (defaults where absent).
HRESULT ReadConfig(LPPROFSECT lpSection, ABConfig* pConfig);

// Stores the five texts (all of them, only those the section lacked, or
// none) and completes the UID: when the section holds none, lpCandidate (a
// UID given by the caller) or a new one from lpSupport is stored with
// HrSetOnePropIfAbsent, and the value that then stands is adopted.
// MAPI_E_UNCONFIGURED when the standing value is not 16 binary bytes; the
// value stays as it is.
HRESULT CompleteConfig(LPPROFSECT lpSection, LPMAPISUP lpSupport, const MAPIUID* lpCandidate,
                       WriteTexts texts, ABConfig* pConfig);

// The configuration check. Accepts a configuration when the mapping-profile
// file exists (a readable regular file), the profile loads, its database
// opens (with the configured alias, or failing that with the profile's own,
// which never changes the stored alias) and the root's query opens. With
// bShowMessages each failure is told in a message box owned by ulUIParam.
// Returns S_OK, MAPI_E_UNCONFIGURED or MAPI_E_NOT_ENOUGH_MEMORY. On S_OK
// and when pQuery is not null, the open query object is handed over
// (otherwise it is discarded before the call returns).
HRESULT ValidateConfig(const ABConfig& config, bool bShowMessages, ULONG_PTR ulUIParam,
                       std::unique_ptr<CQueryAccess>* pQuery);

}  // namespace mtadbk
