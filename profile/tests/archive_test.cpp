// The profile file, byte for byte, and reading it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ProfileFixtures.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

using profile_test::Bytes;
using profile_test::ExpectSameModel;
using profile_test::FillWorkedModel;
using profile_test::FromHex;
using profile_test::Load;
using profile_test::Store;
using profile_test::WorkedFileBytes;

namespace {

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<long>(offset),
                 bytes.begin() + static_cast<long>(offset + length));
}

TEST(ProfileFileWriting, EmptyModelIsTenZeroBytes) {
    CDataManager model;
    EXPECT_EQ(Store(model), Bytes(10, 0));
    CDataManager read;
    read.AddTable("replaced");
    EXPECT_EQ(Load(Bytes(10, 0), read), ArchiveError::kNone);
    EXPECT_TRUE(profile_test::IsEmptyModel(read));
}

TEST(ProfileFileWriting, WorkedModelGivesTheWorkedFile) {
    CDataManager model;
    FillWorkedModel(model);
    Bytes bytes = Store(model);
    ASSERT_EQ(bytes.size(), 162u);
    EXPECT_EQ(bytes, WorkedFileBytes());
}

TEST(ProfileFileReading, WorkedFileReadsBackIntoTheSameModel) {
    CDataManager expected;
    FillWorkedModel(expected);
    CDataManager model;
    ASSERT_EQ(Load(WorkedFileBytes(), model), ArchiveError::kNone);
    ExpectSameModel(model, expected);
    // The index is rebuilt on load: lookups work on the read model.
    EXPECT_EQ(model.FindContainer(1), 1);
    EXPECT_EQ(model.FindSubcontainerId(0, 0), 1u);
}

