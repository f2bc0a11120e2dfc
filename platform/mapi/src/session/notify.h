// The notification engine behind IMAPISupport::Subscribe, Unsubscribe and
// Notify: registrations keyed by a notification key of any length,
// compared whole. Notify delivers synchronously on the caller's thread to
// every registration with the same key whose event mask takes at least one
// of the notifications, handing each sink only the notifications it asked
// for. Sinks are called without the engine's lock held, so a sink may
// subscribe or unsubscribe from inside OnNotify. Safe across threads.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"

namespace mapi {

class CNotificationEngine {
public:
    HRESULT Subscribe(LPNOTIFKEY lpKey, ULONG ulEventMask, ULONG ulFlags,
                      LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection);
    // MAPI_E_NOT_FOUND for a connection that is not registered.
    HRESULT Unsubscribe(ULONG_PTR ulConnection);
    HRESULT Notify(LPNOTIFKEY lpKey, ULONG cNotification, LPNOTIFICATION lpNotifications,
                   ULONG* lpulFlags);
    std::size_t Count() const;

private:
    struct Registration {
        std::string key;
        ULONG ulEventMask;
        ComPtr<IMAPIAdviseSink> sink;
    };
    mutable std::mutex m_mutex;
    std::map<ULONG_PTR, Registration> m_registrations;
    ULONG_PTR m_ulNextConnection = 1;
};

}  // namespace mapi
