// The secret buffer: its text, its pages left out of core dumps, and the
// wiping on every way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "secret/secret_buffer.h"
#include "testsupport/testsupport.h"

namespace {

using testsupport::MakeSecret;

TEST(SecretBuffer, HoldsTextAndHandsItOverOnMove) {
    CSecretBuffer empty;
    EXPECT_STREQ(empty.CStr(), "");
    EXPECT_TRUE(empty.Empty());

    CSecretBuffer secret("first");
    EXPECT_STREQ(secret.CStr(), "first");
    ASSERT_TRUE(secret.Assign("second, longer"));
    EXPECT_STREQ(secret.CStr(), "second, longer");
    ASSERT_TRUE(secret.Append('!'));
    EXPECT_EQ(secret.Size(), 15u);
    EXPECT_STREQ(secret.CStr(), "second, longer!");

    CSecretBuffer moved(std::move(secret));
    EXPECT_STREQ(moved.CStr(), "second, longer!");
    EXPECT_TRUE(secret.Empty());  // NOLINT(bugprone-use-after-move): the contract
    EXPECT_STREQ(secret.CStr(), "");
    secret = std::move(moved);
    EXPECT_STREQ(secret.CStr(), "second, longer!");
    ASSERT_TRUE(secret.Assign(""));
    EXPECT_TRUE(secret.Empty());
}

TEST(SecretBuffer, TextIsLeftOutOfCoreDumps) {
    // Past one page, so that growing moves the text at least once.
    for (std::size_t length : {std::size_t{24}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        CSecretBuffer secret = MakeSecret(length, static_cast<unsigned>(length));
        ASSERT_EQ(secret.Size(), length);
        EXPECT_TRUE(testsupport::IsLeftOutOfCoreDumps(secret.CStr()));
        EXPECT_TRUE(testsupport::IsLeftOutOfCoreDumps(secret.CStr() + length - 1));
        EXPECT_EQ(testsupport::CountInDumpableMemory(::getpid(), secret.CStr()), 0u);
        // A plain copy is found, and gone once wiped.
        std::string copy(secret.CStr());
        EXPECT_EQ(testsupport::CountInDumpableMemory(::getpid(), secret.CStr()), 1u);
        CSecretBuffer::Wipe(copy);
        EXPECT_EQ(testsupport::CountInDumpableMemory(::getpid(), secret.CStr()), 0u);
    }
}

TEST(SecretBuffer, ClearAndReplacementWipeTheText) {
    CSecretBuffer secret = MakeSecret(40, 7);
    const char* text = secret.CStr();
    secret.Clear();
    EXPECT_TRUE(secret.Empty());
    // The pages stay for the next text: every byte of the old one is zero.
    EXPECT_EQ(std::string(text, 41), std::string(41, '\0'));

    ASSERT_TRUE(secret.Assign("a long password that is replaced"));
    text = secret.CStr();
    ASSERT_TRUE(secret.Assign("short"));
    EXPECT_EQ(std::string(text + 5, 28), std::string(28, '\0'));

    std::string incoming(100, 'x');
    const char* bytes = incoming.data();
    CSecretBuffer::Wipe(incoming);
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(std::string(bytes, 100), std::string(100, '\0'));
}

}  // namespace
