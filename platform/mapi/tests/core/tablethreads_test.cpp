// Table data changed from several threads while views read and advise:
// every change is told once and every view ends with the table's rows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mapi/prop.h"
#include "tablefixture.h"

namespace {

using namespace mapitest;

// The counters are atomic because three writers change the table at once, and they sit at
// namespace scope because the sink is created with a null context.
std::atomic<int> g_nAdded{0};
std::atomic<int> g_nDeleted{0};

// One call may carry several notifications, so the batch is walked and each entry is counted by
// its event type.
LONG CountEvents(LPVOID, ULONG cNotif, LPNOTIFICATION notifs) {
    for (ULONG i = 0; i < cNotif; ++i) {
        if (notifs[i].info.tab.ulTableEvent == TABLE_ROW_ADDED) {
            ++g_nAdded;
        }
        if (notifs[i].info.tab.ulTableEvent == TABLE_ROW_DELETED) {
            ++g_nDeleted;
        }
    }
    return 0;
}

using TableThreads = TableFixture;

TEST_F(TableThreads, ConcurrentWritersAndReadersStayConsistent) {
    g_nAdded = 0;
    g_nDeleted = 0;
    auto watched = View();
    mapi::ComPtr<IMAPIAdviseSink> sink;
    ASSERT_EQ(HrAllocAdviseSink(CountEvents, nullptr, sink.put()), S_OK);
    ULONG_PTR connection = 0;
    // The sink must be connected before the writers start, or early additions would go uncounted.
    ASSERT_EQ(watched->Advise(fnevTableModified, sink.get(), &connection), S_OK);

    constexpr int kWriters = 3, kRowsEach = 200;
    std::atomic<bool> bDone{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([this, w] {
            for (int i = 0; i < kRowsEach; ++i) {
                // Each writer has its own key range (1000 to 1199, 1200 to 1399, 1400 to 1599), so
                // every put adds a new row.
                const ULONG key = 1000 + w * kRowsEach + i;
                ASSERT_EQ(PutPerson(m_data.get(), {key, "w" + std::to_string(i), i % 3, ""}), S_OK);
                // Every fourth row is deleted by the writer that has just added it, i = 0, 4, ...
                // 196, which makes 50 deletions per writer.
                if (i % 4 == 0) {
                    std::string bytes = Key(key);
                    SPropValue index = Bin(PR_INSTANCE_KEY, bytes);
                    ASSERT_EQ(m_data->HrDeleteRow(&index), S_OK);
                }
            }
        });
    }
    threads.emplace_back([this, &bDone] {
        // A reader with its own sorted view, reading while rows change.
        auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
        auto view = View(sort.get());
        while (!bDone) {
            LPSRowSet rows = nullptr;
            // Reading moves the cursor, so each pass goes back to the start. Otherwise the loop
            // would soon sit at the end.
            ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
            ASSERT_EQ(view->QueryRows(50, 0, &rows), S_OK);
            FreeProws(rows);
        }
    });
    for (int w = 0; w < kWriters; ++w) {
        threads[w].join();
    }
    // The reader, last in the vector, loops until this flag is set. Joining it first would hang.
    bDone = true;
    threads.back().join();

    const int kDeletes = kWriters * (kRowsEach / 4);
    EXPECT_EQ(g_nAdded.load(), kWriters * kRowsEach);
    EXPECT_EQ(g_nDeleted.load(), kDeletes);
    ULONG count = 0;
    ASSERT_EQ(watched->GetRowCount(0, &count), S_OK);
    // The fixture's 5 rows plus 3 * 200 added less 3 * 50 deleted leave 455.
    EXPECT_EQ(count, 5u + kWriters * kRowsEach - kDeletes);
    ASSERT_EQ(watched->Unadvise(connection), S_OK);
}

TEST(PropDataThreads, ConcurrentSetAndGet) {
    mapi::ComPtr<IMAPIPropData> prop;
    ASSERT_EQ(CreateIProp(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          prop.put()),
              S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&prop, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread uses a property of its own, 0x6700 to 0x6703, so it must read back
                // exactly the value it has just set.
                SPropValue v = Long(PROP_TAG(PT_LONG, 0x6700 + t), i);
                ASSERT_EQ(HrSetOneProp(prop.get(), &v), S_OK);
                LPSPropValue read = nullptr;
                ASSERT_EQ(HrGetOneProp(prop.get(), v.ulPropTag, &read), S_OK);
                EXPECT_EQ(read->Value.l, i);
                MAPIFreeBuffer(read);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    LPSPropTagArray list = nullptr;
    ASSERT_EQ(prop->GetPropList(0, &list), S_OK);
    // The 300 writes per thread replace one value, so four threads leave four properties.
    EXPECT_EQ(list->cValues, 4u);
    MAPIFreeBuffer(list);
}

}  // namespace
