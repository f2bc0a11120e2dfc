/*
 * Exercises the MAPI buffer allocator: blocks chained to a parent, zero filling, the allocation
 * failure hook and the default allocator object. Tests that count blocks read the live count
 * before their first allocation and compare with that, so they do not depend on what else is
 * alive. The failure hook is armed with n, counts down over the calling thread's allocations,
 * reports whether its failure is still to come, and is switched off with 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "mapi/memory.h"
#include "testutil.h"

namespace {

TEST(Memory, ChainedBlocksAreFreedWithTheirParent) {
    const ULONG before = MAPILiveBlockCount();
    LPVOID parent = nullptr, child = nullptr, grandchild = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(16, &parent), S_OK);
    ASSERT_EQ(MAPIAllocateMore(32, parent, &child), S_OK);
    // More on a chained block joins the same parent.
    ASSERT_EQ(MAPIAllocateMore(8, child, &grandchild), S_OK);
    EXPECT_EQ(MAPILiveBlockCount(), before + 3);
    std::memset(child, 0xAB, 32);
    // A chained block is never freed alone.
    EXPECT_EQ(MAPIFreeBuffer(child), 0u);
    EXPECT_EQ(MAPILiveBlockCount(), before + 3);
    MAPIFreeBuffer(parent);
    EXPECT_EQ(MAPILiveBlockCount(), before);
}

TEST(Memory, BlocksAreZeroFilledAndNullIsHandled) {
    LPVOID p = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(64, &p), S_OK);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    MAPIFreeBuffer(p);

    EXPECT_EQ(MAPIFreeBuffer(nullptr), 0u);
    EXPECT_EQ(MAPIAllocateBuffer(4, nullptr), MAPI_E_INVALID_PARAMETER);
    // Starts non-null, so the null check below proves that the failing call itself clears the
    // output.
    LPVOID out = reinterpret_cast<LPVOID>(1);
    EXPECT_EQ(MAPIAllocateMore(4, nullptr, &out), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
}

TEST(Memory, FailureHookFailsExactlyTheNthAllocation) {
    LPVOID parent = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(8, &parent), S_OK);
    // Counting starts here, so the parent above is not included: a is 1, b is 2 and c fails as 3.
    // MAPIAllocateBuffer and MAPIAllocateMore share the one count.
    MAPIFailAllocation(3);
    LPVOID a = nullptr, b = nullptr, c = nullptr, d = nullptr;
    EXPECT_EQ(MAPIAllocateMore(8, parent, &a), S_OK);
    EXPECT_EQ(MAPIAllocateBuffer(8, &b), S_OK);
    EXPECT_TRUE(MAPIAllocationFailurePending());
    EXPECT_EQ(MAPIAllocateMore(8, parent, &c), MAPI_E_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(c, nullptr);
    EXPECT_FALSE(MAPIAllocationFailurePending());
    // Only one allocation fails.
    EXPECT_EQ(MAPIAllocateBuffer(8, &d), S_OK);
    // There is no call for a, because it is chained to parent and goes with it.
    MAPIFreeBuffer(d);
    MAPIFreeBuffer(b);
    MAPIFreeBuffer(parent);
}

TEST(Memory, FailureHookCountsOnlyTheCallingThread) {
    MAPIFailAllocation(1);
    std::thread other([] {
        LPVOID p = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(8, &p), S_OK);
        MAPIFreeBuffer(p);
    });
    other.join();
    EXPECT_TRUE(MAPIAllocationFailurePending());
    LPVOID p = nullptr;
    EXPECT_EQ(MAPIAllocateBuffer(8, &p), MAPI_E_NOT_ENOUGH_MEMORY);
    MAPIFailAllocation(0);
}

TEST(Memory, ConcurrentAllocateMoreOnOneParentLosesNothing) {
    const ULONG before = MAPILiveBlockCount();
    LPVOID parent = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(8, &parent), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([parent] {
            for (int i = 0; i < 500; ++i) {
                LPVOID p = nullptr;
                ASSERT_EQ(MAPIAllocateMore(16, parent, &p), S_OK);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // One parent plus 4 threads times 500 blocks. A block that lost its link to the parent would
    // still be counted here, but would survive the free below and show up in the last check.
    EXPECT_EQ(MAPILiveBlockCount(), before + 1 + 2000);
    MAPIFreeBuffer(parent);
    EXPECT_EQ(MAPILiveBlockCount(), before);
}

TEST(Memory, DefaultAllocatorIsReferenceCounted) {
    LPMALLOC lpMalloc = MAPIGetDefaultMalloc();
    ASSERT_NE(lpMalloc, nullptr);
    const ULONG held = lpMalloc->AddRef();
    EXPECT_EQ(lpMalloc->Release(), held - 1);
    void* p = lpMalloc->Alloc(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lpMalloc->GetSize(p), 40u);
    p = lpMalloc->Realloc(p, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lpMalloc->GetSize(p), 100u);
    lpMalloc->Free(p);
    void* unk = nullptr;
    EXPECT_EQ(lpMalloc->QueryInterface(IID_IMAPIProp, &unk), MAPI_E_INTERFACE_NOT_SUPPORTED);
    lpMalloc->Release();
}

}  // namespace
