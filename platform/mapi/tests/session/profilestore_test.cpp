/*
 * Tests the file-backed profile store directly, below the MAPI interfaces. Every test works in a
 * temporary folder of its own: Create makes a profile, Modify hands its data to a callback and
 * writes it back when that returns true, and Read loads it again. Results are checked against the
 * loaded data, against the text and mode of the files, and from other processes, since the files
 * are the only thing processes share.
 */
#include "mapi/profilestore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storefiles.h"
#include "tempdir.h"

namespace {

using mapi::ProfileData;
using mapi::ProfileStore;
using mapi::StoredProp;
using mapi::StoreStatus;
using mapitest::TempDir;

// Sections are keyed by raw 16-byte UIDs. In the file this one reads as 32 hex digits, all 1,
// which is the heading used in the malformed cases below.
const std::string kSection(16, '\x11');

StoredProp Text(std::uint32_t tag, std::string text) {
    return mapitest::StoredText(tag, std::move(text));
}

// The integer types share lValue; which type is meant stands in the low 16 bits of the tag. So
// 0x3007000B with value 1 is a true boolean.
StoredProp Number(std::uint32_t tag, std::int64_t value) {
    StoredProp prop;
    prop.ulTag = tag;
    prop.lValue = value;
    return prop;
}

// Writes values chosen to collide with the file's own syntax and expects each back unchanged: line
// breaks, separators, comment signs, section brackets, percent signs, zero bytes and an empty
// string.
TEST(ProfileStore, ValuesSurviveTheFileWhateverTheirBytes) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c) {
        allBytes += static_cast<char>(c);
    }
    StoredProp multi;
    multi.ulTag = 0x6601101E;
    // The items hold a comma, nothing at all, equals signs and a comment sign, so joining them
    // without escaping would change their number or content.
    multi.multiValues = {"a,b", "", "=x=", "; not a comment"};
    StoredProp emptyMulti;
    // No items at all, which must stay different from a list holding one empty item.
    emptyMulti.ulTag = 0x66021102;
    StoredProp real;
    real.ulTag = 0x66030005;
    // One third has no finite decimal or binary form, and the comparison below is exact, so the
    // file has to keep every bit of the double.
    real.dValue = -1.0 / 3.0;
    // The integers sit at their limits. The smallest 32-bit value is written as -2147483647 - 1
    // because 2147483648 does not fit an int, and 0x8004010F is cast so that it is stored as the
    // negative number -2147221233.
    const StoredProp values[] = {
        Text(0x3001001E, ""),
        Text(0x3002001E, "  leading blanks; inline ; comment # hash [section] = equals %41"),
        Text(0x3003001E, std::string(5000, 'x') + "\nsecond line\r\n"),
        Text(0x30040102, allBytes),
        Text(0x30050048, std::string(16, '\0')),
        Number(0x30060003, -2147483647 - 1),
        Number(0x3007000B, 1),
        Number(0x30080014, 0x7FFFFFFFFFFFFFFF),
        Number(0x3009000A, static_cast<std::int32_t>(0x8004010F)),
        multi,
        emptyMulti,
        real,
        Text(0x67F0001E, "s3cret; with # odd = bytes"),
    };
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("Odd name/with: bytes"), StoreStatus::Ok);
    ASSERT_EQ(store.Modify("Odd name/with: bytes",
                           [&](ProfileData& data) {
                               for (const StoredProp& value : values) {
                                   // The key is the property identifier, the high half of the tag:
                                   // 0x3001001E goes under 0x3001. Two types of one identifier
                                   // would therefore replace each other, and the tags above all
                                   // differ in that half.
                                   data.sections[kSection][value.ulTag >> 16] = value;
                               }
                               return true;
                           }),
              StoreStatus::Ok);

    ProfileData read;
    ASSERT_EQ(store.Read("Odd name/with: bytes", &read), StoreStatus::Ok)
        << ProfileStore::LastError();
    EXPECT_EQ(read.strName, "Odd name/with: bytes");
    const mapi::StoredSection& section = read.sections[kSection];
    // Equal sizes rule out extra entries; the loop below then rules out missing or altered ones.
    ASSERT_EQ(section.size(), std::size(values));
    for (const StoredProp& value : values) {
        SCOPED_TRACE(value.ulTag);
        auto found = section.find(value.ulTag >> 16);
        ASSERT_NE(found, section.end());
        EXPECT_EQ(found->second, value);
    }
    // The name has a slash and a colon that cannot simply go into a file name, yet the listing has
    // to return it as given.
    EXPECT_EQ(store.List(), std::vector<std::string>{"Odd name/with: bytes"});
}

