// The profile model: Container IDs, lookups, handles, ownership.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mtprof32/DataManager.h"

namespace {

// Type and name are fixed, so a test varies only the ID and, where it matters, the condition.
void AddItem(CDataManager& model, std::uint32_t id, const char* condition = "") {
    model.AddContainer(new CContExp(id, kContainerType, "item", condition));
}

// The root, level-1 items numbered 0 and 1, and the level-2 item 0x10102
// under item 1 (number 1 at level 2 although item 1 has no other child).
void FillTwoParents(CDataManager& model) {
    // The tests below rely on these array positions: 0x1 is at index 1, 0x101 at 2, 0x2 at 3 and
    // 0x10102 at 4. In an ID the low byte is the level, the next byte the number, and the byte
    // above that the parent's number.
    AddItem(model, 0);
    AddItem(model, 0x1);
    AddItem(model, 0x101);
    AddItem(model, 0x2);
    AddItem(model, 0x10102);
}

TEST(ContainerIds, NewIdTakesTheFirstFreeNumberOfTheLevel) {
    CDataManager model;
    AddItem(model, 0);
    // Level 1, number 0 under parent 0 gives 0x1; with that taken, number 1 gives 0x101. Removing
    // 0x1 frees number 0 again, and the lowest free number wins over the next higher one.
    EXPECT_EQ(model.DefineNewContainerId(1, 0), 0x1u);
    AddItem(model, 0x1);
    EXPECT_EQ(model.DefineNewContainerId(1, 0), 0x101u);
    ASSERT_TRUE(model.RemoveContainer(0x1));
    EXPECT_EQ(model.DefineNewContainerId(1, 0), 0x1u);

    // Numbers are shared by all parents of a level.
    CDataManager tree;
    AddItem(tree, 0);
    AddItem(tree, 0x1);
    AddItem(tree, 0x101);
    AddItem(tree, 0x2);
    // Number 0 of level 2 is held by 0x2, although that item belongs to another parent. The new
    // item therefore gets number 1: 1 << 16 | 1 << 8 | 2 = 0x10102.
    EXPECT_EQ(tree.DefineNewContainerId(2, 1), 0x10102u);
}

TEST(ContainerIds, FullLevelGivesZero) {
    CDataManager model;
    AddItem(model, 0);
    // Takes numbers 0 to 254 and leaves just 255, which makes 0xFF01.
    for (std::uint32_t n = 0; n < 255; ++n) {
        AddItem(model, (n << 8) | 1);
    }
    EXPECT_EQ(model.DefineNewContainerId(1, 0), 0xFF01u);
    AddItem(model, 0xFF01);
    // Zero can serve as the "level is full" result because a new ID at level 1 or deeper has a low
    // byte other than 0.
    EXPECT_EQ(model.DefineNewContainerId(1, 0), 0u);
    EXPECT_EQ(model.DefineNewContainerId(2, 7), 0x070002u);  // other levels unaffected
}

TEST(ContainerIds, ChildLookupBuildsTheCandidateFromTheParent) {
    CDataManager model;
    FillTwoParents(model);
    struct Case {
        std::uint32_t parent;
        int n;
        std::uint32_t expected;
    };
    // The argument n is a number within the level, not a position among the children: 0x101 has
    // one child, found with n = 1 and not with n = 0. For n = 256 the shifted number, 0x10000,
    // would run into the parent byte, so nothing may be found.
    const Case cases[] = {
        {0x101, 0, 0},        // 0x2 has parent number 0, not 1
        {0x101, 1, 0x10102},  //
        {0x1, 0, 0x2},        //
        {0, 0, 0x1},          //
        {0, 1, 0x101},        //
        {0, 2, 0},            //
        {0, 256, 0},          // beyond the number range
        {0x101, 256, 0},      //
        {0, -1, 0},           //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.FindSubcontainerId(c.parent, c.n), c.expected)
            << std::hex << c.parent << " " << c.n;
    }
    // Children come in ascending order of their numbers, which SortChildren counts on.
    EXPECT_EQ(model.GetChildIds(0), (std::vector<std::uint32_t>{0x1, 0x101}));
    EXPECT_EQ(model.GetChildIds(0x101), (std::vector<std::uint32_t>{0x10102}));
    EXPECT_TRUE(model.GetChildIds(0x2).empty());
}

// The level byte of a child of a level-255 item would wrap to 0 and make the
// root (or another level-0 ID) its child.
TEST(ContainerIds, ItemAtLevel255HasNoChildren) {
    CDataManager model;
    AddItem(model, 0);
    AddItem(model, 0x00FF);    // level 255, number 0
    AddItem(model, 0x000100);  // a level-0 item with number 1
    // With a wrapped level byte, n = 1 would give 0x100, which is in the model. The root alone
    // could not show this through FindSubcontainerId, as its ID 0 equals the "not found" result.
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(model.FindSubcontainerId(0x00FF, n), 0u) << n;
    }
    EXPECT_TRUE(model.GetChildIds(0x00FF).empty());
}

