/*
 * Keeps a list of advise sinks by key and passes notifications on to those whose key and event
 * mask match. Subscribe and Unsubscribe change the registrations under a mutex. Notify collects
 * its deliveries under the same mutex, but calls the sinks after letting it go.
 */
#include "notify.h"

#include <vector>

#include "mapi/objectbase.h"

namespace mapi {

HRESULT CNotificationEngine::Subscribe(LPNOTIFKEY lpKey, ULONG ulEventMask, ULONG ulFlags,
                                       LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpKey || !lpAdviseSink || !lpulConnection) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpulConnection = 0;
        if (lpKey->cb == 0 || ulEventMask == 0) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // NOTIFY_SYNC is accepted but not stored; Notify calls its sinks directly in any case.
        if (ulFlags & ~NOTIFY_SYNC) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        std::string key(reinterpret_cast<const char*>(lpKey->ab), lpKey->cb);
        std::lock_guard<std::mutex> lock(m_mutex);
        ULONG_PTR connection = m_ulNextConnection++;
        m_registrations.emplace(connection,
                                Registration{std::move(key), ulEventMask,
                                             ComPtr<IMAPIAdviseSink>::AddRefOf(lpAdviseSink)});
        *lpulConnection = connection;
        return S_OK;
    });
}

HRESULT CNotificationEngine::Unsubscribe(ULONG_PTR ulConnection) {
    return mapi::Guarded([&]() -> HRESULT {
        ComPtr<IMAPIAdviseSink> sink;  // released after the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_registrations.find(ulConnection);
        if (found == m_registrations.end()) {
            return MAPI_E_NOT_FOUND;
        }
        // Moving the reference out lets erase run without releasing the sink, whose release could
        // run foreign code under the lock.
        sink = std::move(found->second.sink);
        m_registrations.erase(found);
        return S_OK;
    });
}

HRESULT CNotificationEngine::Notify(LPNOTIFKEY lpKey, ULONG cNotification,
                                    LPNOTIFICATION lpNotifications, ULONG* lpulFlags) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpKey || (cNotification && !lpNotifications)) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (lpulFlags) {
            *lpulFlags = 0;
        }
        std::string key(reinterpret_cast<const char*>(lpKey->ab), lpKey->cb);
        struct Delivery {
            ComPtr<IMAPIAdviseSink> sink;
            std::vector<NOTIFICATION> notifications;
        };
        // Each delivery holds its own sink reference, so a sink unsubscribed meanwhile stays alive
        // and may still get this call. The notifications are shallow copies whose inner pointers
        // belong to the caller, which is enough because they are used before Notify returns.
        std::vector<Delivery> deliveries;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [connection, registration] : m_registrations) {
                if (registration.key != key) {
                    continue;
                }
                Delivery delivery{registration.sink, {}};
                for (ULONG i = 0; i < cNotification; ++i) {
                    // One shared bit is enough: a mask of 0x6 takes events 0x2 and 0x4 but not
                    // 0x8.
                    if (lpNotifications[i].ulEventType & registration.ulEventMask) {
                        delivery.notifications.push_back(lpNotifications[i]);
                    }
                }
                if (delivery.notifications.empty()) {
                    continue;
                }
                deliveries.push_back(std::move(delivery));
            }
        }
        bool cancelled = false;
        // With the lock released, a sink may subscribe or unsubscribe from within OnNotify without
        // a deadlock.
        for (Delivery& delivery : deliveries) {
            ULONG answer = delivery.sink->OnNotify(
                static_cast<ULONG>(delivery.notifications.size()), delivery.notifications.data());
            // The answer is only noted for lpulFlags; the remaining sinks are still called.
            if (answer & CALLBACK_DISCONTINUE) {
                cancelled = true;
            }
        }
        if (cancelled && lpulFlags) {
            *lpulFlags = NOTIFY_CANCELED;
        }
        return S_OK;
    });
}

std::size_t CNotificationEngine::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registrations.size();
}

}  // namespace mapi
