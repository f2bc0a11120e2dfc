/*
 * Serves a MAPI provider's support calls by passing them on to the session, the notification
 * engine, the profile store or the dialog renderer. Calls that need the session take a counted
 * reference through AcquireSession, so a concurrent DetachSession cannot pull it away halfway;
 * once detached, those calls fail with an error code. Address book work goes through
 * OpenAddressBook, which itself asks the session. Notifications, profile sections, new UIDs and
 * property sheets use no session and keep working after the detach. The mutex guards the session
 * pointer alone; the scope and provider index are not changed after construction.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/renderer.h"
#include "propconv.h"
#include "sessionimpl.h"

namespace mapi {

// The session pointer is stored without AddRef, so DetachSession has to run before the session
// goes away.
CMAPISupportImpl::CMAPISupportImpl(SupportScope scope, CSession* pSession, std::size_t nProvider)
    : m_scope(std::move(scope)), m_pSession(pSession), m_nProvider(nProvider) {
    // A scope without an engine gets a private one, which lets Subscribe, Unsubscribe and Notify
    // use the pointer without a null test. A scope that brings one shares it with the other
    // holders.
    if (!m_scope.notifications) {
        m_scope.notifications = std::make_shared<CNotificationEngine>();
    }
}

// Later calls to AcquireSession return null. A call that already holds its reference carries on
// with the session until it releases it.
void CMAPISupportImpl::DetachSession() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pSession = nullptr;
}

// Returns a reference the caller must release, or null after DetachSession. Test and AddRef happen
// under one lock; otherwise a detach could fall between them and leave the caller with a dead
// pointer.
CSession* CMAPISupportImpl::AcquireSession() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pSession) {
        m_pSession->AddRef();
    }
    return m_pSession;
}

// No error details are kept here, so the result pointer is null even on success and callers must
// test it before reading.
HRESULT CMAPISupportImpl::GetLastError(HRESULT, ULONG ulFlags, LPMAPIERROR* lppMAPIError) {
    if (!lppMAPIError) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppMAPIError = nullptr;
    return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : S_OK;
}

HRESULT CMAPISupportImpl::GetMemAllocRoutines(LPALLOCATEBUFFER* lpAllocateBuffer,
                                              LPALLOCATEMORE* lpAllocateMore,
                                              LPFREEBUFFER* lpFreeBuffer) {
    // All three pointers are required, and none is written when one is missing.
    if (!lpAllocateBuffer || !lpAllocateMore || !lpFreeBuffer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpAllocateBuffer = MAPIAllocateBuffer;
    *lpAllocateMore = MAPIAllocateMore;
    *lpFreeBuffer = MAPIFreeBuffer;
    return S_OK;
}

HRESULT CMAPISupportImpl::Subscribe(LPNOTIFKEY lpKey, ULONG ulEventMask, ULONG ulFlags,
                                    LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
    return mapi::Guarded([&]() -> HRESULT {
        return m_scope.notifications->Subscribe(lpKey, ulEventMask, ulFlags, lpAdviseSink,
                                                lpulConnection);
    });
}

// The connection number goes to the engine that Subscribe used, since the scope's engine is never
// replaced after construction.
HRESULT CMAPISupportImpl::Unsubscribe(ULONG_PTR ulConnection) {
    return mapi::Guarded(
        [&]() -> HRESULT { return m_scope.notifications->Unsubscribe(ulConnection); });
}

HRESULT CMAPISupportImpl::Notify(LPNOTIFKEY lpKey, ULONG cNotification,
                                 LPNOTIFICATION lpNotifications, ULONG* lpulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        return m_scope.notifications->Notify(lpKey, cNotification, lpNotifications, lpulFlags);
    });
}

// Arguments and flags are checked before the session is asked for, so a bad call gets the same
// error whether or not a session is attached.
HRESULT CMAPISupportImpl::ModifyStatusRow(ULONG cValues, LPSPropValue lpColumnVals, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        if (cValues == 0 || !lpColumnVals) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (ulFlags & ~STATUSROW_UPDATE) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        ComPtr<CSession> session(AcquireSession());
        if (!session) {
            // Without a session the provider UID picks the error: a scope that has one reports
            // that the session ended, a scope without one reports that the call is not supported.
            return m_scope.providerUid.empty() ? MAPI_E_NO_SUPPORT : MAPI_E_END_OF_SESSION;
        }
        return session->ModifyStatusRow(m_nProvider, cValues, lpColumnVals, ulFlags);
    });
}

HRESULT CMAPISupportImpl::OpenProfileSection(LPMAPIUID lpUid, ULONG ulFlags,
                                             LPPROFSECT* lppProfileObj) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppProfileObj) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppProfileObj = nullptr;
        // The out pointer is already null here, so every later failure leaves the caller with
        // null.
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (m_scope.strProfile.empty()) {
            return MAPI_E_NOT_FOUND;
        }
        std::string uid;
        if (lpUid) {
            uid = UidBytes(*lpUid);
        } else {
            // With no UID given, the provider's own section is opened, or the service's when the
            // scope names no provider. If both are empty there is no section to open and the call
            // ends in MAPI_E_NOT_FOUND.
            uid = m_scope.providerUid.empty() ? m_scope.serviceUid : m_scope.providerUid;
        }
        if (uid.empty()) {
            return MAPI_E_NOT_FOUND;
        }
        return HrOpenProfileSection(m_scope.store, m_scope.strProfile, UidFromBytes(uid), ulFlags,
                                    lppProfileObj);
    });
}

HRESULT CMAPISupportImpl::NewUID(LPMAPIUID lpMuid) {
    if (!lpMuid) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // getrandom may deliver fewer bytes than asked for, so the loop goes on until the array is
    // full. If the first call yields 10 of the 16 bytes, the next asks for 6 at offset 10. On
    // failure the UID may be partly overwritten.
    std::size_t filled = 0;
    while (filled < sizeof lpMuid->ab) {
        ssize_t got = getrandom(lpMuid->ab + filled, sizeof lpMuid->ab - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it delivered bytes; filled is unchanged and the
            // same request is repeated.
            if (errno == EINTR) {
                continue;
            }
            return MAPI_E_CALL_FAILED;
        }
        filled += static_cast<std::size_t>(got);
    }
    return S_OK;
}

HRESULT CMAPISupportImpl::SetProviderUID(LPMAPIUID lpProviderID, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpProviderID) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (ulFlags != 0) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        ComPtr<CSession> session(AcquireSession());
        if (!session) {
            // Same choice of error as in ModifyStatusRow.
            return m_scope.providerUid.empty() ? MAPI_E_NO_SUPPORT : MAPI_E_END_OF_SESSION;
        }
        return session->AddRoute(m_nProvider, *lpProviderID);
    });
}

// Opens the session's address book for this one call and lets it compare. Without a session the
// error from OpenAddressBook is returned and lpulResult is not touched.
HRESULT CMAPISupportImpl::CompareEntryIDs(ULONG cbEntry1, LPENTRYID lpEntry1, ULONG cbEntry2,
                                          LPENTRYID lpEntry2, ULONG ulCompareFlags,
                                          ULONG* lpulResult) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IAddrBook> book;
        if (HRESULT hr = OpenAddressBook(nullptr, 0, book.put()); FAILED(hr)) {
            return hr;
        }
        return book->CompareEntryIDs(cbEntry1, lpEntry1, cbEntry2, lpEntry2, ulCompareFlags,
                                     lpulResult);
    });
}

HRESULT CMAPISupportImpl::OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                    ULONG ulOpenFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IAddrBook> book;
        if (HRESULT hr = OpenAddressBook(nullptr, 0, book.put()); FAILED(hr)) {
            return hr;
        }
        return book->OpenEntry(cbEntryID, lpEntryID, lpInterface, ulOpenFlags, lpulObjType, lppUnk);
    });
}

HRESULT CMAPISupportImpl::Details(ULONG_PTR* lpulUIParam, LPVOID lpfnDismiss,
                                  LPVOID lpvDismissContext, ULONG cbEntryID, LPENTRYID lpEntryID,
                                  LPVOID lpfButtonCallback, LPVOID lpvButtonContext,
                                  LPTSTR lpszButtonText, ULONG ulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IAddrBook> book;
        if (HRESULT hr = OpenAddressBook(nullptr, 0, book.put()); FAILED(hr)) {
            return hr;
        }
        return book->Details(lpulUIParam, lpfnDismiss, lpvDismissContext, cbEntryID, lpEntryID,
                             lpfButtonCallback, lpvButtonContext, lpszButtonText, ulFlags);
    });
}

HRESULT CMAPISupportImpl::DoConfigPropsheet(ULONG_PTR ulUIParam, ULONG ulFlags, LPTSTR lpszTitle,
                                            LPMAPITABLE lpDisplayTable, LPMAPIPROP lpConfigData,
                                            ULONG ulTopPage) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpDisplayTable || !lpConfigData) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // Tested ahead of the general flag check so that a request for wide strings gets its own
        // error instead of MAPI_E_UNKNOWN_FLAGS.
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (ulFlags != 0) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        // The renderer takes the title as a std::string, which must not be built from a null
        // pointer.
        return GetRenderer()->ShowSheet(ulUIParam, SheetMode::Configure, lpszTitle ? lpszTitle : "",
                                        lpDisplayTable, lpConfigData, ulTopPage);
    });
}

HRESULT CMAPISupportImpl::OpenAddressBook(LPCIID lpInterface, ULONG ulFlags,
                                          LPADRBOOK* lppAdrBook) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppAdrBook) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppAdrBook = nullptr;
        ComPtr<CSession> session(AcquireSession());
        if (!session) {
            // Unlike ModifyStatusRow and SetProviderUID, this does not look at the provider UID.
            // CompareEntryIDs, OpenEntry and Details pass this code on to their callers.
            return MAPI_E_NO_SUPPORT;
        }
        return session->OpenAddressBook(0, lpInterface, ulFlags, lppAdrBook);
    });
}

}  // namespace mapi
