// How the library's parts find each other by name: handler components and
// page classes are looked up as their Windows names are, whatever the case.
#pragma once

#include <algorithm>
#include <string_view>

namespace zmi::win {

// Equal but for the letter case of A to Z.
inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace zmi::win
