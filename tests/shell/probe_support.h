// What the shell's probe programs (glances_test, properties_test, preview_test,
// long_lived_test) share: they ask the registered library as a shell would and print what they
// got as JSON lines, which their Python drivers read.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zmi::probe {

// The class ids as the registry names them, written here apart from the
// library's own so that a change of either shows.
inline constexpr CLSID kThumbnail = {
    0x8E455583, 0x50AE, 0x4757, {0x97, 0x3E, 0xF2, 0xC8, 0x59, 0x04, 0xAA, 0x34}};
inline constexpr CLSID kInfoTip = {
    0x1D911377, 0x6852, 0x4A8B, {0xB0, 0xC5, 0x2A, 0xAD, 0xD0, 0x89, 0x5B, 0xDC}};

// Releases an interface pointer at the end of its scope.
template <typename T>
class Ptr {
public:
    Ptr() = default;
    ~Ptr() { reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    explicit operator bool() const { return p_ != nullptr; }
    // The count the object answers to the release.
    ULONG reset() {
        const ULONG left = p_ ? p_->Release() : 0;
        p_ = nullptr;
        return left;
    }

private:
    T* p_ = nullptr;
};

// A result code as a JSON string of eight hex digits, as the drivers compare them.
std::string Hex(HRESULT result);

std::string Bool(bool value);

// Text as a JSON string; all beyond ASCII as \uXXXX.
std::string Quote(std::wstring_view text);

// A path from the command line with its "%uXXXX" turned back into the
// characters that a command line under Wine would not keep.
std::wstring Unescaped(std::wstring_view text);

// "{XXXXXXXX-...}", as the registry names a class.
std::wstring GuidText(const GUID& guid);

// The library as COM loaded it for the class, or null.
HMODULE Library(const CLSID& clsid);

// The library's own DllCanUnloadNow as JSON: true, false, or null where it is
// not loaded. Asked before COM ends, which would let the library go.
std::string CanUnloadNow(HMODULE library);

// How many references the object has beside ours.
long OthersOn(IUnknown* object);

// The property handler's class id, as text, that the system's list of
// property handlers names for the extension (".pk3"), in the registry view of
// this program's architecture as for Explorer of that architecture; empty if none.
std::wstring PropertyHandler(const std::wstring& extension);

// A stream on the file, as the shell opens one for a handler.
HRESULT OpenStream(const std::wstring& path, Ptr<IStream>& stream);

// Which of the interfaces the object answers, as JSON members: true, false, or
// "other identity" where the interface does not lead back to the same object.
std::string Interfaces(IUnknown* object, std::initializer_list<std::pair<const char*, IID>> ids);

// What creating the class inside an outer object of ours answers; the library
// must refuse aggregation.
HRESULT Aggregate(const CLSID& clsid, IUnknown* outer);

// Pixels of a 32-bit DIB, rows top-down, saved as a PNG file; with opaque, their
// alpha bytes are not kept (a copy of the screen has none).
void SavePng(const std::wstring& path, int width, int height, const std::uint32_t* pixels,
             bool opaque);

}  // namespace zmi::probe
