// Windows gives the tool its arguments and folder entries in UTF-16; they are
// carried as UTF-8 and turned back into UTF-16 for every call that opens,
// lists, creates or removes, so that a name outside the ANSI code page still
// reaches its file.
#include "mapinfo/map_info.h"
#include "platform.h"
#include "win/file_source.h"
#include "win/handles.h"
#include "win/text.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zmi::platform {
namespace {

std::string Utf8(std::wstring_view text) {
    return win::NarrowFromWide(text, CP_UTF8);
}

std::wstring Wide(std::string_view text) {
    return win::WideFromNarrow(text, CP_UTF8);
}

std::string Reason(DWORD error) {
    return Utf8(win::WideFromAnsi(win::SystemText(error)));
}

class Search {
public:
    explicit Search(const std::wstring& pattern) : h_(::FindFirstFileW(pattern.c_str(), &data_)) {}
    ~Search() {
        if (h_ != INVALID_HANDLE_VALUE) ::FindClose(h_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    const WIN32_FIND_DATAW& data() const { return data_; }
    bool Next() { return ::FindNextFileW(h_, &data_) != 0; }

private:
    WIN32_FIND_DATAW data_{};
    HANDLE h_;
};

std::wstring Joined(const std::wstring& folder, const wchar_t* name) {
    if (folder.empty()) return name;
    const wchar_t last = folder.back();
    return folder + (last == L'\\' || last == L'/' || last == L':' ? L"" : L"\\") + name;
}

void List(const std::wstring& folder, bool recursive, std::vector<std::string>& found,
          const std::function<void(const std::string&, const std::string&)>& onError) {
    Search search(Joined(folder, L"*"));
    if (!search.ok()) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) onError(Utf8(folder), Reason(error));
        return;
    }
    std::vector<std::wstring> folders;
    do {
        const WIN32_FIND_DATAW& d = search.data();
        const std::wstring_view name = d.cFileName;
        if (name == L"." || name == L"..") continue;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or link may lead back up the tree, so it is not entered.
            if (recursive && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                folders.push_back(Joined(folder, d.cFileName));
        } else if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) && IsArchiveName(Utf8(name))) {
            found.push_back(Utf8(Joined(folder, d.cFileName)));
        }
    } while (search.Next());
    for (const std::wstring& sub : folders) List(sub, recursive, found, onError);
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    if (!wide) return args;
    for (int i = 1; i < n; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> ArchivesIn(
    const std::string& folder, bool recursive,
    const std::function<void(const std::string&, const std::string&)>& onError) {
    std::vector<std::string> found;
    List(Wide(folder), recursive, found, onError);
    // UTF-8 in byte order is the order of the names' code points.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    // No access asked: only the file's information is read, even of one that is open for writing.
    const win::File h(::CreateFileW(Wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

zip::SourceOpener OpenerFor(const std::string& path) {
    return [wide = Wide(path)] { return win::OpenFileSourceW(wide); };
}

std::string FileIn(const std::string& folder, std::string_view name) {
    std::string path = folder;
    std::replace(path.begin(), path.end(), '/', '\\');
    // "C:" is the drive's current folder, which a backslash would make its root.
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    return path + std::string(name);
}

std::string Shown(const std::string& path) {
    return path;
}

std::string SystemText(const std::string& text) {
    return Utf8(win::WideFromAnsi(text));
}

bool ErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

InputFile StandardInput() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return {{}, {}, Reason(ERROR_INVALID_HANDLE)};
    if (::GetFileType(in) != FILE_TYPE_DISK) return {{}, {}, kNotSeekable};
    // The file's own path, opened afresh for each read the table makes. Only
    // Vista and later tell a handle's path; the tool runs on XP too.
    using FinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    const auto final = reinterpret_cast<FinalPath>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (!final) return {{}, {}, Reason(ERROR_CALL_NOT_IMPLEMENTED)};
    std::wstring path(32768, L'\0');
    const DWORD n = final(in, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0 || n >= path.size()) return {{}, {}, Reason(::GetLastError())};
    path.resize(n);
    return {Utf8(path), Utf8(path), {}};
}

namespace {

bool WriteAllTo(HANDLE h, std::string_view bytes, std::string& reason) {
    while (!bytes.empty()) {
        DWORD done = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!::WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) {
            reason = Reason(::GetLastError());
            return false;
        }
        bytes.remove_prefix(done);
    }
    return true;
}

bool WriteAll(DWORD which, std::string_view bytes, std::string& reason) {
    const HANDLE h = ::GetStdHandle(which);
    DWORD mode = 0;
    if (!bytes.empty() && ::GetConsoleMode(h, &mode)) {
        // A console shows what its code page holds of bytes; of UTF-16, every character.
        std::wstring_view wide;
        const std::wstring text = Wide(bytes);
        for (wide = text; !wide.empty();) {
            DWORD done = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size(), 8192));
            if (!::WriteConsoleW(h, wide.data(), want, &done, nullptr) || done == 0) {
                reason = Reason(::GetLastError());
                return false;
            }
            wide.remove_prefix(done);
        }
        return true;
    }
    return WriteAllTo(h, bytes, reason);
}

}  // namespace