TEST(ContainerIds, LowordAndParentLookups) {
    CDataManager model;
    FillTwoParents(model);
    // The low word leaves out the parent byte, so 0x0102 finds 0x10102 at index 4.
    EXPECT_EQ(model.FindContainerByLoword(0x0102), 4);
    EXPECT_EQ(model.FindContainer(0x0102), -1);  // the full ID is 0x10102
    EXPECT_TRUE(model.IsContNumberOccupied(0x0101));
    EXPECT_FALSE(model.IsContNumberOccupied(0x0201));
    // The parent number 1 moves into the number byte and the level drops from 2 to 1.
    EXPECT_EQ(ParentLoword(0x10102), 0x0101);

    // Duplicate IDs (a damaged file): the first in array order answers,
    // also after the first is removed and the second moves down.
    AddItem(model, 0x1, "second");
    // The duplicate was added at index 5, behind the one at index 1. Removing the first moves
    // everything behind it down by one, so the duplicate ends at 4 and 0x10102 at 3.
    EXPECT_EQ(model.FindContainer(0x1), 1);
    ASSERT_TRUE(model.RemoveContainer(0x1));
    EXPECT_EQ(model.FindContainer(0x1), 4);
    EXPECT_EQ(model.m_Containers[4]->m_strCondition, "second");
    EXPECT_EQ(model.FindContainer(0x10102), 3);
}

TEST(ContainerIds, RemovingAParentKeepsItsChildren) {
    CDataManager model;
    FillTwoParents(model);
    ASSERT_TRUE(model.RemoveContainer(0x101));
    // The child only moves from index 4 to 3. The next lookup still finds it, because the
    // candidate is worked out from the parent's ID and the parent itself need not exist.
    EXPECT_EQ(model.FindContainer(0x10102), 3);
    EXPECT_EQ(model.FindSubcontainerId(0x101, 1), 0x10102u);
    EXPECT_FALSE(model.RemoveContainer(0x101));
}

// A batch removal ends as the same RemoveContainer calls one by one would:
// order kept, duplicates taken first to last, stopping at the first ID
// that finds nothing.
TEST(ContainerIds, BatchRemovalMatchesOneByOne) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ids;
    };
    // Expected counts: both items of the subtree; one for the second case, where 0x1 stays because
    // 0x777 ends the run; two for the duplicates, as the third 0x1 finds nothing; none for the
    // empty list.
    const Case cases[] = {
        {"subtree", {0x10102, 0x101}},
        {"stops at a missing one", {0x2, 0x777, 0x1}},
        {"duplicates", {0x1, 0x1, 0x1}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataManager batch;
        CDataManager single;
        for (CDataManager* model : {&batch, &single}) {
            FillTwoParents(*model);
            // A second 0x1 with its own condition shows which of the two was removed.
            AddItem(*model, 0x1, "second");
        }
        std::size_t removed = 0;
        for (std::uint32_t id : c.ids) {
            if (!single.RemoveContainer(id)) {
                break;
            }
            ++removed;
        }
        EXPECT_EQ(batch.RemoveContainers(c.ids), removed);
        ASSERT_EQ(batch.m_Containers.GetSize(), single.m_Containers.GetSize());
        for (int i = 0; i < batch.m_Containers.GetSize(); ++i) {
            EXPECT_EQ(batch.m_Containers[i]->m_ulContainerId,
                      single.m_Containers[i]->m_ulContainerId);
            EXPECT_EQ(batch.m_Containers[i]->m_strCondition,
                      single.m_Containers[i]->m_strCondition);
        }
        // Lookups are compared as well as the array, so an index left stale by the batch removal
        // would show up here.
        for (std::uint32_t id : {0x0u, 0x1u, 0x101u, 0x2u, 0x10102u}) {
            EXPECT_EQ(batch.FindContainer(id), single.FindContainer(id)) << id;
        }
        EXPECT_EQ(batch.GetChildIds(0), single.GetChildIds(0));
    }
}

