// long_lived_test ARCHIVE ROUNDS EVERY WAVES [--leak]: a host that keeps the library loaded as
// Explorer and its thumbnail host do, and asks it about one archive over and over. A path may
// carry "%uXXXX" for characters that a command line under Wine would not keep.
//
// Each round asks, as the shell does, for the thumbnail (a stream on the file,
// IInitializeWithStream, GetThumbnail), the info tip (IPersistFile::Load, GetInfoTip) and the
// property store (the handler named by the system's list for the extension, Initialize with a
// stream, every key and value), and checks each answer against the first round's. Then WAVES
// times, 8 threads at once, each in an apartment of its own, ask for the same thumbnail and
// compare its pixels with the first round's.
//
// After every EVERY rounds and after every wave the program prints a JSON line with
// "checkpoint" and waits for a line on its standard input, so that its driver can read the
// memory of the process from outside. The last line has "done". With --leak, every thumbnail
// bitmap, each round's and each thread's, is kept instead of deleted: the leak its driver
// must see.
#include "probe_support.h"
#include "win/handles.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zmi::probe;

// The thumbnail cache's size for Explorer's medium icons.
constexpr UINT kThumbnailSize = 96;
constexpr int kThreads = 8;
// Each thread's thumbnails in a wave: enough that the threads overlap.
constexpr int kThumbnailsPerThread = 25;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const Picture&) const = default;
};

// The thumbnail's pixels as a top-down 32-bit DIB; nullopt where any step failed. With keep,
// the bitmap is left undeleted.
std::optional<Picture> Thumbnail(const std::wstring& path, bool keep) {
    Ptr<IStream> stream;
    if (FAILED(OpenStream(path, stream))) return std::nullopt;
    Ptr<IInitializeWithStream> init;
    if (FAILED(::CoCreateInstance(kThumbnail, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IInitializeWithStream), init.out())) ||
        FAILED(init->Initialize(stream.get(), STGM_READ)))
        return std::nullopt;
    Ptr<IThumbnailProvider> provider;
    if (FAILED(init->QueryInterface(__uuidof(IThumbnailProvider), provider.out())))
        return std::nullopt;
    HBITMAP handed = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    if (FAILED(provider->GetThumbnail(kThumbnailSize, &handed, &alpha)) || !handed)
        return std::nullopt;
    zmi::win::Bitmap bitmap(handed);
    BITMAP shape{};
    if (!::GetObjectW(bitmap.get(), sizeof shape, &shape) || shape.bmWidth <= 0 ||
        shape.bmHeight <= 0)
        return std::nullopt;
    Picture picture{shape.bmWidth, shape.bmHeight, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const zmi::win::WindowDC screen(nullptr);
    const int rows = ::GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(picture.height),
                                 picture.pixels.data(), &info, DIB_RGB_COLORS);
    if (keep) bitmap.release();
    if (rows != picture.height) return std::nullopt;
    return picture;
}

std::optional<std::wstring> Tip(const std::wstring& path) {
    Ptr<IPersistFile> file;
    if (FAILED(::CoCreateInstance(kInfoTip, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                  file.out())) ||
        FAILED(file->Load(path.c_str(), STGM_READ)))
        return std::nullopt;
    Ptr<IQueryInfo> info;
    if (FAILED(file->QueryInterface(IID_IQueryInfo, info.out()))) return std::nullopt;
    wchar_t* tip = nullptr;
    const HRESULT hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
    std::optional<std::wstring> text;
    if (SUCCEEDED(hr) && tip) text = tip;
    ::CoTaskMemFree(tip);
    return text;
}

// Every key and value of the store as text, in its order.
std::optional<std::wstring> Properties(const std::wstring& path, const CLSID& handler) {
    Ptr<IStream> stream;
    if (FAILED(OpenStream(path, stream))) return std::nullopt;
    Ptr<IInitializeWithStream> init;
    if (FAILED(::CoCreateInstance(handler, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IInitializeWithStream), init.out())) ||
        FAILED(init->Initialize(stream.get(), STGM_READ)))
        return std::nullopt;
    Ptr<IPropertyStore> store;
    DWORD count = 0;
    if (FAILED(init->QueryInterface(__uuidof(IPropertyStore), store.out())) ||
        FAILED(store->GetCount(&count)))
        return std::nullopt;
    std::wstring all;
    for (DWORD i = 0; i < count; ++i) {
        PROPERTYKEY key{};
        if (FAILED(store->GetAt(i, &key))) return std::nullopt;
        PROPVARIANT value;
        PropVariantInit(&value);
        const HRESULT hr = store->GetValue(key, &value);
        all += GuidText(key.fmtid) + L"," + std::to_wstring(key.pid) + L"=";
        if (value.vt == VT_LPWSTR && value.pwszVal) all += value.pwszVal;
        if (value.vt == (VT_VECTOR | VT_LPWSTR))
            for (ULONG j = 0; j < value.calpwstr.cElems; ++j)
                all += std::wstring(j ? L";" : L"") +
                       (value.calpwstr.pElems[j] ? value.calpwstr.pElems[j] : L"");
        all += L"\n";
        ::PropVariantClear(&value);
        if (FAILED(hr)) return std::nullopt;
    }
    return all;
}

