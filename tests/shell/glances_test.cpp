// glances_test CASE ARGUMENTS...: asks the registered library for an archive's
// thumbnail or info tip the way Explorer does, through CoCreateInstance with
// the class id, and prints one JSON line of what it got. Paths may carry
// "%uXXXX" for characters that a command line under Wine would not keep.
//
//   thumbnail ARCHIVE CX PNG     a stream on the file, IInitializeWithStream, GetThumbnail(CX)
//   memory ARCHIVE CX            the same through a stream on memory, which has no name
//   extract ARCHIVE CX CY PNG    IPersistFile::Load, GetLocation(CX x CY), Extract
//   tip ARCHIVE                  IPersistFile::Load, IQueryInfo::GetInfoTip
//   objects                      interfaces, class ids, aggregation of both classes
//
// Every line ends with "canUnloadNow", the library's own answer once everything
// it handed out has been released.
#include "probe_support.h"
#include "win/dib.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace zmi::probe;

// A pixel of a DIB as [red, green, blue, alpha].
std::string Pixel(std::uint32_t p) {
    // Reads the value as 0xAARRGGBB, which is how a 32-bit DIB pixel looks once loaded as an
    // integer. For example 0x80FF4000 prints as [255, 64, 0, 128].
    return "[" + std::to_string((p >> 16) & 0xFF) + ", " + std::to_string((p >> 8) & 0xFF) + ", " +
           std::to_string(p & 0xFF) + ", " + std::to_string(p >> 24) + "]";
}

// What a bitmap handed out is: its size, whether it is a top-down 32-bit
// DIB section, the pixels at the middle of each quarter, and the file it is
// saved to.
std::string DescribeBitmap(HBITMAP bitmap, const std::wstring& png) {
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a bitmap that is a DIB section. For a plain
    // device bitmap it fills just the leading BITMAP part and returns that smaller size, so the
    // width, height and bit depth below are still reported while "dibSection" turns false.
    const bool isSection = ::GetObjectW(bitmap, sizeof section, &section) == sizeof section;
    const int width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
    std::string s = "\"width\": " + std::to_string(width) +
                    ", \"height\": " + std::to_string(height) +
                    ", \"bits\": " + std::to_string(section.dsBm.bmBitsPixel) +
                    ", \"dibSection\": " + Bool(isSection);
    // The next step reads through bmBits, so it needs a real section with at least one pixel.
    // Otherwise the line ends here with the sizes alone.
    if (!isSection || width <= 0 || height <= 0 || !section.dsBm.bmBits) return s;
    // Top-down rows put the top left pixel first in memory.
    s += ", \"firstInMemory\": " + Pixel(*static_cast<const std::uint32_t*>(section.dsBm.bmBits));
    // GetDIBits converts to the layout asked for, so the copy has its top row first whichever way
    // the bitmap itself is stored. "firstInMemory" bypasses that conversion, and comparing it with
    // the first sampled pixel can reveal a bottom-up section.
    BITMAPINFO info = zmi::win::TopDownInfo(width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                                 DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows it copied, 0 on failure. A partial copy would leave
    // zeroed pixels that look like real transparent ones, so null is printed instead.
    if (rows != height) return s + ", \"pixels\": null";
    s += ", \"pixels\": [";
    // Integer division keeps every index in range: 256 wide gives columns 64 and 192, and a width
    // of 1 gives column 0 twice. The loops then print top left, top right, bottom left, bottom
    // right.
    const int xs[] = {width / 4, width * 3 / 4}, ys[] = {height / 4, height * 3 / 4};
    const char* separator = "";
    for (const int y : ys)
        for (const int x : xs) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            s += separator + Pixel(p);
            separator = ", ";
        }
    s += "]";
    if (!png.empty()) SavePng(png, width, height, pixels.data(), false);
    return s;
}

