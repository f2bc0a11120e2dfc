// The support object and the notification engine behind it, tested
// directly (the provider-driven paths are in the session and address-book
// tests).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "../../src/session/notify.h"
#include "../../src/session/propconv.h"
#include "../../src/session/sessionimpl.h"
#include "sessionfixture.h"

namespace {

using mapi::ComPtr;
using mapitest::SessionTest;

// Atomic because the threaded test below lets several threads call Count on one counter at the
// same time.
struct Counter {
    // Callbacks received; the field below adds up the events they carried, so one call with two
    // events counts as 1 here and 2 there.
    std::atomic<int> calls{0};
    std::atomic<int> notifications{0};
};

// The context is the pointer handed to HrAllocAdviseSink, so the Counter has to live for as long
// as its sink can be called.
LONG Count(LPVOID context, ULONG cNotification, LPNOTIFICATION) {
    auto* counter = static_cast<Counter*>(context);
    ++counter->calls;
    counter->notifications += static_cast<int>(cNotification);
    return 0;
}

// Builds the variable-length key in a byte vector: the byte count first, then the bytes without a
// terminator. The vector owns the memory, so it must outlive each use of the pointer AsKey gives.
std::vector<BYTE> Key(const std::string& bytes) {
    std::vector<BYTE> storage(CbNewNOTIFKEY(static_cast<ULONG>(bytes.size())));
    auto* key = reinterpret_cast<LPNOTIFKEY>(storage.data());
    key->cb = static_cast<ULONG>(bytes.size());
    std::memcpy(key->ab, bytes.data(), bytes.size());
    return storage;
}
// Takes a non-const reference so that a temporary cannot be passed, which would leave the pointer
// dangling.
LPNOTIFKEY AsKey(std::vector<BYTE>& storage) {
    return reinterpret_cast<LPNOTIFKEY>(storage.data());
}

TEST(NotificationEngine, KeysAreComparedWholeAndMasksFilter) {
    mapi::CNotificationEngine engine;
    Counter shortKey, longKey, tableOnly;
    ComPtr<IMAPIAdviseSink> a, b, c;
    ASSERT_EQ(HrAllocAdviseSink(Count, &shortKey, a.put()), S_OK);
    ASSERT_EQ(HrAllocAdviseSink(Count, &longKey, b.put()), S_OK);
    ASSERT_EQ(HrAllocAdviseSink(Count, &tableOnly, c.put()), S_OK);
    std::string longBytes(48, 'k');
    // The first key is the leading 44 bytes of the 48-byte one. The other two have equal bytes in
    // separate storage, so they match only if contents are compared and not addresses.
    auto k1 = Key(longBytes.substr(0, 44)), k2 = Key(longBytes), k3 = Key(longBytes);
    ULONG_PTR c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(engine.Subscribe(AsKey(k1), fnevObjectModified, 0, a.get(), &c1), S_OK);
    ASSERT_EQ(engine.Subscribe(AsKey(k2), fnevObjectModified | fnevObjectDeleted, 0, b.get(), &c2),
              S_OK);
    ASSERT_EQ(engine.Subscribe(AsKey(k3), fnevTableModified, 0, c.get(), &c3), S_OK);
    // A set drops duplicates, so a size of 3 proves the connection numbers are all different.
    EXPECT_EQ(std::set<ULONG_PTR>({c1, c2, c3}).size(), 3u);

    NOTIFICATION notifications[2] = {};
    notifications[0].ulEventType = fnevObjectModified;
    notifications[1].ulEventType = fnevObjectDeleted;
    // Preset to a value Notify must overwrite; left at 0, the check below would pass even if
    // nothing were written.
    ULONG flags = 99;
    // Both events fit the second sink's mask and must arrive in a single callback, giving 1 call
    // and 2 notifications.
    ASSERT_EQ(engine.Notify(AsKey(k2), 2, notifications, &flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(shortKey.calls, 0);  // a prefix of the key is another key
    EXPECT_EQ(longKey.calls, 1);
    EXPECT_EQ(longKey.notifications, 2);
    EXPECT_EQ(tableOnly.calls, 0);  // same key, no event it asked for

    EXPECT_EQ(engine.Unsubscribe(c2), S_OK);
    // A connection can be ended once; its number is unknown to the engine afterwards.
    EXPECT_EQ(engine.Unsubscribe(c2), MAPI_E_NOT_FOUND);
    // Also shows that the flags pointer may be null. The second sink's count has to stay at 1 now
    // that its subscription is gone.
    ASSERT_EQ(engine.Notify(AsKey(k2), 2, notifications, nullptr), S_OK);
    EXPECT_EQ(longKey.calls, 1);

    // Three subscriptions that must be refused follow, each with a single thing wrong: a key of no
    // bytes, a null sink and an empty event mask.
    auto empty = Key("");
    ULONG_PTR connection = 0;
    EXPECT_EQ(engine.Subscribe(AsKey(empty), fnevObjectModified, 0, a.get(), &connection),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(engine.Subscribe(AsKey(k1), fnevObjectModified, 0, nullptr, &connection),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(engine.Subscribe(AsKey(k1), 0, 0, a.get(), &connection), MAPI_E_INVALID_PARAMETER);
}

// A sink that unsubscribes itself from inside OnNotify must not deadlock.
struct SelfRemoving {
    mapi::CNotificationEngine* engine;
    // Filled in by Subscribe before the first Notify, because RemoveSelf reads it to know which
    // subscription to end.
    ULONG_PTR connection = 0;
    // A plain int will do: this sink is called once, and its subscription has ended before the
    // threads start.
    int calls = 0;
};

// Calls back into the engine from inside Notify. If the engine held a plain lock around the
// callback, Unsubscribe would wait for it forever.
LONG RemoveSelf(LPVOID context, ULONG, LPNOTIFICATION) {
    auto* self = static_cast<SelfRemoving*>(context);
    ++self->calls;
    self->engine->Unsubscribe(self->connection);
    return 0;
}

TEST(NotificationEngine, SinksMayUnsubscribeWhileBeingNotifiedFromManyThreads) {
    mapi::CNotificationEngine engine;
    SelfRemoving self{&engine};
    ComPtr<IMAPIAdviseSink> sink;
    ASSERT_EQ(HrAllocAdviseSink(RemoveSelf, &self, sink.put()), S_OK);
    auto key = Key("key");
    ASSERT_EQ(engine.Subscribe(AsKey(key), fnevObjectModified, 0, sink.get(), &self.connection),
              S_OK);
    NOTIFICATION notification{};
    notification.ulEventType = fnevObjectModified;
    ASSERT_EQ(engine.Notify(AsKey(key), 1, &notification, nullptr), S_OK);
    EXPECT_EQ(self.calls, 1);
    // The subscription is gone as soon as Notify returns, so the thread part below starts with an
    // empty engine.
    EXPECT_EQ(engine.Count(), 0u);

    Counter counter;
    ComPtr<IMAPIAdviseSink> counting;
    ASSERT_EQ(HrAllocAdviseSink(Count, &counter, counting.put()), S_OK);
    std::vector<std::thread> threads;
    // The threads use the same key and the same sink, so subscribing, notifying and unsubscribing
    // overlap within one set of subscriptions.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                ULONG_PTR connection = 0;
                if (FAILED(engine.Subscribe(AsKey(key), fnevObjectModified, 0, counting.get(),
                                            &connection))) {
                    return;
                }
                engine.Notify(AsKey(key), 1, &notification, nullptr);
                engine.Unsubscribe(connection);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 4 threads times 200 rounds is the least. A Notify also reaches the subscriptions other
    // threads hold at that moment, at most 4 in all, so the total can rise to 3200.
    EXPECT_GE(counter.calls, 800);  // each thread sees at least its own
    EXPECT_EQ(engine.Count(), 0u);
}

TEST_F(SessionTest, SupportObjectServesItsProviderOutsideASession) {
    MAPIUID service = MakeProfile("P");
    MAPIUID provider = ProviderOf("P", service);
    // Filled by hand with the profile store, the profile's name and the two UIDs, so the object
    // can find its provider's section without a logon.
    mapi::SupportScope scope;
    scope.store = mapi::ProfileStore(m_strProfiles);
    scope.strProfile = "P";
    scope.serviceUid = mapi::UidBytes(service);
    scope.providerUid = mapi::UidBytes(provider);
    // The null argument leaves the object without a session, which is why the session calls near
    // the end must fail.
    auto support =
        ComPtr<mapi::CMAPISupportImpl>::AddRefOf(new mapi::CMAPISupportImpl(scope, nullptr, 0));

    LPALLOCATEBUFFER allocate = nullptr;
    LPALLOCATEMORE more = nullptr;
    LPFREEBUFFER release = nullptr;
    ASSERT_EQ(support->GetMemAllocRoutines(&allocate, &more, &release), S_OK);
    // The addresses must be the library's own functions: a buffer a provider allocates through
    // them may be released by a caller with MAPIFreeBuffer.
    EXPECT_EQ(allocate, &MAPIAllocateBuffer);
    EXPECT_EQ(more, &MAPIAllocateMore);
    EXPECT_EQ(release, &MAPIFreeBuffer);

    std::set<std::string> uids;
    // A set of 1000 draws shows any repeat as a smaller size; the all-zero UID is ruled out
    // separately, as it could be drawn once without being noticed.
    for (int i = 0; i < 1000; ++i) {
        MAPIUID uid{};
        ASSERT_EQ(support->NewUID(&uid), S_OK);
        uids.insert(mapi::UidBytes(uid));
    }
    EXPECT_EQ(uids.size(), 1000u);
    EXPECT_EQ(uids.count(std::string(16, '\0')), 0u);

    // A null UID opens the provider's own section.
    ComPtr<IProfSect> own;
    ASSERT_EQ(support->OpenProfileSection(nullptr, MAPI_MODIFY, own.put()), S_OK);
    SPropValue name{};
    name.ulPropTag = PR_COMMENT;
    name.Value.lpszA = const_cast<char*>("through support");
    ASSERT_EQ(own->SetProps(1, &name, nullptr), S_OK);
    ComPtr<IProfSect> byUid;
    // Opens the section a second way, by the provider's UID through the admin object, to prove
    // that the null UID led to that very section.
    ASSERT_EQ(Admin().OpenProfileSection("P", provider, 0, byUid.put()), S_OK);
    LPSPropValue read = nullptr;
    ASSERT_EQ(HrGetOneProp(byUid.get(), PR_COMMENT, &read), S_OK);
    EXPECT_STREQ(read->Value.lpszA, "through support");
    // HrGetOneProp allocates what it returns, so the caller frees it, and only after the
    // comparison has read the string.
    MAPIFreeBuffer(read);

    // Session services need a session.
    MAPIUID uid{};
    // These arguments are acceptable, so the missing session is what gets reported. The null UID
    // two lines down gives an invalid parameter instead, so arguments are checked before the
    // session.
    EXPECT_EQ(support->SetProviderUID(&uid, 0), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(support->ModifyStatusRow(1, &name, 0), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(support->SetProviderUID(nullptr, 0), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(support->NewUID(nullptr), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(support->DoConfigPropsheet(0, 0, nullptr, nullptr, nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(support->OpenProfileSection(nullptr, MAPI_UNICODE, own.put()), MAPI_E_BAD_CHARWIDTH);
    EXPECT_EQ(support->SpoolerYield(0), MAPI_E_NO_SUPPORT);
}

}  // namespace
