// Files that are not well-formed profiles are refused with a defined
// failure and leave an empty model.
#include <gtest/gtest.h>

#include <string>

#include "ProfileFixtures.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

using profile_test::Bytes;
using profile_test::FillWorkedModel;
using profile_test::FromHex;
using profile_test::IsEmptyModel;
using profile_test::Load;
using profile_test::Store;
using profile_test::WorkedFileBytes;

namespace {

// A model holding something, so that a failed load visibly empties it.
void FillOther(CDataManager& model) {
    // The model gets a data source, a mapping, a tree item and a table, so a failed load that
    // leaves one of these behind is noticed.
    model.m_strDataSource = "other";
    model.AddPropToMap(new CPropExp(110, 0x3A08001E, "phone"));
    model.AddContainer(new CContExp(0, kContainerType, "root", "a = 1"));
    model.AddTable("t");
}

// Each file is cut at every length from 0 to one byte short of whole. The full length is left out
// because it would load.
TEST(ProfileFileReading, EveryTruncationOfValidFilesIsRefused) {
    CDataManager larger;
    FillWorkedModel(larger);
    // Lengths up to 254 fit in one byte. 300 is written as FF 2C 01, so the cuts also fall inside
    // a longer prefix.
    larger.m_strOrderBy.assign(300, 'x');  // a three-byte string prefix
    for (const Bytes& file : {WorkedFileBytes(), Store(larger)}) {
        for (std::size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            Bytes prefix(file.begin(), file.begin() + static_cast<long>(length));
            CDataManager model;
            FillOther(model);
            ArchiveError error = Load(prefix, model);
            // Which error comes up depends on where the cut falls, so only the presence of one is
            // required, along with an emptied model.
            EXPECT_NE(error, ArchiveError::kNone);
            EXPECT_TRUE(IsEmptyModel(model));
        }
    }
}

// Each case patches the worked file; offsets are those of its layout.
TEST(ProfileFileReading, MalformedFilesAreRefused) {
    struct Case {
        const char* name;
        std::size_t offset;  // where the patch goes
        std::size_t erase;   // bytes replaced by the patch
        const char* patch;
        ArchiveError expected;
    };
    // Numbers are little-endian. In a tag the top bit marks a class: 01 80 is 0x8001, class index
    // 1, while 02 00 refers to object 2. Classes and objects share one numbering, so the mapping
    // class is 1, the two mappings are 2 and 3, and the join class is 4. That is why 02 80 names
    // an object where a class is due. A tree count of 8 is refused at once, whereas 3 passes that
    // check and fails on the third record.
    const Case cases[] = {
        {"unknown class name", 21, 1, "58", ArchiveError::kUnknownClass},  // "CPXopExp"
        {"model class in an array", 17, 10, "0C 00 43 44 61 74 61 4D 61 6E 61 67 65 72",
         ArchiveError::kWrongClass},
        {"schema 2", 15, 2, "02 00", ArchiveError::kBadSchema},
        {"schema 0", 15, 2, "00 00", ArchiveError::kBadSchema},
        {"class index of an object", 38, 2, "02 80", ArchiveError::kBadClassIndex},
        {"class index never given", 38, 2, "09 80", ArchiveError::kBadClassIndex},
        {"class index 0", 38, 2, "00 80", ArchiveError::kBadClassIndex},
        {"long form class index never given", 38, 2, "FF 7F 05 00 00 80",
         ArchiveError::kBadClassIndex},
        {"null reference", 38, 2, "00 00", ArchiveError::kObjectReference},
        {"reference to an earlier object", 38, 2, "02 00", ArchiveError::kObjectReference},
        {"long form object reference", 38, 2, "FF 7F 02 00 00 00", ArchiveError::kObjectReference},
        {"mapping class in the join array", 53, 14, "01 80", ArchiveError::kWrongClass},
        {"join class in the tree array", 90, 14, "04 80", ArchiveError::kWrongClass},
        {"tree class in the mapping array", 13, 14, "FF FF 01 00 08 00 43 43 6F 6E 74 45 78 70",
         ArchiveError::kWrongClass},
        {"string longer than the file", 0, 1, "FF 00 10", ArchiveError::kLengthTooLarge},
        {"four-byte string length", 0, 1, "FF FF FF 00 00 00 10", ArchiveError::kLengthTooLarge},
        {"wide string mark", 0, 1, "FF FE FF 05", ArchiveError::kWideString},
        {"class name longer than the file", 17, 2, "FF 7F", ArchiveError::kLengthTooLarge},
        {"mapping count beyond the file", 11, 2, "FF FF 00 00 00 10", ArchiveError::kCountTooLarge},
        {"table count beyond the file", 149, 2, "FF FF FF FF FF FF", ArchiveError::kCountTooLarge},
        {"tree count beyond the file", 88, 2, "08 00", ArchiveError::kCountTooLarge},
        {"tree count one too many", 88, 2, "03 00", ArchiveError::kObjectReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = WorkedFileBytes();
        Bytes patch = FromHex(c.patch);
        // Erasing and inserting separately lets a patch change the file's length. Replacing one
        // byte at offset 0 by FF 00 10 makes the file two bytes longer and announces a string of
        // 0x1000, or 4096, bytes.
        file.erase(file.begin() + static_cast<long>(c.offset),
                   file.begin() + static_cast<long>(c.offset + c.erase));
        file.insert(file.begin() + static_cast<long>(c.offset), patch.begin(), patch.end());
        CDataManager model;
        FillOther(model);
        // The exact error is checked, since a patch could otherwise be refused for a different
        // reason than the one its case names.
        EXPECT_EQ(Load(file, model), c.expected);
        EXPECT_TRUE(IsEmptyModel(model));
    }
}

TEST(ProfileFileReading, ErrorTextNamesTheFaultAndItsOffset) {
    // Both calls must return the same object, because the two iterators have to belong to one
    // container.
    Bytes file(WorkedFileBytes().begin(), WorkedFileBytes().begin() + 40);
    CArchive archive(file.data(), file.size());
    CDataManager model;
    // The archive is driven directly here because the test needs its error text as well as its
    // error code.
    EXPECT_FALSE(model.Serialize(archive));
    EXPECT_EQ(archive.GetError(), ArchiveError::kEndOfData);
    // The 40 bytes have offsets 0 to 39. The second mapping's two-byte class tag at 38 is still
    // complete, so the first read that fails starts at 40.
    EXPECT_EQ(archive.GetErrorText(), "the file ends early at offset 40");
}

// Loading replaces whatever the model held (records are deleted, not
// overwritten and leaked; run under the address sanitizer to see leaks).
TEST(ProfileFileReading, LoadingIntoAFilledModelReplacesItsContents) {
    CDataManager model;
    FillOther(model);
    // Item 0 exists in both models, so it can't show whether old records went. 0x101 is not in the
    // worked file, and finding it after the load would mean the old tree was kept.
    model.AddContainer(new CContExp(0x101, kContainerType, "gone", ""));
    ASSERT_EQ(Load(WorkedFileBytes(), model), ArchiveError::kNone);
    CDataManager expected;
    FillWorkedModel(expected);
    profile_test::ExpectSameModel(model, expected);
    EXPECT_EQ(model.FindContainer(0x101), -1);
}

}  // namespace