bool WriteStandard(Standard stream, std::string_view bytes, std::string& reason) {
    return WriteAll(stream == Standard::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, bytes,
                    reason);
}

bool MakeFolders(const std::string& path, std::string& reason) {
    std::error_code failed;
    // A path of wide characters, which the library makes with the wide calls.
    std::filesystem::create_directories(std::filesystem::path(Wide(path)), failed);
    if (failed) reason = SystemText(failed.message());
    return !failed;
}

ExistingFile::ExistingFile(const std::string& path) {
    fd_ = ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY);
    struct _stat64 st {};
    if (fd_ >= 0 && ::_fstat64(fd_, &st) == 0 && (st.st_mode & _S_IFREG)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
}

ExistingFile::~ExistingFile() {
    if (fd_ >= 0) ::_close(fd_);
}

long ExistingFile::ReadSome(std::span<char> buffer) {
    // One call takes an unsigned count; a gibibyte at a time keeps it well inside.
    return ::_read(fd_, buffer.data(),
                   static_cast<unsigned>(std::min<std::size_t>(buffer.size(), 1 << 30)));
}

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What no picture is written into: a link or junction (a reparse point), a folder, a device.
constexpr DWORD kNoFile =
    FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

std::string NotAFile(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link, which is not followed";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a file";
    return "not a regular file";
}

// Whether the open file is not one to write into: a device or a pipe (NUL, CON
// and COM1 open in any folder), or what took the place of the file looked
// at; with its attributes, which tell what it is instead.
bool IsNoFile(HANDLE h, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    attributes = FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) return true;
    attributes = info.dwFileAttributes;
    return (attributes & kNoFile) != 0;
}

bool IsNoFile(HANDLE h, std::string& reason) {
    DWORD attributes = 0;
    if (!IsNoFile(h, attributes)) return false;
    reason = NotAFile(attributes);
    return true;
}

bool Empty(HANDLE h) {
    return ::SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ::SetEndOfFile(h);
}

