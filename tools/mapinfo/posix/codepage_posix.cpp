// The tool is one static binary, and glibc's iconv would need its converters
// loaded from the system at run time: the pages are tables of its own instead.
#include "encoding.h"
#include "posix/codepages.h"

namespace zmi::report {

std::optional<Codepage> Codepage::Numbered(unsigned number) {
    if (number == 65001) return Codepage(number, nullptr);
    for (std::size_t k = 0; k < codepages::kPageCount; ++k)
        if (codepages::kPages[k].number == number)
            return Codepage(number, &codepages::kPages[k].upper);
    return std::nullopt;
}

Codepage Codepage::Default() {
    return *Numbered(1252);
}

std::string Codepage::Utf8(std::string_view bytes) const {
    // UTF-8 stays as it is; what is not well formed in it is escaped on the way out.
    if (!upper_) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendUtf8(out, (*upper_)[c - 0x80]);
    }
    return out;
}

}  // namespace zmi::report
