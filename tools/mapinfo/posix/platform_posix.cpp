#include "mapinfo/map_info.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zmi::platform {

namespace fs = std::filesystem;

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool IsFolder(const std::string& path) {
    std::error_code failed;
    return fs::is_directory(path, failed);
}

namespace {

void List(const fs::path& folder, bool recursive, std::vector<std::string>& found,
          const std::function<void(const std::string&, const std::string&)>& onError) {
    std::error_code failed;
    fs::directory_iterator it(folder, failed);
    if (failed) {
        onError(folder.string(), failed.message());
        return;
    }
    std::vector<fs::path> folders;
    for (const fs::directory_iterator end; it != end; it.increment(failed)) {
        if (failed) break;
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        // A link to a folder may lead back up the tree, so it is not entered.
        if (entry.is_symlink(ignored) && entry.is_directory(ignored)) continue;
        if (entry.is_directory(ignored)) {
            if (recursive) folders.push_back(entry.path());
        } else if (entry.is_regular_file(ignored) &&
                   IsArchiveName(entry.path().filename().string())) {
            found.push_back(entry.path().string());
        }
    }
    if (failed) onError(folder.string(), failed.message());
    for (const fs::path& sub : folders) List(sub, recursive, found, onError);
}

}  // namespace

std::vector<std::string> ArchivesIn(
    const std::string& folder, bool recursive,
    const std::function<void(const std::string&, const std::string&)>& onError) {
    std::vector<std::string> found;
    List(folder, recursive, found, onError);
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

zip::SourceOpener OpenerFor(const std::string&) {
    return {};
}

std::string Shown(const std::string& path) {
    return path;
}

std::string SystemText(const std::string& text) {
    return text;
}

bool ErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

InputFile StandardInput() {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return {{}, {}, std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return {{}, {}, kNotSeekable};
    // The link names the file itself, so a redirected .pk3 keeps its kind;
    // opening it opens the same file afresh, for each read the table makes.
    const std::string self = "/proc/self/fd/" + std::to_string(STDIN_FILENO);
    std::string name(4096, '\0');
    const ssize_t n = ::readlink(self.c_str(), name.data(), name.size());
    name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return {self, name, {}};
}

namespace {

bool WriteAll(int fd, std::string_view bytes, std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteOut(std::string_view bytes, std::string& reason) {
    return WriteAll(STDOUT_FILENO, bytes, reason);
}

void WriteErr(std::string_view bytes) {
    std::string ignored;
    WriteAll(STDERR_FILENO, bytes, ignored);
}

bool MakeFolders(const std::string& path, std::string& reason) {
    std::error_code failed;
    fs::create_directories(path, failed);
    if (failed) reason = failed.message();
    return !failed;
}

OutputFile::OutputFile(const std::string& path, bool replace) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
    fd_ = open(path.c_str(), flags, 0644);
    exists_ = fd_ < 0 && errno == EEXIST;
    if (fd_ < 0) error_ = exists_ ? "exists (--force replaces it)" : std::strerror(errno);
}

bool HoldsExactly(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uint64_t>(st.st_size) == bytes.size();
    std::string buffer(std::min<std::size_t>(bytes.size() + 1, 1 << 16), '\0');
    for (std::size_t at = 0; same;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = n == 0 && at == bytes.size();
            break;
        }
        const auto got = static_cast<std::size_t>(n);
        same = got <= bytes.size() - at &&
               bytes.substr(at, got) == std::string_view(buffer.data(), got);
        at += got;
    }
    ::close(fd);
    return same;
}

long OutputFile::WriteSome(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

int OutputFile::CloseDescriptor(int fd) {
    return close(fd);
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

}  // namespace zmi::platform
