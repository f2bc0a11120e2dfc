// MAPI's memory service. Blocks from MAPIAllocateBuffer are parents; blocks
// from MAPIAllocateMore hang on a parent and are freed with it, so a
// property array and every string inside it go with one MAPIFreeBuffer.
//
// All functions are safe across threads. Allocation failures are results
// (MAPI_E_NOT_ENOUGH_MEMORY), never exceptions.
#pragma once

#include <memory>

#include "mapi/interfaces.h"
#include "mapi/mapidefs.h"

// Allocates cbSize bytes (zero-filled) as a new parent block. A null
// lppBuffer gives MAPI_E_INVALID_PARAMETER; on failure *lppBuffer is null.
SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);

// Allocates cbSize bytes (zero-filled) tied to lpObject, which is a block
// from MAPIAllocateBuffer or itself a block from MAPIAllocateMore (then the
// new block joins the same parent). The block lives until its parent is
// freed; it is never freed alone. A null lpObject or lppBuffer gives
// MAPI_E_INVALID_PARAMETER.
SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);

// Frees a parent block and every block chained to it. Null is accepted and
// does nothing. Freeing a chained block alone does nothing (its parent
// owns it). Always returns 0.
ULONG MAPIFreeBuffer(LPVOID lpBuffer);

// The process-wide allocator object. Returns it with one more reference
// for the caller, who releases it (the object itself is never destroyed).
LPMALLOC MAPIGetDefaultMalloc();

// ---------------------------------------------------------------------------
// Test hooks, so that every out-of-memory path can be tried:
//
//   for (ULONG n = 1;; ++n) {
//       MAPIFailAllocation(n);
//       HRESULT hr = Operation();
//       bool bReached = !MAPIAllocationFailurePending();
//       MAPIFailAllocation(0);
//       if (!bReached) break;          // the operation needs < n blocks
//       EXPECT_EQ(hr, MAPI_E_NOT_ENOUGH_MEMORY);
//   }
//
// The count applies to the calling thread only, so other threads'
// allocations do not move it.

// Makes the nth allocation (MAPIAllocateBuffer or MAPIAllocateMore) from
// now on this thread fail; 0 turns the hook off.
void MAPIFailAllocation(ULONG n);
// True while an armed failure has not happened yet.
bool MAPIAllocationFailurePending();
// Blocks (parents and chained blocks) currently allocated in the process.
ULONG MAPILiveBlockCount();

namespace mapi {

// Frees what a MAPI call handed out: a row set or an address list entry by
// entry (FreeProws, FreePadrlist: their rows are separate blocks), any
// other block with MAPIFreeBuffer.
struct MAPIBlockFree {
    void operator()(void* p) const noexcept { MAPIFreeBuffer(p); }
    void operator()(SRowSet* p) const noexcept;
    void operator()(ADRLIST* p) const noexcept;
};

// The owner of one MAPI block: MAPIBlock<SPropValue> values(lpProps).
template <class T>
using MAPIBlock = std::unique_ptr<T, MAPIBlockFree>;

}  // namespace mapi