// Tells the driver where the host is, and waits until it has looked.
void Checkpoint(const std::string& fields) {
    std::printf("{\"checkpoint\": true, %s}\n", fields.c_str());
    std::fflush(stdout);
    char line[64];
    std::fgets(line, sizeof line, stdin);
}

struct Wave {
    const std::wstring* path;
    const Picture* first;
    HANDLE start;
    bool leak;
    int same = 0, different = 0, failed = 0;
    bool apartment = false;
};

DWORD WINAPI AskFromThread(void* context) {
    auto& wave = *static_cast<Wave*>(context);
    // An apartment of its own: the library's objects are made on this thread.
    wave.apartment = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ::WaitForSingleObject(wave.start, INFINITE);
    for (int i = 0; i < kThumbnailsPerThread; ++i) {
        const std::optional<Picture> picture = Thumbnail(*wave.path, wave.leak);
        if (!picture)
            ++wave.failed;
        else if (*picture == *wave.first)
            ++wave.same;
        else
            ++wave.different;
    }
    if (wave.apartment) ::CoUninitialize();
    return 0;
}

// The 8 threads of one wave, started together; what they got, as JSON members.
std::string AskFromThreads(const std::wstring& path, const Picture& first, bool leak) {
    const zmi::win::KernelObject start(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::array<Wave, kThreads> waves;
    std::vector<zmi::win::KernelObject> threads;
    for (Wave& wave : waves) {
        wave = Wave{&path, &first, start.get(), leak};
        threads.emplace_back(::CreateThread(nullptr, 0, &AskFromThread, &wave, 0, nullptr));
    }
    ::SetEvent(start.get());
    int started = 0;
    for (const zmi::win::KernelObject& thread : threads) {
        if (!thread) continue;
        ++started;
        ::WaitForSingleObject(thread.get(), INFINITE);
    }
    int same = 0, different = 0, failed = 0, apartments = 0;
    for (const Wave& wave : waves) {
        same += wave.same;
        different += wave.different;
        failed += wave.failed;
        apartments += wave.apartment ? 1 : 0;
    }
    return "\"threads\": " + std::to_string(started) +
           ", \"apartments\": " + std::to_string(apartments) +
           ", \"same\": " + std::to_string(same) + ", \"different\": " + std::to_string(different) +
           ", \"failed\": " + std::to_string(failed);
}

struct Options {
    std::wstring path;
    int rounds = 0, every = 0, waves = 0;
    bool leak = false;
};

int Run(const Options& options) {
    const std::wstring handlerText = PropertyHandler(::PathFindExtensionW(options.path.c_str()));
    CLSID handler{};
    if (handlerText.empty() || FAILED(::CLSIDFromString(handlerText.c_str(), &handler))) {
        std::printf("{\"done\": false, \"handler\": null}\n");
        return 1;
    }
    const std::optional<Picture> first = Thumbnail(options.path, options.leak);
    const std::optional<std::wstring> firstTip = Tip(options.path);
    const std::optional<std::wstring> firstProperties = Properties(options.path, handler);
    std::string s = "\"thumbnail\": ";
    s += first ? "[" + std::to_string(first->width) + ", " + std::to_string(first->height) + "]"
               : "null";
    s += ", \"tip\": " + (firstTip ? Quote(*firstTip) : "null");
    s += ", \"properties\": " + (firstProperties ? Quote(*firstProperties) : "null");
    if (!first || !firstTip || !firstProperties) {
        std::printf("{\"done\": false, %s}\n", s.c_str());
        return 1;
    }
    std::printf("{\"first\": true, %s}\n", s.c_str());
    std::fflush(stdout);

    // Rounds that answered otherwise than the first, by what was asked.
    int thumbnails = 0, tips = 0, stores = 0;
    for (int round = 2; round <= options.rounds; ++round) {
        if (Thumbnail(options.path, options.leak) != first) ++thumbnails;
        if (Tip(options.path) != firstTip) ++tips;
        if (Properties(options.path, handler) != firstProperties) ++stores;
        if (round % options.every == 0 || round == options.rounds)
            Checkpoint("\"round\": " + std::to_string(round) + ", \"otherThumbnails\": " +
                       std::to_string(thumbnails) + ", \"otherTips\": " + std::to_string(tips) +
                       ", \"otherStores\": " + std::to_string(stores));
    }
    for (int wave = 1; wave <= options.waves; ++wave)
        Checkpoint("\"wave\": " + std::to_string(wave) + ", " +
                   AskFromThreads(options.path, *first, options.leak));
    // Asked before COM ends, which would let the library go.
    std::printf("{\"done\": true, \"canUnloadNow\": %s}\n",
                CanUnloadNow(Library(kThumbnail)).c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    Options options;
    options.path = Unescaped(argv[1]);
    options.rounds = std::stoi(argv[2]);
    options.every = std::stoi(argv[3]);
    options.waves = std::stoi(argv[4]);
    for (int i = 5; i < argc; ++i) {
        if (std::wstring(argv[i]) != L"--leak") return 2;
        options.leak = true;
    }
    if (options.rounds < 1 || options.every < 1 || options.waves < 0) return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int code = Run(options);
    ::CoUninitialize();
    return code;
}
