#include "mtdb32/BdeEngineUser.h"

#include <mutex>

std::atomic<int> g_bEngineUp{0};
std::atomic<std::int32_t> g_nEngineUsers{0};
thread_local char g_szErrorText[128];

namespace {

// Serialises engine start and stop: without it, two first opens could both
// start the engine, or an open could count itself a user of an engine that
// a concurrent last close is shutting down.
std::mutex g_engineLock;

constexpr std::uint32_t kConfigurationMode = 7;

}  // namespace

int CBdeEngineUser::PreOpen() {
    std::lock_guard<std::mutex> lock(g_engineLock);
    if (!g_bEngineUp) {
        g_bEngineUp = DbiInit(DBIINTFVER, nullptr) == DBIERR_NONE ? 1 : 0;
        hDBISes session = nullptr;
        if (g_bEngineUp && DbiGetCurrSession(&session) == DBIERR_NONE) {
            DbiSetProp(session, sesCFGMODE, kConfigurationMode);
        }
    }
    g_nEngineUsers.fetch_add(1);
    return g_bEngineUp;
}

int CBdeEngineUser::PostClose() {
    std::lock_guard<std::mutex> lock(g_engineLock);
    if (g_nEngineUsers.fetch_sub(1) - 1 != 0) {
        return g_bEngineUp;
    }
    if (g_bEngineUp) {
        g_bEngineUp = DbiExit() != DBIERR_NONE ? 1 : 0;
    }
    return g_bEngineUp;
}

const char* CBdeEngineUser::GetErrorString(unsigned short code) {
    DbiGetErrorString(code, g_szErrorText);
    return g_szErrorText;
}
