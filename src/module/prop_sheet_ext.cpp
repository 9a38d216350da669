/*
 * Hands the property page the first file of the shell's selection, as a path to show and as a way
 * to open it, and splits one configured property sheet line into its parts.
 */
#include "module/prop_sheet_ext.h"

#include "win/file_source.h"
#include "win/text.h"

#include <charconv>

namespace zmi::module {

std::string TSxShellPropSheetExt::FirstSelectedPath() const {
    return SelectedPaths.empty() ? std::string() : win::AnsiFromWide(SelectedPaths.front());
}

zip::SourceOpener TSxShellPropSheetExt::FirstSelectedOpener() const {
    // The 8-bit path cannot name every file (characters outside the ANSI code
    // page become "?"), so the page opens the wide path the shell gave.
    if (SelectedPaths.empty()) return {};
    // The lambda owns a copy of the path, so a later change of the selection does not alter an
    // opener already handed out.
    return [path = SelectedPaths.front()] { return win::OpenFileSourceW(path); };
}

// For example, "Foo[2]=Maps,3" yields class Foo, caption Maps and icon 3; the index in brackets is
// dropped.
PropertySheetLine ParsePropertySheetLine(std::string_view line) {
    PropertySheetLine parsed;
    const auto equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    parsed.className = std::string(name.substr(0, name.find('[')));
    const auto comma = value.find(',');
    parsed.caption = std::string(value.substr(0, comma));
    if (comma != std::string_view::npos) {
        const std::string_view rest = value.substr(comma + 1);
        int icon = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), icon);
        // The whole rest must be a number: "3x" or an empty rest leaves the icon at -1.
        if (error == std::errc() && end == rest.data() + rest.size() && !rest.empty())
            parsed.icon = icon;
    }
    return parsed;
}

}  // namespace zmi::module
