/*
 * Checks the lookups of a resource module and the stripping of mnemonic markers. Each module is
 * built in memory from small literal tables, so the tests need no dialog or image file.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceModule, FindsEachKindByIdAndAnswersNullOtherwise) {
    res::ResourceModule module("test");
    res::DialogTemplate dialog;
    dialog.nId = 129;
    dialog.strCaption = "Database Login";
    dialog.controls.push_back(
        {-1, res::ControlKind::Static, "Database:", {12, 9, 34, 8}, 0, {}, 0});
    dialog.controls.push_back({1001, res::ControlKind::Static, "", {55, 9, 112, 8}, 0, {}, 0});
    // Identifier 170 is added twice on purpose: the lookup below has to give "second".
    module.AddDialog(dialog).AddString(170, "first").AddString(170, "second");
    module.AddMenu({147, {{0, "&Item", false, {{32771, "&Rename\tF2", false, {}}}}}});

    // An ASSERT, since the lines below dereference the result and must not run on null.
    ASSERT_NE(module.FindDialog(129), nullptr);
    EXPECT_EQ(module.FindDialog(129)->strCaption, "Database Login");
    EXPECT_EQ(module.FindDialog(130), nullptr);
    EXPECT_EQ(module.FindDialog(129)->FindControl(1001)->rect.cx, 112);
    EXPECT_EQ(module.FindDialog(129)->FindControl(-1), nullptr);
    EXPECT_EQ(module.LoadString(170), "second");
    EXPECT_EQ(module.LoadString(171), "");
    EXPECT_EQ(module.FindString(171), nullptr);
    ASSERT_NE(module.FindMenu(147), nullptr);
    EXPECT_TRUE(module.FindMenu(147)->items[0].IsPopup());
}

TEST(ResourceModule, PicksTheImageClosestInSize) {
    static const unsigned char bytes[] = {1, 2, 3};
    res::ResourceModule module("test");
    // The byte counts 3 and 2 differ so that cbData tells which of the two entries was found.
    module.AddImage({130, res::ImageKind::Icon, 32, 32, bytes, 3});
    module.AddImage({130, res::ImageKind::Icon, 16, 16, bytes, 2});
    EXPECT_EQ(module.FindImage(res::ImageKind::Icon, 130, 16, 16)->cbData, 2u);
    // Not an exact match: 32 x 32 is 2 + 2 = 4 away and 16 x 16 is 14 + 14 = 28.
    EXPECT_EQ(module.FindImage(res::ImageKind::Icon, 130, 30, 30)->cbData, 3u);
    EXPECT_EQ(module.FindImage(res::ImageKind::Bitmap, 130), nullptr);
}

TEST(StripMnemonic, RemovesMarkersKeepsDoubledAmpersandAndDropsAccelerator) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&User Name:", "User Name:"}, {"Fish && Chips", "Fish & Chips"},
        {"&Rename\tF2", "Rename"},     {"plain", "plain"},
        {"trailing&", "trailing"},
    };
    for (const Case& c : cases) {
        // The input is printed on failure, because the line number is the same for all cases.
        EXPECT_EQ(res::StripMnemonic(c.in), c.out) << c.in;
    }
}

}  // namespace