TEST(ProfileStore, CreateDeleteAndListAnswerTheStateOfTheDirectory) {
    TempDir dir;
    // None of these three folders exists. Listing must treat that as an empty store, and the first
    // Create has to make them, private to the user.
    ProfileStore store(dir / "not/yet/there");
    EXPECT_TRUE(store.List().empty());
    EXPECT_EQ(store.Create(""), StoreStatus::InvalidName);
    EXPECT_EQ(store.Create("b"), StoreStatus::Ok);
    // Created after "b" so that the listing below shows sorted names and not the order of
    // creation.
    EXPECT_EQ(store.Create("a"), StoreStatus::Ok);
    EXPECT_EQ(store.Create("a"), StoreStatus::Exists);
    EXPECT_EQ(mapitest::FileMode(dir / "not/yet/there"), 0700u);
    EXPECT_EQ(store.List(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.Delete("a"), StoreStatus::Ok);
    EXPECT_EQ(store.Delete("a"), StoreStatus::NotFound);
    ProfileData data;
    EXPECT_EQ(store.Read("a", &data), StoreStatus::NotFound);
    // An edit must not bring a deleted profile back, even when the callback asks for a write.
    EXPECT_EQ(store.Modify("a", [](ProfileData&) { return true; }), StoreStatus::NotFound);
    EXPECT_EQ(store.List(), std::vector<std::string>{"b"});
}

TEST(ProfileStore, ProfileWrittenByOneProcessIsReadByAnother) {
    TempDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProfileStore store(dir.Path());
        bool ok = store.Create("Shared") == StoreStatus::Ok &&
                  store.Modify("Shared", [](ProfileData& data) {
                      mapi::ServiceRecord service;
                      service.uid = std::string(16, 'S');
                      service.strName = "MTAB";
                      // The link is kept on both sides: the service lists its provider's UID, and
                      // the provider below names its service. Both have to survive the file.
                      service.providerUids = {std::string(16, 'P')};
                      data.services.push_back(service);
                      mapi::ProviderRecord provider;
                      provider.uid = std::string(16, 'P');
                      provider.serviceUid = service.uid;
                      provider.strDllName = "libtest.so";
                      provider.ulResourceType = 35;
                      data.providers.push_back(provider);
                      data.sections[provider.uid][0x3001] = Text(0x3001001E, "Name");
                      return true;
                  }) == StoreStatus::Ok;
        // The child leaves through _exit so that the inherited TempDir and test framework do not
        // clean up in it; the parent still needs the folder.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Made only after the child has ended, so everything this store returns comes from the files.
    ProfileStore store(dir.Path());
    ProfileData data;
    ASSERT_EQ(store.Read("Shared", &data), StoreStatus::Ok);
    ASSERT_EQ(data.services.size(), 1u);
    EXPECT_EQ(data.services[0].strName, "MTAB");
    EXPECT_EQ(data.services[0].providerUids, std::vector<std::string>{std::string(16, 'P')});
    const mapi::ProviderRecord* provider = data.FindProvider(std::string(16, 'P'));
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->strDllName, "libtest.so");
    EXPECT_EQ(provider->ulResourceType, 35u);
    EXPECT_EQ(data.sections[provider->uid][0x3001].strBytes, "Name");
}

TEST(ProfileStore, SecurePropertiesLiveOnlyInThePrivateFile) {
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    ASSERT_EQ(store.Modify("p",
                           [](ProfileData& data) {
                               // Identifiers 0x67F0 and 0x67FF lie in the range MAPI reserves for
                               // secure properties, at its two ends; 0x660B lies outside it and
                               // belongs in the plain file.
                               data.sections[kSection][0x67F0] =
                                   Text(0x67F0001E, "Hunter2Password");
                               data.sections[kSection][0x67FF] = Text(0x67FF0102, "KeyBytes");
                               data.sections[kSection][0x660B] = Text(0x660B001E, "/path/visible");
                               return true;
                           }),
              StoreStatus::Ok);
    std::string plain = mapitest::ReadFile(dir / "p.profile");
    std::string secure = mapitest::ReadFile(mapitest::SecureFileOf(dir.Path(), "p"));
    EXPECT_NE(plain.find("/path/visible"), std::string::npos);
    EXPECT_EQ(plain.find("Hunter2Password"), std::string::npos);
    // Even the tag must stay out, so the plain file does not reveal that a password is stored.
    EXPECT_EQ(plain.find("67F0"), std::string::npos);
    EXPECT_EQ(plain.find("KeyBytes"), std::string::npos);
    EXPECT_NE(secure.find("Hunter2Password"), std::string::npos);
    EXPECT_EQ(secure.find("/path/visible"), std::string::npos);
    EXPECT_EQ(mapitest::FileMode(mapitest::SecureFileOf(dir.Path(), "p")), 0600u);
    EXPECT_EQ(mapitest::FileMode(dir / "p.profile"), 0600u);
}

