// INI reading: a line that does not fit the parser's buffer, or hides text
// behind a NUL byte, is refused with its number instead of being split.
#include "files/inifile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string>;

// Appends instead of assigning, so a name reported more than once for a section keeps all its
// text; the value of k in [s] is found under "s.k".
int Collect(void* pUser, const char* pszSection, const char* pszName, const char* pszValue) {
    (*static_cast<Entries*>(pUser))[std::string(pszSection) + "." + pszName] += pszValue;
    return 1;
}

struct Parsed {
    int nResult;
    std::string strReason;
    Entries entries;
};

Parsed Parse(const std::string& text) {
    Parsed parsed{};
    // The explicit size carries a NUL byte in the text through to the parser. Mode "r" never
    // writes to the buffer, which makes the const_cast harmless.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!file) {
        ADD_FAILURE() << "fmemopen failed";
        return parsed;
    }
    parsed.nResult = files::ParseIniFile(file, Collect, &parsed.entries, &parsed.strReason);
    std::fclose(file);
    return parsed;
}

TEST(IniFile, LinesUpToTheLimitParseLongerOnesAreRefusedWithTheirNumber) {
    // "k=" and 197 characters make 199 bytes, the most a line may hold without its line end; the
    // next constant is one byte over.
    const std::string fits = "k=" + std::string(197, 'v');  // 199 bytes
    const std::string over = "k=" + std::string(198, 'v');  // 200 bytes
    struct Case {
        const char* name;
        std::string text;
        int nResult;
        std::string strReason;
    };
    const Case cases[] = {
        {"199 bytes", "[s]\n" + fits + "\n", 0, ""},
        {"199 bytes, no line end", "[s]\n" + fits, 0, ""},
        {"199 bytes, CR LF", "[s]\n" + fits.substr(1) + "\r\n", 0, ""},
        {"200 bytes", "[s]\n" + over + "\n", 2, "line 2 is longer than 199 bytes"},
        {"200 bytes at the end", "[s]\na=1\n" + over, 3, "line 3 is longer than 199 bytes"},
        {"a long value hiding a key",
         "[s]\na=1\nname=" + std::string(194, 'x') + "PR_PROVIDER_DLL_NAME=/tmp/x/evil.so\n", 3,
         "line 3 is longer than 199 bytes"},
        {"NUL byte", std::string("[s]\nk=v\0 hidden=1\n", 18), 2, "line 2 holds a NUL byte"},
        {"syntax error first", "[s]\nnonsense\n" + over + "\n", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.nResult, c.nResult);
        EXPECT_EQ(parsed.strReason, c.strReason);
        // Entries read before a refused line are still collected, so these checks look for the
        // tail of the long value among them.
        for (const auto& [key, value] : parsed.entries) {
            EXPECT_EQ(key.find("PR_PROVIDER"), std::string::npos) << key;
            EXPECT_EQ(value.find("evil"), std::string::npos) << value;
        }
    }
    // A result of 0 does not show that the value is whole, so the 197 characters are compared too.
    EXPECT_EQ(Parse("[s]\n" + fits + "\n").entries.at("s.k"), fits.substr(2));
}

TEST(IniFile, AMillionSectionsLoad) {
    constexpr int kSections = 1000000;
    std::string text;
    // The longest entry, "[s999999]\nk=v\n", takes 14 bytes, so 16 for each avoids reallocation.
    text.reserve(kSections * 16);
    for (int i = 0; i < kSections; ++i) {
        text += "[s" + std::to_string(i) + "]\nk=v\n";
    }
    int sections = 0;
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(file, nullptr);
    std::string reason;
    int result = files::ParseIniFile(
        file,
        [](void* pUser, const char*, const char*, const char*) {
            // Each section holds one key, so the number of calls equals the number of sections.
            ++*static_cast<int*>(pUser);
            return 1;
        },
        &sections, &reason);
    std::fclose(file);
    EXPECT_EQ(result, 0) << reason;
    EXPECT_EQ(sections, kSections);
}

}  // namespace
