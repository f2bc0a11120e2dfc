// The one order of sorted list boxes and combo boxes: letters compare
// without regard to case by the process locale's collation, and texts that
// are then equal compare byte by byte (as unsigned characters), so that
// the order is total and the same on every run. The tables selector's
// list order reaches the saved profile through this rule, so anything that
// must agree with a sorted list uses this function rather than its own.
#pragma once

#include <string_view>

namespace ui {

// < 0 when a sorts before b, 0 when the texts are equal byte for byte,
// > 0 when a sorts after b.
int CompareListText(std::string_view a, std::string_view b);

struct ListTextLess {
    bool operator()(std::string_view a, std::string_view b) const {
        return CompareListText(a, b) < 0;
    }
};

}  // namespace ui
