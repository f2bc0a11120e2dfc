/*
 * Keeps the current set of MAPI memory routines and builds the provider's allocations and property
 * values on it. SetMemoryRoutines replaces the set, and the allocation helpers load the pointer
 * anew at each call. SetBinaryValue and SetStringValue copy their data into blocks tied to a
 * parent block, so the caller frees the parent alone.
 */
#include "Conventions.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "mapi/memory.h"

namespace mtadbk {
namespace {

// Process-wide: the routines MAPI last gave this module.
std::atomic<LPALLOCATEBUFFER> g_lpAllocateBuffer{MAPIAllocateBuffer};
std::atomic<LPALLOCATEMORE> g_lpAllocateMore{MAPIAllocateMore};
std::atomic<LPFREEBUFFER> g_lpFreeBuffer{MAPIFreeBuffer};

}  // namespace

void SetMemoryRoutines(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                       LPFREEBUFFER lpFreeBuffer) {
    // The three are taken together or not at all: a null among them leaves the old set standing,
    // so the pointers called below are never null.
    if (lpAllocateBuffer && lpAllocateMore && lpFreeBuffer) {
        g_lpAllocateBuffer = lpAllocateBuffer;
        g_lpAllocateMore = lpAllocateMore;
        g_lpFreeBuffer = lpFreeBuffer;
    }
}

LPALLOCATEBUFFER AllocateBufferRoutine() {
    return g_lpAllocateBuffer.load();
}
LPALLOCATEMORE AllocateMoreRoutine() {
    return g_lpAllocateMore.load();
}
LPFREEBUFFER FreeBufferRoutine() {
    return g_lpFreeBuffer.load();
}

SCODE AllocateBuffer(std::size_t cb, LPVOID* lppBuffer) {
    *lppBuffer = nullptr;
    // MAPI sizes are 32 bits wide. Without this test a request for 4294967312 bytes would be cast
    // to 16 and succeed with far too small a block.
    if (cb > ULONG_MAX) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    SCODE sc = g_lpAllocateBuffer.load()(static_cast<ULONG>(cb), lppBuffer);
    // A routine that reports success but gives no block counts as a failure too, so S_OK
    // guarantees a usable pointer.
    if (FAILED(sc) || !*lppBuffer) {
        *lppBuffer = nullptr;
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    return S_OK;
}

SCODE AllocateMore(std::size_t cb, LPVOID lpObject, LPVOID* lppBuffer) {
    *lppBuffer = nullptr;
    if (cb > ULONG_MAX) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    SCODE sc = g_lpAllocateMore.load()(static_cast<ULONG>(cb), lpObject, lppBuffer);
    if (FAILED(sc) || !*lppBuffer) {
        *lppBuffer = nullptr;
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    return S_OK;
}

void FreeBuffer(LPVOID lpBuffer) {
    if (lpBuffer) {
        g_lpFreeBuffer.load()(lpBuffer);
    }
}

HRESULT SetBinaryValue(LPSPropValue lpValue, ULONG ulPropTag, const void* pb, std::size_t cb,
                       LPVOID lpParent) {
    lpValue->ulPropTag = ulPropTag;
    lpValue->Value.bin.cb = 0;
    lpValue->Value.bin.lpb = nullptr;
    LPVOID block = nullptr;
    // Empty data still gets a block of one byte, so lpb is not null on success while cb stays 0.
    if (HRESULT hr = AllocateMore(cb ? cb : 1, lpParent, &block); FAILED(hr)) {
        return hr;
    }
    // memcpy must not be given a null pb, even for zero bytes.
    if (cb) {
        std::memcpy(block, pb, cb);
    }
    lpValue->Value.bin.cb = static_cast<ULONG>(cb);
    lpValue->Value.bin.lpb = static_cast<LPBYTE>(block);
    return S_OK;
}

HRESULT SetStringValue(LPSPropValue lpValue, ULONG ulPropTag, std::string_view text,
                       LPVOID lpParent) {
    lpValue->ulPropTag = ulPropTag;
    lpValue->Value.lpszA = nullptr;
    LPVOID block = nullptr;
    // One byte more than the view holds, as a string_view need not end in a terminator.
    if (HRESULT hr = AllocateMore(text.size() + 1, lpParent, &block); FAILED(hr)) {
        return hr;
    }
    std::memcpy(block, text.data(), text.size());
    static_cast<char*>(block)[text.size()] = '\0';
    lpValue->Value.lpszA = static_cast<char*>(block);
    return S_OK;
}

// The result is a view into the caller's text, not a copy. For the bytes 61 C3 A9 and cbMax 2,
// text[2] is the continuation byte A9, so cut falls to 1; text[1] is C3, which starts a character,
// and the single byte 61 remains.
std::string_view CutText(std::string_view text, std::size_t cbMax) {
    if (text.size() <= cbMax) {
        return text;
    }
    std::size_t cut = cbMax;
    // Back off continuation bytes (10xxxxxx) so that the cut ends before a
    // character, not inside one.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

}  // namespace mtadbk
