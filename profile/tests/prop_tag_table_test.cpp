// The property tag table: identifiers in order, one type, and the pairings
// that the profile files written so far depend on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "mtprof32/PropTagTable.h"

namespace {

using mtprof::FindPropTagEntry;
using mtprof::FindPropTagEntryByTag;
using mtprof::kPropTagEntries;

// Position and id are tied together: index 0 must hold id 101 and index 37 id 138, so inserting an
// entry in the middle or reordering the table fails here.
TEST(PropTagTable, EntriesRunFrom101To138InOrderWithDistinctStringTags) {
    ASSERT_EQ(kPropTagEntries.size(), 38u);
    std::set<std::uint32_t> tags;
    std::set<std::string> names;
    for (std::size_t i = 0; i < kPropTagEntries.size(); ++i) {
        const auto& entry = kPropTagEntries[i];
        SCOPED_TRACE(entry.nPropId);
        EXPECT_EQ(entry.nPropId, static_cast<std::int16_t>(101 + i));
        // The low 16 bits of a MAPI property tag hold its type, and 0x001E is PT_STRING8. For
        // example, 0x3A00001E masked with 0xFFFF leaves 0x001E.
        EXPECT_EQ(entry.ulPropTag & 0xFFFFu, 0x001Eu);
        EXPECT_GT(std::strlen(entry.pszDisplayName), 0u);
        tags.insert(entry.ulPropTag);
        names.insert(entry.pszDisplayName);
    }
    // A set drops duplicates, so a size below 38 means that two entries share a tag or a name.
    EXPECT_EQ(tags.size(), 38u);
    EXPECT_EQ(names.size(), 38u);
}

TEST(PropTagTable, PairsBindByPositionAsListed) {
    struct Case {
        std::int16_t id;
        const char* name;
        std::uint32_t tag;
    };
    const Case cases[] = {
        {101, "COMPANY_KEYWORD2", 0x3A00001E},     {102, "ADDRTYPE", 0x3002001E},
        {103, "INTERNET_ADDRESS", 0x3A30001E},     {112, "DEPARTMENT_NAME", 0x3A18001E},
        {113, "DISPLAY_NAME", 0x3001001E},         {114, "EMAIL_ADDRESS", 0x3003001E},
        {117, "ZIPCODE_POSTBOX", 0x3A07001E},      {122, "PERSON_COUNTRY", 0x3A2D001E},
        {124, "COMPANY_CITY", 0x3A27001E},         {132, "COMPANY_STREET_ADDRESS", 0x3A15001E},
        {133, "COMPANY_ZIPCODE_CITY", 0x3A2A001E}, {137, "PERSON_NAME1", 0x3A11001E},
        {138, "PERSON_TITLE", 0x3A17001E},
    };
    // Each pair is looked up both ways. The reverse lookup is compared by address, so it must
    // return the very same table entry and not merely one with an equal tag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto* entry = FindPropTagEntry(c.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->pszDisplayName, c.name);
        EXPECT_EQ(entry->ulPropTag, c.tag);
        EXPECT_EQ(FindPropTagEntryByTag(c.tag), entry);
    }
}

TEST(PropTagTable, LookupsOutsideTheTableFindNothing) {
    // 100 and 139 sit just outside the two ends, -101 is a valid id with its sign flipped, and
    // 32767 is the largest 16-bit id.
    for (std::int16_t id : {0, 100, 139, -101, 32767}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindPropTagEntry(id), nullptr);
    }
    // Only the type bits differ from the tag of entry 101 (0x3A00001E), so the lookup has to
    // compare the whole tag and not just its upper half.
    EXPECT_EQ(FindPropTagEntryByTag(0x3A00001F), nullptr);  // PR_ACCOUNT as PT_UNICODE
    EXPECT_EQ(FindPropTagEntryByTag(0), nullptr);
}

}  // namespace
