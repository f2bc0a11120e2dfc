#include "ui/sorting.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace ui {
namespace {

// Lower-cases the text into wide characters by the process locale. Bytes
// that do not decode are taken one by one as their own code, so every
// text has a key.
std::wstring FoldedKey(std::string_view text) {
    std::wstring key;
    key.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n == 0) {
            n = 1;  // an embedded NUL
        } else if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            wc = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
            n = 1;
        }
        key.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wc))));
        i += n;
    }
    return key;
}

int CompareBytes(std::string_view a, std::string_view b) {
    // std::char_traits<char>::compare orders as unsigned char.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareListText(std::string_view a, std::string_view b) {
    const std::wstring ka = FoldedKey(a);
    const std::wstring kb = FoldedKey(b);
    // wcscoll stops at the first NUL; keys with embedded NULs still get a
    // total order from the byte comparison below.
    const int c = std::wcscoll(ka.c_str(), kb.c_str());
    if (c != 0) {
        return c < 0 ? -1 : 1;
    }
    return CompareBytes(a, b);
}

}  // namespace ui
