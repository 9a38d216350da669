#include "shell/archive_access.h"

#include "shell/stream_source.h"
#include "win/com/com_ptr.h"
#include "win/com/text.h"
#include "win/file_source.h"

namespace zmi::shell {

ArchiveAccess FileAccess(const std::wstring& path) {
    return {win::com::ToAnsi(path), [path] { return win::OpenFileSourceW(path); }};
}

ArchiveAccess StreamAccess(IStream* stream) {
    const win::com::ComPtr<IStream> held(stream);
    return {win::com::ToAnsi(StreamName(stream)), [held] { return OpenStreamSource(held.Get()); }};
}

std::unique_ptr<const TMapInfo> ReadTable(const ArchiveAccess& access) {
    TMapInfoOptions options;
    options.opener = access.opener;
    return std::make_unique<const TMapInfo>(access.name, std::move(options));
}

}  // namespace zmi::shell
