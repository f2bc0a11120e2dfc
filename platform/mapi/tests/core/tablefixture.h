// Table data with a handful of people keyed by PR_INSTANCE_KEY, and a sink
// that records the table notifications it gets.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "mapi/table.h"
#include "testutil.h"

namespace mapitest {

// The key is the number's four bytes in memory order. The length is passed explicitly because
// small numbers contain zero bytes, and Key(1) would otherwise be cut short.
inline std::string Key(ULONG n) {
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

// Owns the strings of the rows it builds.
struct Person {
    ULONG ulKey;
    std::string strName;
    LONG lDepth;
    std::string strEmail;  // empty: no PR_EMAIL_ADDRESS at all
};

inline HRESULT PutPerson(LPTABLEDATA data, const Person& p) {
    // A named local, so the key's bytes outlive the call that hands the row over.
    std::string key = Key(p.ulKey);
    std::vector<SPropValue> values = {Bin(PR_INSTANCE_KEY, key),
                                      Str(PR_DISPLAY_NAME, p.strName.c_str()),
                                      Long(PR_DEPTH, p.lDepth)};
    // Leaves the property out altogether, so a row can lack an e-mail address and not merely have
    // an empty one.
    if (!p.strEmail.empty()) {
        values.push_back(Str(PR_EMAIL_ADDRESS, p.strEmail.c_str()));
    }
    SRow row{0, static_cast<ULONG>(values.size()), values.data()};
    return data->HrModifyRow(&row);
}

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto cols = Tags({PR_INSTANCE_KEY, PR_DISPLAY_NAME, PR_DEPTH});
        // The e-mail address is not among the starting columns, although some of the people bring
        // one with their row.
        ASSERT_EQ(
            CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                        nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, cols.get(), m_data.put()),
            S_OK);
        // Added in key order to an empty table, so the person with key k starts at position k - 1.
        for (const Person& p : People()) {
            ASSERT_EQ(PutPerson(m_data.get(), p), S_OK);
        }
    }

    static std::vector<Person> People() {
        return {{1, "Carla", 2, "carla@example.org"},
                {2, "anton", 1, "anton@example.org"},
                {3, "Émile", 3, ""},
                {4, "Bert", 2, "bert@example.org"},
                {5, "dora", 1, ""}};
    }

    // Without a sort order the view shows the rows in the order of the table data. EXPECT is used
    // because the ASSERT macros need a function that returns nothing.
    mapi::ComPtr<IMAPITable> View(LPSSortOrderSet sort = nullptr) {
        mapi::ComPtr<IMAPITable> view;
        EXPECT_EQ(m_data->HrGetView(sort, nullptr, 0, view.put()), S_OK);
        return view;
    }

    // Display names of the next n rows (negative: backward).
    static std::vector<std::string> Names(IMAPITable* view, LONG n, ULONG flags = 0) {
        LPSRowSet rows = nullptr;
        EXPECT_EQ(view->QueryRows(n, flags, &rows), S_OK);
        // Frees the row set on return; the names have been copied into strings by then.
        Rows owner(rows);
        return Column(rows, PR_DISPLAY_NAME);
    }

    static ULONG Position(IMAPITable* view) {
        ULONG row = 0, num = 0, den = 0;
        EXPECT_EQ(view->QueryPosition(&row, &num, &den), S_OK);
        return row;
    }

    mapi::ComPtr<IMAPITableData> m_data;
};

// Records each table notification: its event, its row's display name and
// the index bytes of the row and of the row before it.
class RecordingSink {
public:
    // Holds copies and no pointers, so an event can be examined after the notification's memory is
    // gone.
    struct Event {
        ULONG ulEvent;
        std::string strName;
        std::string strIndex;
        std::string strPrior;
    };

    RecordingSink() {
        // The sink keeps the address of this object as its context, so the object has to stay in
        // place while notifications can arrive.
        EXPECT_EQ(HrAllocAdviseSink(&RecordingSink::OnNotify, this, m_sink.put()), S_OK);
    }
    IMAPIAdviseSink* get() { return m_sink.get(); }

    std::vector<Event> Take() {
        std::lock_guard lock(m_mutex);
        // Returns the events and leaves the list empty in one step under the lock, so each event
        // is handed out once.
        return std::exchange(m_events, {});
    }

private:
    static LONG OnNotify(LPVOID context, ULONG cNotif, LPNOTIFICATION notifs) {
        auto* self = static_cast<RecordingSink*>(context);
        // Guards the list shared with Take, in case notifications arrive on another thread.
        std::lock_guard lock(self->m_mutex);
        for (ULONG i = 0; i < cNotif; ++i) {
            const TABLE_NOTIFICATION& tab = notifs[i].info.tab;
            EXPECT_EQ(notifs[i].ulEventType, fnevTableModified);
            Event e{tab.ulTableEvent, "", "", ""};
            // A notification whose row has no display name leaves the name empty.
            if (const SPropValue* name =
                    PpropFindProp(tab.row.lpProps, tab.row.cValues, PR_DISPLAY_NAME)) {
                e.strName = name->Value.lpszA;
            }
            // Reads the bytes only if the value really is the index column. With another tag the
            // binary member would not be valid, so the result is an empty string.
            auto bytes = [](const SPropValue& v) {
                return v.ulPropTag == PR_INSTANCE_KEY
                           ? std::string(reinterpret_cast<const char*>(v.Value.bin.lpb),
                                         v.Value.bin.cb)
                           : std::string();
            };
            e.strIndex = bytes(tab.propIndex);
            e.strPrior = bytes(tab.propPrior);
            self->m_events.push_back(e);
        }
        return 0;
    }

    std::mutex m_mutex;
    std::vector<Event> m_events;
    // Declared last and so released first, while the mutex and the list still exist.
    mapi::ComPtr<IMAPIAdviseSink> m_sink;
};

}  // namespace mapitest
