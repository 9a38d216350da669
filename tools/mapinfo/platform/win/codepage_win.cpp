// Archive texts as the page reads them: through the system's own conversion
// from the code page, into UTF-8.
#include "text/encoding.h"
#include "win/text.h"

#include <windows.h>

namespace zmi::text {

std::optional<Codepage> Codepage::Numbered(unsigned number) {
    if (!::IsValidCodePage(number)) return std::nullopt;
    return Codepage(number, nullptr);
}

Codepage Codepage::Default() {
    return Codepage(::GetACP(), nullptr);
}

std::string Codepage::Utf8(std::string_view bytes) const {
    return win::NarrowFromWide(win::WideFromNarrow(bytes, number_), CP_UTF8);
}

}  // namespace zmi::text
