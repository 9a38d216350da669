#include "probe_support.h"

#include "png/png.h"

#include <shlwapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zmi::probe {

// Always eight digits: S_FALSE becomes "00000001".
std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(result));
    return "\"" + std::string(text) + "\"";
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

std::string Quote(std::wstring_view text) {
    std::string s = "\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Room for a backslash, u, four digits and the terminator. A character beyond the
            // 16-bit range arrives as two surrogates and leaves as two escapes, as JSON wants it.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
            s += esc;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

std::wstring Unescaped(std::wstring_view text) {
    std::wstring s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs six characters in all: "%u00e9" becomes one character, while a shorter tail is
        // copied as it stands.
        if (text[i] == L'%' && i + 5 < text.size() && text[i + 1] == L'u') {
            s += static_cast<wchar_t>(std::stoul(std::wstring(text.substr(i + 2, 4)), nullptr, 16));
            i += 5;
        } else {
            s += text[i];
        }
    }
    return s;
}

std::wstring GuidText(const GUID& guid) {
    wchar_t id[64] = {};
    ::StringFromGUID2(guid, id, 64);
    return id;
}

HMODULE Library(const CLSID& clsid) {
    const std::wstring key = L"CLSID\\" + GuidText(clsid) + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    LONG size = sizeof path;
    if (::RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS)
        return nullptr;
    // Only looks the module up, without loading it or adding a reference.
    return ::GetModuleHandleW(path);
}

std::string CanUnloadNow(HMODULE library) {
    if (!library) return "null";
    using Fn = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, "DllCanUnloadNow")));
    return Bool(canUnload && canUnload() == S_OK);
}

// Release tells how many references are left, and one is taken to be the caller's: with 3 left, 2
// belong to others.
long OthersOn(IUnknown* object) {
    object->AddRef();
    return static_cast<long>(object->Release()) - 1;
}

std::wstring PropertyHandler(const std::wstring& extension) {
    const std::wstring path =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\" +
        extension;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return {};
    wchar_t text[64] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    const LONG result =
        ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(text) : std::wstring();
}

HRESULT OpenStream(const std::wstring& path, Ptr<IStream>& stream) {
    return ::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                    FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                    reinterpret_cast<IStream**>(stream.out()));
}

std::string Interfaces(IUnknown* object, std::initializer_list<std::pair<const char*, IID>> ids) {
    std::string s;
    for (const auto& [name, iid] : ids) {
        Ptr<IUnknown> asked;
        const HRESULT hr = object->QueryInterface(iid, asked.out());
        Ptr<IUnknown> identity;
        if (asked) asked->QueryInterface(IID_IUnknown, identity.out());
        // COM gives one IUnknown pointer per object, so "true" needs the caller to pass exactly
        // that pointer.
        s += std::string(s.empty() ? "" : ", ") + "\"" + name + "\": " +
             (SUCCEEDED(hr) ? (identity.get() == object ? "true" : "\"other identity\"") : "false");
    }
    return s;
}

HRESULT Aggregate(const CLSID& clsid, IUnknown* outer) {
    Ptr<IUnknown> aggregated;
    return ::CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, aggregated.out());
}

void SavePng(const std::wstring& path, int width, int height, const std::uint32_t* pixels,
             bool opaque) {
    zmi::png::Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const std::uint32_t p = pixels[i];
        // From 0xAARRGGBB to the bytes R, G, B, A: 0x80112233 gives 11 22 33 80, or FF last if
        // opaque.
        image.rgba.push_back(static_cast<std::uint8_t>(p >> 16));
        image.rgba.push_back(static_cast<std::uint8_t>(p >> 8));
        image.rgba.push_back(static_cast<std::uint8_t>(p));
        image.rgba.push_back(opaque ? 255 : static_cast<std::uint8_t>(p >> 24));
    }
    const std::string bytes = zmi::png::Encode(image);
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zmi::probe
