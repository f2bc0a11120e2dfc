// Engine start and stop shared by every object of the library.
//
// The engine is started by the first open in the process and stopped after
// the last close, whoever opened it. g_nEngineUsers counts the PreOpen calls
// not yet matched by PostClose; it changes only atomically. Start and stop
// themselves run under one process-wide lock, so concurrent first opens
// start the engine once. Each thread has its own error-text buffer.
#ifndef MTDB32_BDEENGINEUSER_H_
#define MTDB32_BDEENGINEUSER_H_

#include <atomic>
#include <cstdint>

#include "engine/dbi.h"

// Non-zero while the engine has been started and not yet shut down.
extern std::atomic<int> g_bEngineUp;
// Number of PreOpen calls not yet matched by PostClose.
extern std::atomic<std::int32_t> g_nEngineUsers;
// The last text GetErrorString gave out on this thread; zero-terminated.
extern thread_local char g_szErrorText[128];

// Root of the library's classes: every object can start and stop the engine
// and describe a result code. It has no data; the state above is
// process-wide.
class CBdeEngineUser {
public:
    // Writes the engine's text for `code` into this thread's g_szErrorText
    // and returns it. The text stays valid until the next call on the same
    // thread; two calls on one thread return the same buffer.
    virtual const char* GetErrorString(unsigned short code);

protected:
    CBdeEngineUser() = default;
    CBdeEngineUser(const CBdeEngineUser&) = default;
    CBdeEngineUser& operator=(const CBdeEngineUser&) = default;
    ~CBdeEngineUser() = default;

    // Starts the engine if it is down (version 400, then the session's
    // sesCFGMODE property set to 7) and counts one more user, whether or not
    // the engine came up. Returns non-zero when the engine is up.
    [[nodiscard]] virtual int PreOpen();

    // Counts one user less; the call that brings the count to 0 shuts the
    // engine down. Returns non-zero while the engine is still up (including
    // when its exit failed).
    [[nodiscard]] virtual int PostClose();
};

#endif  // MTDB32_BDEENGINEUSER_H_
