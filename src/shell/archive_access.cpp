#include "shell/archive_access.h"

#include "mapinfo/strings.h"
#include "shell/stream_source.h"
#include "text/ascii.h"
#include "win/com/com_ptr.h"
#include "win/file_source.h"
#include "win/text.h"

namespace zmi::shell {
namespace {

// The kind a name's extension tells: ".pk3", in any letter case, is Call of
// Duty's; any other, or none, Call of Duty 2's, as the table tells it of a path.
bool NamesCod2(std::wstring_view name) {
    // The extension runs from the last dot, unless a folder or a drive follows it.
    const std::size_t at = name.find_last_of(L".\\:");
    if (at == std::wstring_view::npos || name[at] != L'.') return true;
    return !text::EqualIgnoringCase(name.substr(at), win::WideFromAnsi(strings::SExtensionPk3));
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