// String length prefixes around each boundary of the encoding; the alias is
// the first item of the file, so its prefix starts at offset 0.
TEST(ProfileFileWriting, StringPrefixesAtEachBoundary) {
    struct Case {
        std::size_t length;
        const char* prefix;
    };
    const Case cases[] = {
        {0, "00"},
        {254, "FE"},
        {255, "FF FF 00"},
        {0xFFFD, "FF FD FF"},
        {0xFFFE, "FF FF FF FE FF 00 00"},
        {0xFFFF, "FF FF FF FF FF 00 00"},
        {0x10000, "FF FF FF 00 00 01 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CDataManager model;
        model.m_strDataSource.assign(c.length, 'a');
        Bytes bytes = Store(model);
        Bytes prefix = FromHex(c.prefix);
        ASSERT_EQ(bytes.size(), prefix.size() + c.length + 9);
        EXPECT_EQ(Slice(bytes, 0, prefix.size()), prefix);
        if (c.length > 0) {
            EXPECT_EQ(bytes[prefix.size()], 'a');
        }

        CDataManager read;
        ASSERT_EQ(Load(bytes, read), ArchiveError::kNone);
        EXPECT_EQ(read.m_strDataSource, model.m_strDataSource);
    }
}

// Table counts around the two-byte limit; the table count follows the two
// strings and three empty counts, at offset 8.
TEST(ProfileFileWriting, CountsAtTheTwoByteLimit) {
    struct Case {
        std::size_t count;
        const char* encoded;
    };
    const Case cases[] = {
        {0xFFFE, "FE FF"},
        {0xFFFF, "FF FF FF FF 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CDataManager model;
        model.m_Tables.assign(c.count, "t");
        Bytes bytes = Store(model);
        Bytes encoded = FromHex(c.encoded);
        ASSERT_EQ(bytes.size(), 8 + encoded.size() + 2 * c.count);
        EXPECT_EQ(Slice(bytes, 8, encoded.size()), encoded);

        CDataManager read;
        ASSERT_EQ(Load(bytes, read), ArchiveError::kNone);
        EXPECT_EQ(read.m_Tables, model.m_Tables);
    }
}

// Each mapping with an empty expression takes 9 bytes after the first one
// (which also carries the class description). N mappings use the indexes
// 1..N+1, so the join class takes index N+2; the second join refers to it.
TEST(ProfileFileWriting, ClassIndexMovesIntoTheLongForm) {
    struct Case {
        int mappings;
        const char* secondJoinTag;
    };
    const Case cases[] = {
        {0x7FFC, "FE FF"},              // class index 0x7FFE: the last short form
        {0x7FFD, "FF 7F FF 7F 00 80"},  // class index 0x7FFF: long form, bit 31 set
        {0x7FFE, "FF 7F 00 80 00 80"},  // class index 0x8000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mappings);
        CDataManager model;
        for (int i = 0; i < c.mappings; ++i) {
            model.AddPropToMap(new CPropExp(101, 0x3001001E, ""));
        }
        model.AddJoin(new CJoinExp("a.x", "b.y", "="));
        model.AddJoin(new CJoinExp("a.z", "b.w", "<>"));
        Bytes bytes = Store(model);

        std::size_t propsEnd = 2 + 2 + 14 + 7 + static_cast<std::size_t>(c.mappings - 1) * 9;
        std::size_t secondJoin = propsEnd + 2 + 14 + 10;
        Bytes tag = FromHex(c.secondJoinTag);
        EXPECT_EQ(Slice(bytes, propsEnd, 4), FromHex("02 00 FF FF"));
        EXPECT_EQ(Slice(bytes, secondJoin, tag.size()), tag);
        EXPECT_EQ(Slice(bytes, secondJoin + tag.size(), 4), FromHex("03 61 2E 7A"));

        CDataManager read;
        ASSERT_EQ(Load(bytes, read), ArchiveError::kNone);
        ExpectSameModel(read, model);
    }
}

TEST(ProfileFileWriting, FirstClassOfTheFileTakesIndexOne) {
    struct Case {
        const char* name;
        bool withJoins;
        const char* expected;
    };
    const Case cases[] = {
        {"joins first", true,
         "00 00 00 00 02 00"
         "FF FF 01 00 08 00 43 4A 6F 69 6E 45 78 70 01 61 01 62 01 3D"
         "01 80 01 63 01 64 02 3C 3E"
         "01 00 FF FF 01 00 08 00 43 43 6F 6E 74 45 78 70 00 00 00 00 00 00 01 52 00"
         "00 00"},
        {"tree first", false,
         "00 00 00 00 00 00 02 00"
         "FF FF 01 00 08 00 43 43 6F 6E 74 45 78 70 00 00 00 00 00 00 01 52 00"
         "01 80 01 00 00 00 01 00 01 4C 03 78 3D 31"
         "00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataManager model;
        model.AddContainer(new CContExp(0, kContainerType, "R", ""));
        if (c.withJoins) {
            model.AddJoin(new CJoinExp("a", "b", "="));
            model.AddJoin(new CJoinExp("c", "d", "<>"));
        } else {
            model.AddContainer(new CContExp(1, kDistributionListType, "L", "x=1"));
        }
        Bytes bytes = Store(model);
        EXPECT_EQ(bytes, FromHex(c.expected));

        CDataManager read;
        ASSERT_EQ(Load(bytes, read), ArchiveError::kNone);
        ExpectSameModel(read, model);
    }
}

// Through a real file with a buffer much smaller than the file, so every
// item can straddle a buffer boundary.
TEST(ProfileFileReading, FileArchiveRoundTripAcrossBufferBoundaries) {
    CDataManager model;
    FillWorkedModel(model);
    model.m_strOrderBy.assign(5000, 'o');
    for (int i = 0; i < 300; ++i) {
        model.AddContainer(new CContExp(static_cast<std::uint32_t>(((i % 255) + 1) << 8 | 1),
                                        kContainerType, "item " + std::to_string(i), "x > 1"));
    }
    for (std::size_t bufferSize : {1u, 7u, 4096u}) {
        SCOPED_TRACE(bufferSize);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_NE(file, nullptr);
        {
            CArchive out(file.get(), CArchive::Mode::kStore, bufferSize);
            ASSERT_TRUE(model.Serialize(out));
            ASSERT_TRUE(out.Close());
        }
        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(Store(model).size()));
        std::rewind(file.get());
        CArchive in(file.get(), CArchive::Mode::kLoad, bufferSize);
        CDataManager read;
        ASSERT_TRUE(read.Serialize(in)) << in.GetErrorText();
        ExpectSameModel(read, model);
    }
}

TEST(ProfileFileWriting, WriteToAFailingFileIsReported) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("/dev/full", "wb"),
                                                         &std::fclose);
    if (file == nullptr) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    CDataManager model;
    FillWorkedModel(model);
    CArchive out(file.get(), CArchive::Mode::kStore, 16);
    (void)model.Serialize(out);  // the failure is Close's to report
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.GetError(), ArchiveError::kWriteFailed);
}

}  // namespace