// Returns JSON members without the outer braces, which wmain adds. Failing to create the object or
// to get the provider ends the list early, without "streamHeld"; a failed Initialize does not, so
// the answer of GetThumbnail after it is shown too.
std::string Thumbnail(IStream* stream, UINT cx, const std::wstring& png) {
    std::string s;
    {
        // This inner block ends the lifetime of both interface pointers before OthersOn looks at
        // the stream below. Measured inside it, references the object rightly holds would be
        // counted as well.
        Ptr<IInitializeWithStream> init;
        HRESULT hr = ::CoCreateInstance(kThumbnail, nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IInitializeWithStream), init.out());
        s += "\"create\": " + Hex(hr);
        if (FAILED(hr)) return s;
        hr = init->Initialize(stream, STGM_READ);
        s += ", \"initialize\": " + Hex(hr);
        // The second call's result is printed only and not stored in hr.
        s += ", \"again\": " + Hex(init->Initialize(stream, STGM_READ));
        Ptr<IThumbnailProvider> provider;
        hr = init->QueryInterface(__uuidof(IThumbnailProvider), provider.out());
        if (FAILED(hr)) return s + ", \"provider\": " + Hex(hr);
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
        hr = provider->GetThumbnail(cx, &bitmap, &alpha);
        s += ", \"thumbnail\": " + Hex(hr) + ", \"alpha\": " + std::to_string(alpha);
        s += ", \"bitmap\": " + Bool(bitmap != nullptr);
        // Tests the handle and not hr, so a bitmap handed out along with a failure code is still
        // described and deleted. The caller owns it.
        if (bitmap) {
            s += ", " + DescribeBitmap(bitmap, png);
            ::DeleteObject(bitmap);
        }
    }
    return s + ", \"streamHeld\": " + std::to_string(OthersOn(stream));
}

std::string ThumbnailOfFile(const std::wstring& path, UINT cx, const std::wstring& png) {
    Ptr<IStream> stream;
    const HRESULT hr = OpenStream(path, stream);
    if (FAILED(hr)) return "\"stream\": " + Hex(hr);
    return Thumbnail(stream.get(), cx, png);
}

std::string ThumbnailOfMemory(const std::wstring& path, UINT cx) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    Ptr<IStream> stream;
    // CreateStreamOnHGlobal needs a movable block, which has to be locked to get an address to
    // copy to.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return "\"stream\": null";
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(::GlobalLock(memory)));
    ::GlobalUnlock(memory);
    // TRUE makes the stream free the block on its last release. That holds only once the stream
    // exists, so the failure branch frees it by hand.
    const HRESULT hr =
        ::CreateStreamOnHGlobal(memory, TRUE, reinterpret_cast<IStream**>(stream.out()));
    if (FAILED(hr)) {
        ::GlobalFree(memory);
        return "\"stream\": " + Hex(hr);
    }
    // The empty name means the pixels are described but no PNG is saved.
    return Thumbnail(stream.get(), cx, {});
}

std::string Extract(const std::wstring& path, LONG cx, LONG cy, const std::wstring& png) {
    Ptr<IPersistFile> file;
    HRESULT hr =
        ::CoCreateInstance(kThumbnail, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.out());
    std::string s = "\"create\": " + Hex(hr);
    if (FAILED(hr)) return s;
    // A failed Load is recorded and the steps go on, so the line also shows what GetLocation and
    // Extract answer after it.
    hr = file->Load(path.c_str(), STGM_READ);
    s += ", \"load\": " + Hex(hr);
    Ptr<IExtractImage> extractor;
    hr = file->QueryInterface(IID_IExtractImage, extractor.out());
    if (FAILED(hr)) return s + ", \"extractor\": " + Hex(hr);
    // Zeroed so that Quote gets an empty, terminated string if GetLocation writes nothing.
    wchar_t location[MAX_PATH] = {};
    DWORD priority = IEIT_PRIORITY_NORMAL;
    const SIZE size{cx, cy};
    DWORD flags = IEIFLAG_ASPECT | IEIFLAG_SCREEN;
    // This has to come before Extract, which takes no size of its own: the wanted size, colour
    // depth and flags reach the object only here.
    hr = extractor->GetLocation(location, MAX_PATH, &priority, &size, 32, &flags);
    s += ", \"location\": " + Hex(hr) + ", \"path\": " + Quote(location);
    HBITMAP bitmap = nullptr;
    hr = extractor->Extract(&bitmap);
    s += ", \"extract\": " + Hex(hr);
    s += ", \"bitmap\": " + Bool(bitmap != nullptr);
    if (bitmap) {
        s += ", " + DescribeBitmap(bitmap, png);
        ::DeleteObject(bitmap);
    }
    return s;
}

