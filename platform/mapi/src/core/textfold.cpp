// Case folding in the process locale's code page. UTF-8 is decoded and each
// code point folded with the C library's wide-character case tables of a
// UTF-8 locale; a single-byte code page is folded byte by byte.
#include "mapi/textfold.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mapi {
namespace {

struct CodePage {
    locale_t locale = nullptr;  // null: fold ASCII only
    bool bUtf8 = true;
};

// Names the environment would choose for LC_CTYPE, in setlocale's order.
const char* EnvironmentLocaleName() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            return value;
        }
    }
    return nullptr;
}

CodePage LoadCodePage() {
    CodePage page;
    const char* name = EnvironmentLocaleName();
    if (name && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0) {
        if (locale_t env = newlocale(LC_CTYPE_MASK, name, nullptr)) {
            const char* codeset = nl_langinfo_l(CODESET, env);
            bool bUtf8 =
                codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
            bool bAscii = codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
            if (!bUtf8 && !bAscii) {
                page.locale = env;
                page.bUtf8 = false;
                return page;
            }
            if (bUtf8) {
                page.locale = env;
                return page;
            }
            freelocale(env);
        }
    }
    // No code page named (or plain ASCII): the machines' code page, UTF-8.
    page.locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return page;
}

const CodePage& TheCodePage() {
    static const CodePage g_codePage = LoadCodePage();
    return g_codePage;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t* cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    std::size_t len;
    char32_t value;
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        value = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMin[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *cp = value;
    return len;
}

// Writes cp at out and returns the position after it.
char* EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

enum class Mapping { Fold, Upper };

char32_t MapCodePoint(char32_t cp, Mapping mapping, locale_t locale) {
    if (cp < 0x80) {
        if (mapping == Mapping::Upper) {
            return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
        }
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    }
    if (!locale) {
        return cp;
    }
    auto wc = static_cast<wint_t>(cp);
    wint_t upper = towupper_l(wc, locale);
    if (mapping == Mapping::Upper) {
        return static_cast<char32_t>(upper);
    }
    // Lower of upper joins letters with several lower forms (final sigma).
    return static_cast<char32_t>(towlower_l(upper, locale));
}

// Maps text into out, reusing its storage.
void MapTextInto(std::string_view text, Mapping mapping, std::string& out) {
    const CodePage& page = TheCodePage();
    out.clear();
    if (!page.bUtf8) {
        out.reserve(text.size());
        for (char c : text) {
            int b = static_cast<unsigned char>(c);
            int mapped = toupper_l(b, page.locale);
            if (mapping == Mapping::Fold) {
                mapped = tolower_l(mapped, page.locale);
            }
            out.push_back(static_cast<char>(mapped));
        }
        return;
    }
    // A case mapping changes a character's length by at most half again
    // (two bytes become three), so the buffer is sized once.
    out.resize(text.size() + text.size() / 2 + 4);
    char* dst = out.data();
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            *dst++ = static_cast<char>(MapCodePoint(b, mapping, nullptr));
            ++i;
            continue;
        }
        char32_t cp;
        std::size_t len = DecodeUtf8(text, i, &cp);
        if (len == 0) {
            *dst++ = text[i];  // not UTF-8: kept as it is
            ++i;
            continue;
        }
        if (out.data() + out.size() - dst < 4) {  // never expected; kept safe
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2 + 8);
            dst = out.data() + used;
        }
        dst = EncodeUtf8(MapCodePoint(cp, mapping, page.locale), dst);
        i += len;
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string MapText(std::string_view text, Mapping mapping) {
    std::string out;
    MapTextInto(text, mapping, out);
    return out;
}

int AsciiLower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    return MapText(text, Mapping::Fold);
}

void FoldCaseInto(std::string_view text, std::string* pOut) {
    MapTextInto(text, Mapping::Fold, *pOut);
}

std::string ToUpper(std::string_view text) {
    return MapText(text, Mapping::Upper);
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i) {
            int ca = AsciiLower(static_cast<unsigned char>(a[i]));
            int cb = AsciiLower(static_cast<unsigned char>(b[i]));
            if (ca != cb) {
                return ca < cb ? -1 : 1;
            }
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // UTF-8 keeps code-point order in byte order, so folded bytes compare
    // as folded characters.
    int cmp = FoldCase(a).compare(FoldCase(b));
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return CompareIgnoreCase(a, b) == 0;
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) {
        return true;
    }
    return FoldCase(haystack).find(FoldCase(needle)) != std::string::npos;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return FoldCase(text).starts_with(FoldCase(prefix));
}

}  // namespace mapi
