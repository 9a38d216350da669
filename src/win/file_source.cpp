#include "win/file_source.h"

#include "win/handles.h"
#include "win/text.h"
#include "zip/errors.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace zmi::win {
namespace {

using zip::ByteSource;

// Read with ReadFile only, never through a view of the file: a read that
// fails under a view (a network share that goes away, a removable disk taken
// out) raises an in-page error that no C++ handler catches, and ends
// whatever process the reader is in (Explorer, with it). ReadFile instead
// comes back with an error, here a short read, which the reader reports.
class FileSource final : public ByteSource {
public:
    FileSource(File h, std::uint64_t size) : h_(std::move(h)), size_(size) {}
    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        std::size_t done = 0;
        while (done < buf.size()) {
            OVERLAPPED at{};
            const std::uint64_t pos = offset + done;
            at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFF);
            at.OffsetHigh = static_cast<DWORD>(pos >> 32);
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(buf.size() - done, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(h_.get(), buf.data() + done, want, &got, &at) || got == 0) break;
            done += got;
        }
        return done;
    }

private:
    File h_;
    std::uint64_t size_;
};

[[noreturn]] void FailOpen(const std::string& path, DWORD error) {
    const std::string reason = SystemText(error);
    throw EFOpenError("Cannot open file \"" + zip::AbsolutePath(path) + "\". " + reason, reason);
}

template <typename Fail>
std::unique_ptr<ByteSource> Wrap(HANDLE opened, Fail fail) {
    File h(opened);
    if (!h) fail(::GetLastError());
    // A pipe, console or device has no size that is its content; only files
    // on disk are read.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) fail(ERROR_NOT_SUPPORTED);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.get(), &size)) fail(::GetLastError());
    return std::make_unique<FileSource>(std::move(h), static_cast<std::uint64_t>(size.QuadPart));
}

std::wstring FullPathW(const std::wstring& path) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return path;
    full.resize(m);
    return full;
}

// Paths from MAX_PATH on open only in the system's own form, which takes
// them literally: absolute, with backslashes, without "." or "..".
std::wstring SystemFormW(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\")) return path;
    const std::wstring full = FullPathW(path);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace

std::unique_ptr<ByteSource> OpenFileSourceW(const std::wstring& path) {
    return Wrap(::CreateFileW(SystemFormW(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                [&](DWORD error) {
                    const std::string reason = SystemText(error);
                    throw EFOpenError(
                        "Cannot open file \"" + AnsiFromWide(FullPathW(path)) + "\". " + reason,
                        reason);
                });
}

}  // namespace zmi::win

namespace zmi::zip {

std::string AbsolutePath(const std::string& path) {
    const DWORD n = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::string full(n, '\0');
    const DWORD m = ::GetFullPathNameA(path.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return path;
    full.resize(m);
    return full;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    return win::Wrap(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                     [&](DWORD error) { win::FailOpen(path, error); });
}

}  // namespace zmi::zip