TEST(ContainerIds, ReindexAfterChangingAnIdInPlace) {
    CDataManager model;
    FillTwoParents(model);
    // Writing the ID directly goes past the lookup index. Reindex has to follow before any lookup,
    // or the old ID would still be the one on record.
    model.m_Containers[2]->m_ulContainerId = 0x201;
    model.m_Containers.Reindex();
    EXPECT_EQ(model.FindContainer(0x101), -1);
    EXPECT_EQ(model.FindContainer(0x201), 2);
    EXPECT_EQ(model.GetChildIds(0), (std::vector<std::uint32_t>{0x1, 0x201}));
}

TEST(ProfileModel, EnsureRootAddsOnlyToAnEmptyTree) {
    CDataManager model;
    model.EnsureRootContainerExists();
    ASSERT_EQ(model.m_Containers.size(), 1u);
    const CContExp* root = model.m_Containers[0];
    EXPECT_EQ(root->m_ulContainerId, 0u);
    EXPECT_EQ(root->m_nType, kContainerType);
    EXPECT_EQ(root->m_strName, "Marrowby Tessaline");
    EXPECT_EQ(root->m_strCondition, "");
    model.EnsureRootContainerExists();
    EXPECT_EQ(model.m_Containers.size(), 1u);

    // What counts is whether the tree is empty, not whether it has a root: a tree holding only 0x1
    // is left as it is.
    CDataManager rootless;
    AddItem(rootless, 0x1);
    rootless.EnsureRootContainerExists();
    EXPECT_EQ(rootless.m_Containers.size(), 1u);
}

TEST(ProfileModel, TablesAndTheirText) {
    CDataManager model;
    EXPECT_EQ(model.GetTablesExp(), "");
    // The result is the index of the new entry, or -1 for a name already listed. Names compare
    // with case, so "People" counts as new.
    EXPECT_EQ(model.AddTableCheck("people"), 0);
    EXPECT_EQ(model.AddTableCheck("people"), -1);
    EXPECT_EQ(model.AddTableCheck("People"), 1);
    EXPECT_EQ(model.AddTable("people"), 2);  // unconditional
    EXPECT_EQ(model.FindTableEntry("People"), 1);
    EXPECT_EQ(model.FindTableEntry("nobody"), -1);
    EXPECT_EQ(model.GetTablesExp(), "people, People, people");
    model.CleanTables();
    EXPECT_TRUE(model.m_Tables.empty());
}

