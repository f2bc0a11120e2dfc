// Sessions: a logon to one profile. Logging on loads every address-book
// provider the profile records (dlopen by the module name the profile
// keeps), calls its ABProviderInit and its Logon with a support object of
// its own, and keeps the logons in profile order. Logoff logs the providers
// off and shuts them down in reverse order; their modules are unloaded, in
// the same order, when the session object itself goes (the address book
// holds a reference to it), so that no object still held runs unloaded
// code.
//
// A provider whose module cannot be loaded, lacks ABProviderInit or whose
// Logon fails is left out: the session still opens with the others and
// answers MAPI_W_ERRORS_RETURNED, and ProviderErrors() says which provider
// failed and why. A failed Logon leaves no entry-identifier route behind.
//
// Entry identifiers reach the logon that registered (SetProviderUID) the
// 16 bytes at offset 4. The session's status table holds one row per
// provider that published one with ModifyStatusRow.
//
// A session is reference-counted (IUnknown); MAPILogonEx returns it with
// one reference. All methods may be called from several threads.
#pragma once

#include <string>
#include <vector>

#include "mapi/interfaces.h"

// ModifyStatusRow: merge the values into the row instead of replacing it.
inline constexpr ULONG STATUSROW_UPDATE = 0x10000000;

namespace mapi {

class CMAPISession : public IUnknown {
public:
    // Opens the address book over this session. lpInterface may be null or
    // IID_IAddrBook. The address book:
    //  - OpenEntry without an identifier gives its root container, whose
    //    hierarchy table gathers the hierarchy tables of every provider's
    //    top-level container, in provider order, with a PR_ROWID column of
    //    its own; any other identifier goes to the logon that registered the
    //    UID at its offset 4 (MAPI_E_UNKNOWN_ENTRYID when none did);
    //  - CompareEntryIDs asks that logon; identifiers of different UIDs
    //    differ;
    //  - Advise goes to that logon's Advise, Unadvise back to it;
    //  - ResolveName goes down the root hierarchy's containers that hold
    //    recipients (the search path), in hierarchy order, opening each at
    //    most once per call and none once no entry is unresolved. Each is
    //    asked ResolveNames with the entries not resolved yet; a container
    //    that answers (S_OK or MAPI_W_ERRORS_RETURNED) keeps its answer, and
    //    what it left unresolved goes to the next container. Only a
    //    container answering MAPI_E_NO_SUPPORT is searched by the address
    //    book: its contents table is opened once and restricted by PR_ANR
    //    once per name still unresolved; one row resolves the entry (the
    //    row's values replace the entry's), several make it ambiguous.
    //    Answers S_OK, MAPI_E_AMBIGUOUS_RECIP or MAPI_E_NOT_FOUND;
    //  - PrepareRecips gives each logon its own entries, then fills in the
    //    requested tags an entry still lacks from its object's GetProps;
    //  - Details opens the entry's PR_DETAILS_TABLE and shows it read-only
    //    through the renderer.
    virtual HRESULT OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                                    LPADRBOOK* lppAdrBook) = 0;
    // A view of the status table: PR_ROWID, then the values each provider
    // published (PR_PROVIDER_DISPLAY, PR_STATUS_CODE, PR_STATUS_STRING,
    // PR_DISPLAY_NAME, PR_RESOURCE_FLAGS, PR_RESOURCE_METHODS,
    // PR_RESOURCE_TYPE, PR_OBJECT_TYPE, PR_PROVIDER_DLL_NAME) and
    // PR_PROVIDER_UID, the provider's UID in the profile.
    virtual HRESULT GetStatusTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // Logs every provider off and shuts it down; later calls on the session
    // answer MAPI_E_END_OF_SESSION. A second Logoff does nothing.
    virtual HRESULT Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
    // One line per provider left out at logon: "<provider>: <reason>".
    virtual std::vector<std::string> ProviderErrors() = 0;
    // The address-book provider logons, in profile order, each with one
    // reference for the caller. For tools and tests.
    virtual HRESULT GetABLogons(std::vector<LPABLOGON>* pLogons) = 0;
    virtual const std::string& ProfileName() const = 0;
};

}  // namespace mapi

// Logs on to the profile in the default profile store
// (mapi::ProfileStore::DefaultDirectory). lpszPassword is not used (profiles
// carry no password of their own). MAPI_UNICODE in ulFlags gives
// MAPI_E_BAD_CHARWIDTH; an unknown profile MAPI_E_NOT_FOUND; a profile file
// that cannot be read its store error (mapi::ProfileAdmin::LastError says
// why). S_OK when every provider logged on, MAPI_W_ERRORS_RETURNED when some
// were left out.
MAPI_EXPORT HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPTSTR lpszProfileName, LPTSTR lpszPassword,
                                ULONG ulFlags, mapi::CMAPISession** lppSession);

// The same over the store in strProfileDirectory.
HRESULT MTLogonProfile(const std::string& strProfileDirectory, ULONG_PTR ulUIParam,
                       const std::string& strProfile, ULONG ulFlags,
                       mapi::CMAPISession** lppSession);
