/*
 * Lowers a copy of the text through the char overload, so its length never changes.
 */
#include "text/ascii.h"

namespace zmi::text {

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

}  // namespace zmi::text