TEST(ProfileModel, MappingsByIdentifierAndIndex) {
    CDataManager model;
    EXPECT_EQ(model.AddPropToMap(new CPropExp(101, 0x3001001E, "name")), 0);
    EXPECT_EQ(model.AddPropToMap(new CPropExp(102, 0x3003001E, "mail")), 1);
    EXPECT_EQ(model.AddPropToMap(new CPropExp(101, 0x3A06001E, "dup")), 2);

    // Odd starting values, so that a failed call that writes to its outputs is noticed.
    std::int16_t id = -7;
    std::uint32_t tag = 7;
    std::string text = "untouched";
    EXPECT_FALSE(model.GetPropData(3, id, tag, text));
    EXPECT_FALSE(model.GetPropData(-1, id, tag, text));
    EXPECT_EQ(id, -7);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(model.GetPropData(1, id, tag, text));
    EXPECT_EQ(id, 102);
    EXPECT_EQ(tag, 0x3003001Eu);
    EXPECT_EQ(text, "mail");

    EXPECT_EQ(model.FindPropEntry(101), 0);  // first match
    // Identifier 101 is used twice, at index 0 and 2. Modify, get and remove all act on the first
    // one, which is why "mail" and "dup" are left after the removal.
    ASSERT_TRUE(model.ModifyPropExp(101, "upper(name)"));
    ASSERT_TRUE(model.GetPropExp(101, text));
    EXPECT_EQ(text, "upper(name)");
    EXPECT_FALSE(model.ModifyPropExp(120, "x"));
    EXPECT_FALSE(model.GetPropExp(120, text));

    ASSERT_TRUE(model.RemovePropFromMap(101));
    ASSERT_EQ(model.m_PropsMap.size(), 2u);
    EXPECT_EQ(model.m_PropsMap[0]->m_strExpression, "mail");
    EXPECT_EQ(model.m_PropsMap[1]->m_strExpression, "dup");
    EXPECT_FALSE(model.RemovePropFromMap(130));
}

TEST(ProfileModel, JoinsByStringsAndByHandle) {
    CDataManager model;
    model.AddJoin(new CJoinExp("a.x", "b.y", "="));
    model.AddJoin(new CJoinExp("b.y", "a.x", "="));
    model.AddJoin(new CJoinExp("a.x", "b.y", "<>"));
    // All three strings have to match in their places: the same join with its sides swapped is
    // another entry.
    EXPECT_EQ(model.FindJoinEntry("a.x", "b.y", "<>"), 2);
    EXPECT_EQ(model.FindJoinEntry("b.y", "a.x", "="), 1);
    EXPECT_EQ(model.FindJoinEntry("a.x", "b.y", ">"), -1);

    JoinHandle h0 = model.GetJoinEntryAddress(0);
    JoinHandle h1 = model.GetJoinEntryAddress(1);
    JoinHandle h2 = model.GetJoinEntryAddress(2);
    EXPECT_NE(h0, 0u);
    EXPECT_NE(h0, h1);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(model.GetJoinEntryAddress(3), 0u);
    EXPECT_EQ(model.GetJoinEntryAddress(-1), 0u);
    // 0 is what a bad index gives, so looking it up must never name a record.
    EXPECT_EQ(model.FindJoinEntry(JoinHandle{0}), -1);

    // A handle follows its record as others are removed, and a removed
    // record's handle names nothing afterwards, not even a new record.
    ASSERT_TRUE(model.RemoveJoin(h0));
    // Removing the first join moves this one from index 2 to 1, while its handle stays the same.
    EXPECT_EQ(model.FindJoinEntry(h2), 1);
    EXPECT_FALSE(model.RemoveJoin(h0));
    // The new record draws a new number from the process-wide counter, so the old handle is not
    // used again.
    model.AddJoin(new CJoinExp("c", "d", "="));
    EXPECT_EQ(model.FindJoinEntry(h0), -1);

    std::string left = "l", right = "r", op = "o";
    EXPECT_FALSE(model.GetJoinData(3, left, right, op));
    EXPECT_EQ(left + right + op, "lro");
    ASSERT_TRUE(model.GetJoinData(1, left, right, op));
    EXPECT_EQ(left + " " + op + " " + right, "a.x <> b.y");
}

TEST(ProfileModel, ContainerDataLeavesOutputsAloneWhenMissing) {
    CDataManager model;
    model.AddContainer(new CContExp(0x1, kDistributionListType, "Sales", "d = 'S'"));
    std::int16_t type = 9;
    std::string name = "n", condition = "c";
    // The ID differs from the stored one in its level only, and the outputs must keep their
    // starting values.
    EXPECT_FALSE(model.GetContainerData(0x2, type, name, condition));
    EXPECT_EQ(type, 9);
    EXPECT_EQ(name + condition, "nc");
    ASSERT_TRUE(model.GetContainerData(0x1, type, name, condition));
    EXPECT_EQ(type, kDistributionListType);
    EXPECT_EQ(name, "Sales");
    EXPECT_EQ(condition, "d = 'S'");
}