TEST(ProfileStore, SecureFileReadableByOthersIsRefused) {
    // Group read, read by others, and group read and write: any one of these is enough for a
    // refusal. Each mode gets a fresh folder and store, so no case depends on the one before.
    for (mode_t mode : {0640, 0604, 0660}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        ProfileStore store(dir.Path());
        ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
        ASSERT_EQ(store.Modify("p",
                               [](ProfileData& data) {
                                   data.sections[kSection][0x67F0] = Text(0x67F0001E, "pw");
                                   return true;
                               }),
                  StoreStatus::Ok);
        const std::string secure = mapitest::SecureFileOf(dir.Path(), "p");
        ASSERT_EQ(chmod(secure.c_str(), mode), 0);
        mapitest::ExpectRefused(store, "p", {secure});
        EXPECT_EQ(mapitest::FileMode(secure), mode);  // left for the user to fix
    }
}

TEST(ProfileStore, MalformedFilesAreReportedNotGuessed) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Each text starts as a valid profile and breaks one rule. The last one, 12abc, begins with
    // digits, so a parser that stopped at the first bad character would wrongly accept it as 12.
    const Case cases[] = {
        {"line without equals", "[profile]\nname=p\ngarbage\n"},
        {"unknown section kind",
         "[profile]\nname=p\n[mystery 11111111111111111111111111111111]\nx=1\n"},
        {"short uid", "[profile]\nname=p\n[section 1111]\n3001001E==x\n"},
        {"bad tag", "[profile]\nname=p\n[section 11111111111111111111111111111111]\nZZ=1\n"},
        {"bad escape",
         "[profile]\nname=p\n[section 11111111111111111111111111111111]\n3001001E==%G1\n"},
        {"secure tag in the plain file",
         "[profile]\nname=p\n[section 11111111111111111111111111111111]\n67F0001E==pw\n"},
        {"integer not a number",
         "[profile]\nname=p\n[section 11111111111111111111111111111111]\n30060003=12abc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ProfileStore store(dir.Path());
        ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
        // Create makes a proper profile first; only its plain file is then replaced.
        mapitest::WriteFile(dir / "p.profile", c.text);
        ProfileData data;
        EXPECT_EQ(store.Read("p", &data), StoreStatus::Corrupt);
        EXPECT_NE(ProfileStore::LastError().find("p.profile"), std::string::npos);
        // The callback asks for a write, but Modify has to read the profile before it can edit it
        // and must stop there, or the user's damaged file would be replaced.
        EXPECT_EQ(store.Modify("p", [](ProfileData&) { return true; }), StoreStatus::Corrupt);
        EXPECT_EQ(mapitest::ReadFile(dir / "p.profile"), c.text);  // nothing overwritten
    }
}

TEST(ProfileStore, ConcurrentWritersInSeveralProcessesLoseNothing) {
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    constexpr int kWriters = 4, kWrites = 25;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileStore own(dir.Path());
            for (int i = 0; i < kWrites; ++i) {
                // Each writer has its own run of 25 identifiers: writer 0 starts at 0x6600, writer
                // 3 ends at 0x6663. As no two writes share a key, a missing entry can only mean a
                // lost update.
                std::uint32_t id = 0x6600 + writer * kWrites + i;
                if (own.Modify("p", [&](ProfileData& data) {
                        data.sections[kSection][id] = Number(id << 16 | 0x0003, i);
                        return true;
                    }) != StoreStatus::Ok) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ProfileData data;
    ASSERT_EQ(store.Read("p", &data), StoreStatus::Ok);
    // Four writers with 25 writes each make 100 entries. If reading and writing back were not one
    // locked step, a writer could save over another's entry and the count would fall short.
    EXPECT_EQ(data.sections[kSection].size(), static_cast<std::size_t>(kWriters * kWrites));
}

TEST(ProfileStore, EditThatDeclinesWritesNothing) {
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    std::string before = mapitest::ReadFile(dir / "p.profile");
    // Declining is not an error, so Modify still answers Ok; the change made to the data in memory
    // is simply dropped.
    EXPECT_EQ(store.Modify("p",
                           [](ProfileData& data) {
                               data.sections[kSection][0x3001] = Text(0x3001001E, "dropped");
                               return false;
                           }),
              StoreStatus::Ok);
    // The whole text is compared, so a rewrite that altered any byte of the file would fail too.
    EXPECT_EQ(mapitest::ReadFile(dir / "p.profile"), before);
}

}  // namespace