Written WriteInto(const std::wstring& path, std::string_view bytes, bool onlyNew,
                  std::string& reason) {
    // Made here, or else opened as it is; a file removed between the two is made after all.
    win::File h;
    bool made = false;
    DWORD error = ERROR_SUCCESS;
    for (int tries = 0; !h && tries < 10; ++tries) {
        h.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        error = ::GetLastError();
        if (h) {
            // A device opens whatever is asked: it is no file made here.
            if (IsNoFile(h.get(), reason)) return Written::No;
            made = true;
            break;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        // What is there is looked at before it is opened: no device is opened for writing.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) continue;
            break;
        }
        if (attributes & kNoFile) {
            reason = NotAFile(attributes);
            return Written::No;
        }
        if (onlyNew) return Written::Exists;
        h.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        error = ::GetLastError();
        if (!h && error != ERROR_FILE_NOT_FOUND) break;
    }
    if (!h) {
        reason = Reason(error);
        return Written::No;
    }
    // Checked again on the open file: whatever took the name after it was
    // looked at must still be a file to write into.
    if (!made && IsNoFile(h.get(), reason)) return Written::No;
    // Until cancelled, empties the file, or removes it where it was made here:
    // whatever failed, an exception too.
    struct Undo {
        win::File& h;
        const std::wstring& path;
        bool made;
        bool cancelled = false;
        ~Undo() {
            if (cancelled) return;
            if (!h && !made)
                h.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            DWORD attributes = 0;
            if (h && !IsNoFile(h.get(), attributes)) Empty(h.get());
            h.reset();
            if (made) ::DeleteFileW(path.c_str());
        }
    } undo{h, path, made};
    if ((!made && !Empty(h.get())) || !WriteAllTo(h.get(), bytes, reason) ||
        !::CloseHandle(h.release())) {
        if (reason.empty()) reason = Reason(::GetLastError());
        return Written::No;
    }
    undo.cancelled = true;
    return Written::Yes;
}

// The file Replace writes, removed with the object unless it took its place.
class FileBeside {
public:
    explicit FileBeside(const std::string& path) {
        const std::size_t slash = path.find_last_of("/\\:");
        const std::size_t folder = slash == std::string::npos ? 0 : slash + 1;
        DWORD error = ERROR_SUCCESS;
        // A name another file holds is passed over for a new one; ten taken in
        // a row are no chance, so the call gives up.
        for (int tries = 0; tries < 10 && !h_; ++tries) {
            path_ = Wide(NameBeside(path, folder));
            h_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            error = ::GetLastError();
            if (!h_ && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
        made_ = static_cast<bool>(h_);
        if (!made_) reason_ = Reason(error);
    }
    ~FileBeside() {
        h_.reset();
        if (made_ && !placed_) ::DeleteFileW(path_.c_str());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    bool made() const { return made_; }
    const std::string& reason() const { return reason_; }

    // Writes the bytes, on the disk before the move, then puts the file at
    // `to` with the old one's attributes.
    bool Place(std::string_view bytes, DWORD attributes, const std::wstring& to) {
        if (!WriteAllTo(h_.get(), bytes, reason_)) return false;
        if (!::FlushFileBuffers(h_.get()) || !::CloseHandle(h_.release())) return Failed();
        if (attributes != FILE_ATTRIBUTE_NORMAL && !::SetFileAttributesW(path_.c_str(), attributes))
            return Failed();
        if (!::MoveFileExW(path_.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Failed();
        placed_ = true;
        return true;
    }

private:
    bool Failed() {
        reason_ = Reason(::GetLastError());
        return false;
    }

    std::wstring path_;
    win::File h_;
    std::string reason_;
    bool made_ = false;
    bool placed_ = false;
};

Written Replace(const std::string& path, std::string_view bytes, std::string& reason) {
    const std::wstring wide = Wide(path);
    DWORD kept = FILE_ATTRIBUTE_NORMAL;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & kNoFile) {
            reason = NotAFile(attributes);
            return Written::No;
        }
        // Opened for nothing but its kind: a device's name is no file's.
        const win::File h(::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (h && IsNoFile(h.get(), reason)) return Written::No;
        const DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (attributes & carried) kept = attributes & carried;
    } else if (const DWORD error = ::GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        reason = Reason(error);
        return Written::No;
    }
    FileBeside file(path);
    if (file.made() && file.Place(bytes, kept, wide)) return Written::Yes;
    reason = file.reason();
    return Written::No;
}

}  // namespace

Written WriteFile(const std::string& path, std::string_view bytes, Placing placing,
                  std::string& reason) {
    if (placing == Placing::Replace) return Replace(path, bytes, reason);
    return WriteInto(Wide(path), bytes, placing == Placing::IntoNew, reason);
}

}  // namespace zmi::platform