TEST(ProfileModel, CleanAllDataEmptiesEverythingButTheDatabase) {
    CDataManager model;
    // Every field is filled first, so that one left out of the clean-up would show.
    model.m_strDataSource = "staff";
    model.m_strOrderBy = "name";
    model.AddPropToMap(new CPropExp(101, 0x3001001E, "name"));
    model.AddJoin(new CJoinExp("a", "b", "="));
    model.AddContainer(new CContExp(0, kContainerType, "root", ""));
    model.AddTable("people");
    model.CleanAllData();
    EXPECT_TRUE(model.m_PropsMap.empty());
    EXPECT_TRUE(model.m_Joins.empty());
    EXPECT_TRUE(model.m_Containers.empty());
    EXPECT_TRUE(model.m_Tables.empty());
    EXPECT_EQ(model.m_strDataSource + model.m_strOrderBy, "");
    // The lookup index must be emptied along with the array.
    EXPECT_EQ(model.FindContainer(0), -1);
}

TEST(ProfileModel, RuntimeClassesAndFactory) {
    struct Case {
        const char* name;
        const CRuntimeClass* runtimeClass;
    };
    const Case cases[] = {
        {"CDataManager", &CDataManager::classCDataManager},
        {"CPropExp", &CPropExp::classCPropExp},
        {"CJoinExp", &CJoinExp::classCJoinExp},
        {"CContExp", &CContExp::classCContExp},
    };
    for (const Case& c : cases) {
        const CRuntimeClass* found = CRuntimeClass::FromName(c.name);
        // Comparing addresses works because each class has a single static description.
        ASSERT_EQ(found, c.runtimeClass) << c.name;
        EXPECT_EQ(found->m_wSchema, 1);
        // CreateObject hands over a plain new object, so the test takes ownership at once.
        std::unique_ptr<CObject> object(found->CreateObject());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetRuntimeClass(), c.runtimeClass);
    }
    // A name must match in full, including case, with no trailing blank.
    EXPECT_EQ(CRuntimeClass::FromName("cpropexp"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CPropExp "), nullptr);
}

// Lookups and statement generation only read the model, so readers on
// several threads see what a single reader sees (and a build with the
// thread sanitizer finds no race).
TEST(ProfileModel, ConcurrentReadersAgree) {
    CDataManager model;
    model.AddPropToMap(new CPropExp(101, 0x3001001E, "name"));
    model.AddTable("people");
    AddItem(model, 0, "r = 0");
    // Each level-1 item gets exactly one child with the same number: n = 3 adds 0x301 and, below
    // it, 0x30302.
    for (std::uint32_t n = 0; n < 200; ++n) {
        AddItem(model, (n << 8) | 1, "a = 1");
        AddItem(model, (n << 16) | (n << 8) | 2, "b = 2");
    }
    auto read = [&model] {
        std::string text;
        for (std::uint32_t n = 0; n < 200; ++n) {
            // For each n the walk goes through all three levels and collects "b = 2", "a = 1" and
            // "r = 0".
            text += model.GenerateSQLStatement((n << 16) | (n << 8) | 2);
            for (std::uint32_t child : model.GetChildIds((n << 8) | 1)) {
                text += std::to_string(child) + ";";
            }
            // Numbers 0 to 199 are taken at level 2, so each call gives number 200: 0xC802, or
            // 51202 as text.
            text += std::to_string(model.DefineNewContainerId(2, 0));
        }
        return text;
    };
    // One run before any thread starts gives the text that the others have to match.
    const std::string expected = read();
    // Sized before the threads start, so the elements do not move while threads hold references to
    // them, and each thread writes only its own string.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&result, &read] { result = read(); });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