std::string Tip(const std::wstring& path) {
    Ptr<IPersistFile> file;
    HRESULT hr =
        ::CoCreateInstance(kInfoTip, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.out());
    std::string s = "\"create\": " + Hex(hr);
    if (FAILED(hr)) return s;
    hr = file->Load(path.c_str(), STGM_READ);
    s += ", \"load\": " + Hex(hr);
    Ptr<IQueryInfo> info;
    hr = file->QueryInterface(IID_IQueryInfo, info.out());
    if (FAILED(hr)) return s + ", \"queryInfo\": " + Hex(hr);
    // Starts as null so that an untouched pointer prints as null; CoTaskMemFree accepts null too.
    wchar_t* tip = nullptr;
    hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
    s += ", \"tipResult\": " + Hex(hr) + ", \"tip\": " + (tip ? Quote(tip) : "null");
    ::CoTaskMemFree(tip);
    // Starts at 1 so that a printed 0 must have been written by the method.
    DWORD flags = 1;
    hr = info->GetInfoFlags(&flags);
    return s + ", \"infoFlags\": " + Hex(hr) + ", \"flags\": " + std::to_string(flags);
}

// Which of the interfaces an object answers, and its class id.
std::string Describe(const CLSID& clsid, std::initializer_list<std::pair<const char*, IID>> ids) {
    Ptr<IUnknown> object;
    HRESULT hr =
        ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out());
    std::string s = "{\"create\": " + Hex(hr);
    if (FAILED(hr)) return s + "}";
    s += ", " + Interfaces(object.get(), ids);
    Ptr<IPersist> persist;
    CLSID answered{};
    // "classId" is left out when either call fails, so a missing member differs from false, which
    // means another id was answered.
    if (SUCCEEDED(object->QueryInterface(IID_IPersist, persist.out())) &&
        SUCCEEDED(persist->GetClassID(&answered)))
        s += ", \"classId\": " + Bool(::IsEqualCLSID(answered, clsid));
    Ptr<IPersistFile> file;
    // Nothing has been loaded at this point, so these three answers are those of a fresh object.
    if (SUCCEEDED(object->QueryInterface(IID_IPersistFile, file.out()))) {
        s += ", \"isDirty\": " + Hex(file->IsDirty());
        s += ", \"save\": " + Hex(file->Save(nullptr, FALSE));
        // A non-null marker, not a real address. Only the result code is printed, and the pointer
        // must not be read unless GetCurFile has replaced it.
        LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
        s += ", \"curFile\": " + Hex(file->GetCurFile(&name));
    }
    s += ", \"aggregate\": " + Hex(Aggregate(clsid, object.get()));
    return s + "}";
}

// Each list also asks for interfaces the other class is used through elsewhere here, such as
// IQueryInfo on the thumbnail class, so the line shows whether the two stay apart.
std::string Objects() {
    return "\"thumbnail\": " +
           Describe(kThumbnail, {{"IThumbnailProvider", __uuidof(IThumbnailProvider)},
                                 {"IInitializeWithStream", __uuidof(IInitializeWithStream)},
                                 {"IExtractImage", IID_IExtractImage},
                                 {"IPersistFile", IID_IPersistFile},
                                 {"IPersist", IID_IPersist},
                                 {"IQueryInfo", IID_IQueryInfo}}) +
           ", \"infoTip\": " +
           Describe(kInfoTip, {{"IQueryInfo", IID_IQueryInfo},
                               {"IPersistFile", IID_IPersistFile},
                               {"IPersist", IID_IPersist},
                               {"IThumbnailProvider", __uuidof(IThumbnailProvider)},
                               {"IExtractImage", IID_IExtractImage}});
}

}  // namespace

// Exits with 2 for a missing or unknown case and prints nothing then. COM failures are part of the
// JSON and still exit with 0, so a caller has to read the line.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring kind = argv[1];
    // A missing argument becomes an empty string, or 0 for numbers, so leaving out PNG simply
    // saves no picture.
    const auto arg = [&](int i) { return i < argc ? Unescaped(argv[i]) : std::wstring(); };
    const auto number = [&](int i) { return i < argc ? std::stol(argv[i]) : 0L; };
    std::string line;
    if (kind == L"thumbnail")
        line = ThumbnailOfFile(arg(2), static_cast<UINT>(number(3)), arg(4));
    else if (kind == L"memory")
        line = ThumbnailOfMemory(arg(2), static_cast<UINT>(number(3)));
    else if (kind == L"extract")
        line = Extract(arg(2), number(3), number(4), arg(5));
    else if (kind == L"tip")
        line = Tip(arg(2));
    else if (kind == L"objects")
        line = Objects();
    else
        return 2;
    // Asked before COM ends, which would let the library go.
    line += ", \"canUnloadNow\": " + CanUnloadNow(Library(kThumbnail));
    std::printf("{%s}\n", line.c_str());
    // Flushed before COM shuts down, so trouble during the shutdown cannot lose the line.
    std::fflush(stdout);
    ::CoUninitialize();
    return 0;
}
