// Parent and chained blocks. Each block carries a header in front of the
// caller's bytes; a parent keeps a lock-free list of its chained blocks,
// which are only ever added to and go all at once with the parent.
#include "mapi/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hands out zero-filled blocks behind a small header and frees a parent together with everything
// chained to it. The magic word tells parents from chained blocks, so MAPIAllocateMore finds the
// owner from either kind and MAPIFreeBuffer acts on parents alone. These blocks are created in
// NewBlock and destroyed in DeleteBlock, which keep the live count in step. The IMalloc object at
// the side serves plain heap memory with its own size prefix; its pointers carry no BlockHeader
// and must not be mixed with the others.
constexpr std::uint32_t kParentMagic = 0x4D504152;  // "MPAR"
constexpr std::uint32_t kChildMagic = 0x4D434844;   // "MCHD"
constexpr std::uint32_t kFreedMagic = 0x4D444544;   // "MDED"

// Sits directly in front of the caller's bytes. alignas(16) also makes its size a multiple of 16,
// so the data at header + 1 is aligned as well as the header itself.
struct alignas(16) BlockHeader {
    std::uint32_t ulMagic;
    std::uint32_t ulSize;
    BlockHeader* pParent;                   // null for a parent
    std::atomic<BlockHeader*> pFirstChild;  // parents only
    BlockHeader* pNextSibling;              // chained blocks only
};
static_assert(sizeof(BlockHeader) % 16 == 0);

std::atomic<ULONG> g_ulLiveBlocks{0};
// Per thread, so arming a failure in one thread leaves allocations in others alone. 0 means not
// armed.
thread_local ULONG t_ulFailCountdown = 0;

// True when the armed failure hook says this allocation fails.
bool FailThisAllocation() {
    if (t_ulFailCountdown == 0) {
        return false;
    }
    // With a countdown of 3, two allocations go through (3 to 2, 2 to 1) and the third fails as it
    // reaches 0, which also disarms the hook.
    return --t_ulFailCountdown == 0;
}

BlockHeader* NewBlock(ULONG cbSize, std::uint32_t ulMagic) {
    if (FailThisAllocation()) {
        return nullptr;
    }
    void* raw = std::calloc(1, sizeof(BlockHeader) + cbSize);
    if (!raw) {
        return nullptr;
    }
    auto* header = new (raw) BlockHeader{ulMagic, cbSize, nullptr, {nullptr}, nullptr};
    g_ulLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return header;
}

void DeleteBlock(BlockHeader* header) {
    header->ulMagic = kFreedMagic;
    header->~BlockHeader();
    std::free(header);
    g_ulLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

// Valid only for a pointer that DataOf produced; for any other it yields an address with no header
// behind it.
BlockHeader* HeaderOf(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}
void* DataOf(BlockHeader* header) {
    return header + 1;
}

// A process-wide allocator object that is never destroyed; its count only
// reports references.
class CDefaultMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        if (!lppvObj) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            AddRef();
            *lppvObj = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *lppvObj = nullptr;
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    ULONG AddRef() override { return ++m_ulRefs; }
    // Lowers the count but stops at 1, so surplus releases cannot wrap it below zero. A failed
    // exchange reloads ulOld, and the loop tests it again.
    ULONG Release() override {
        ULONG ulOld = m_ulRefs.load();
        while (ulOld > 1 && !m_ulRefs.compare_exchange_weak(ulOld, ulOld - 1)) {
        }
        return ulOld > 1 ? ulOld - 1 : 1;
    }
    void* Alloc(SIZE_T cb) override {
        // The size is stored in front of the data. The prefix is a whole max_align_t, wider than
        // the SIZE_T needs, so that the returned pointer keeps malloc's alignment.
        auto* p = static_cast<SIZE_T*>(std::malloc(cb + sizeof(std::max_align_t)));
        if (!p) {
            return nullptr;
        }
        *p = cb;
        return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
    }
    void* Realloc(void* pv, SIZE_T cb) override {
        if (!pv) {
            return Alloc(cb);
        }
        void* raw = static_cast<char*>(pv) - sizeof(std::max_align_t);
        // If this fails, the old block and its recorded size are untouched and pv stays valid for
        // the caller.
        auto* p = static_cast<SIZE_T*>(std::realloc(raw, cb + sizeof(std::max_align_t)));
        if (!p) {
            return nullptr;
        }
        *p = cb;
        return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
    }
    void Free(void* pv) override {
        if (pv) {
            std::free(static_cast<char*>(pv) - sizeof(std::max_align_t));
        }
    }
    SIZE_T GetSize(void* pv) override {
        if (!pv) {
            return static_cast<SIZE_T>(-1);
        }
        return *reinterpret_cast<SIZE_T*>(static_cast<char*>(pv) - sizeof(std::max_align_t));
    }
    int DidAlloc(void*) override { return -1; }
    void HeapMinimize() override {}

private:
    std::atomic<ULONG> m_ulRefs{1};
};

}  // namespace

SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer) {
    if (!lppBuffer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppBuffer = nullptr;
    BlockHeader* header = NewBlock(cbSize, kParentMagic);
    if (!header) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    *lppBuffer = DataOf(header);
    return S_OK;
}

SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer) {
    if (!lppBuffer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppBuffer = nullptr;
    if (!lpObject) {
        return MAPI_E_INVALID_PARAMETER;
    }
    BlockHeader* owner = HeaderOf(lpObject);
    // Chaining to a chained block attaches to that block's parent, so the tree is one level deep:
    // with B chained to A, a block chained to B also lives until A is freed.
    if (owner->ulMagic == kChildMagic) {
        owner = owner->pParent;
    } else if (owner->ulMagic != kParentMagic) {
        return MAPI_E_INVALID_PARAMETER;
    }
    BlockHeader* header = NewBlock(cbSize, kChildMagic);
    if (!header) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    header->pParent = owner;
    // Pushes onto the front of the list. A failed exchange puts the current front into head, so
    // the sibling link is set again before each try; the release order publishes the filled-in
    // header to whoever loads the list with acquire.
    BlockHeader* head = owner->pFirstChild.load(std::memory_order_relaxed);
    do {
        header->pNextSibling = head;
    } while (!owner->pFirstChild.compare_exchange_weak(head, header, std::memory_order_release,
                                                       std::memory_order_relaxed));
    *lppBuffer = DataOf(header);
    return S_OK;
}

ULONG MAPIFreeBuffer(LPVOID lpBuffer) {
    if (!lpBuffer) {
        return 0;
    }
    BlockHeader* header = HeaderOf(lpBuffer);
    // A chained block is left alone here; it goes with its parent.
    if (header->ulMagic != kParentMagic) {
        return 0;
    }
    BlockHeader* child = header->pFirstChild.load(std::memory_order_acquire);
    while (child) {
        // Read the link before the block that holds it is freed.
        BlockHeader* next = child->pNextSibling;
        DeleteBlock(child);
        child = next;
    }
    DeleteBlock(header);
    return 0;
}

// Each call adds a reference, which the caller may release; the count starts at 1 for the object
// itself.
LPMALLOC MAPIGetDefaultMalloc() {
    static CDefaultMalloc g_defaultMalloc;
    g_defaultMalloc.AddRef();
    return &g_defaultMalloc;
}

void MAPIFailAllocation(ULONG n) {
    t_ulFailCountdown = n;
}

bool MAPIAllocationFailurePending() {
    return t_ulFailCountdown != 0;
}

ULONG MAPILiveBlockCount() {
    return g_ulLiveBlocks.load(std::memory_order_relaxed);
}
