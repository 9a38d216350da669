#include "shell/archive_access.h"

#include "shell/stream_source.h"
#include "win/com/com_ptr.h"
#include "win/file_source.h"

#include <algorithm>

namespace zmi::shell {
namespace {

// The kind a name's extension tells: ".pk3", in any letter case, is Call of
// Duty's; any other, or none, Call of Duty 2's, as the table tells it of a path.
bool NamesCod2(std::wstring_view name) {
    constexpr std::wstring_view kPk3 = L".pk3";
    // The extension runs from the last dot, unless a folder or a drive follows it.
    const std::size_t at = name.find_last_of(L".\\:");
    if (at == std::wstring_view::npos || name[at] != L'.') return true;
    const std::wstring_view extension = name.substr(at);
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    return !std::equal(extension.begin(), extension.end(), kPk3.begin(), kPk3.end(),
                       [&](wchar_t c, wchar_t pk3) { return lower(c) == pk3; });
}

}  // namespace

ArchiveAccess FileAccess(const std::wstring& path) {
    return {NamesCod2(path), [path] { return win::OpenFileSourceW(path); }};
}

ArchiveAccess StreamAccess(IStream* stream) {
    const win::com::ComPtr<IStream> held(stream);
    return {NamesCod2(StreamName(stream)), [held] { return OpenStreamSource(held.Get()); }};
}

std::unique_ptr<const TMapInfo> ReadTable(const ArchiveAccess& access) {
    TMapInfoOptions options;
    options.opener = access.opener;
    options.isCod2 = access.isCod2;
    // The opener reaches the archive, so the table needs no path of it.
    return std::make_unique<const TMapInfo>(std::string(), std::move(options));
}

}  // namespace zmi::shell
