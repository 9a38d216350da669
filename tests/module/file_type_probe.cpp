// file_type_probe CASE ARCHIVE: what the shell makes of an archive by its
// extension alone, as Explorer's views do, printed as one JSON line.
//
//   type ARCHIVE    the type name and the icon SHGetFileInfo gives, and
//                   whether that icon loads from where it points
//   bound ARCHIVE   the thumbnail and the info tip bound to the extension,
//                   found as Explorer finds them (AssocQueryString), then
//                   created and asked
#include "probe_support.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdio>
#include <string>

namespace {

using namespace zmi::probe;

// Builds the members of a JSON object without the braces, which wmain adds. Neither query passes
// SHGFI_USEFILEATTRIBUTES, so the archive has to exist on disk.
std::string FileType(const std::wstring& path) {
    SHFILEINFOW info{};
    std::string s = "\"typeFound\": " + Bool(::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info,
                                                              SHGFI_TYPENAME) != 0);
    s += ", \"typeName\": " + Quote(info.szTypeName);
    SHFILEINFOW icon{};
    const bool located =
        ::SHGetFileInfoW(path.c_str(), 0, &icon, sizeof icon, SHGFI_ICONLOCATION) != 0;
    s += ", \"iconLocated\": " + Bool(located) + ", \"iconFile\": " + Quote(icon.szDisplayName) +
         ", \"iconIndex\": " + std::to_string(icon.iIcon);
    HICON large = nullptr;
    // An empty file name means the shell gave no icon file, so there is nothing to extract. A
    // negative index is a resource id: -101 asks for the icon with id 101, not for a position.
    const UINT loaded = icon.szDisplayName[0]
                            ? ::ExtractIconExW(icon.szDisplayName, icon.iIcon, &large, nullptr, 1)
                            : 0;
    // Comparing with exactly 1 matters, as ExtractIconExW answers UINT_MAX on an error.
    s += ", \"iconLoads\": " + Bool(loaded == 1 && large != nullptr);
    if (large) ::DestroyIcon(large);
    return s;
}

// The class bound to the extension for the handler interface, as text, or empty.
std::wstring BoundClass(const std::wstring& extension, const GUID& handler) {
    // A class id as text takes 38 characters and a terminating null, so 64 leaves room. The size
    // is in characters, and ASSOCF_NOTRUNCATE makes a longer value fail instead of coming back
    // cut.
    wchar_t text[64] = {};
    DWORD size = 64;
    if (FAILED(::AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_SHELLEXTENSION, extension.c_str(),
                                   GuidText(handler).c_str(), text, &size)))
        return {};
    return text;
}

std::string Bound(const std::wstring& path) {
    // The extension keeps its dot; a path without one gives an empty string.
    const std::wstring extension = ::PathFindExtensionW(path.c_str());
    const std::wstring thumbnail = BoundClass(extension, __uuidof(IThumbnailProvider));
    const std::wstring infoTip = BoundClass(extension, IID_IQueryInfo);
    std::string s =
        "\"thumbnailClass\": " + Quote(thumbnail) + ", \"infoTipClass\": " + Quote(infoTip);
    CLSID clsid{};
    if (!thumbnail.empty() && SUCCEEDED(::CLSIDFromString(thumbnail.c_str(), &clsid))) {
        Ptr<IInitializeWithStream> init;
        Ptr<IStream> stream;
        Ptr<IThumbnailProvider> provider;
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
        // Each step runs only if the one before succeeded, so the printed result is that of the
        // first failure. A class without IInitializeWithStream, for example, gives E_NOINTERFACE
        // and a false "bitmap".
        HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IInitializeWithStream), init.out());
        if (SUCCEEDED(hr)) hr = OpenStream(path, stream);
        if (SUCCEEDED(hr)) hr = init->Initialize(stream.get(), STGM_READ);
        if (SUCCEEDED(hr)) hr = init->QueryInterface(__uuidof(IThumbnailProvider), provider.out());
        // 64 is the largest width or height in pixels; the bitmap may be smaller.
        if (SUCCEEDED(hr)) hr = provider->GetThumbnail(64, &bitmap, &alpha);
        s += ", \"thumbnail\": " + Hex(hr) + ", \"bitmap\": " + Bool(bitmap != nullptr);
        if (bitmap) ::DeleteObject(bitmap);
    }
    // Runs whatever the thumbnail gave. Without a bound class the result members are left out, not
    // printed as failures.
    if (!infoTip.empty() && SUCCEEDED(::CLSIDFromString(infoTip.c_str(), &clsid))) {
        Ptr<IPersistFile> file;
        Ptr<IQueryInfo> info;
        wchar_t* tip = nullptr;
        HRESULT hr =
            ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.out());
        if (SUCCEEDED(hr)) hr = file->Load(path.c_str(), STGM_READ);
        if (SUCCEEDED(hr)) hr = file->QueryInterface(IID_IQueryInfo, info.out());
        if (SUCCEEDED(hr)) hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
        // A handler may succeed and give no tip; null keeps that apart from an empty text.
        s += ", \"tipResult\": " + Hex(hr) + ", \"tip\": " + (tip ? Quote(tip) : "null");
        ::CoTaskMemFree(tip);
    }
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring kind = argv[1];
    const std::wstring path = Unescaped(argv[2]);
    std::string line;
    if (kind == L"type")
        line = FileType(path);
    else if (kind == L"bound")
        line = Bound(path);
    else
        return 2;
    std::printf("{%s}\n", line.c_str());
    // Flushed before CoUninitialize unloads the handlers, so the line is already out whatever
    // happens there.
    std::fflush(stdout);
    ::CoUninitialize();
    // Says only that a line was printed; handler failures show in its members.
    return 0;
}
