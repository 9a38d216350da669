/*
 * Answers the tool's questions about paths, standard streams and files with POSIX calls and
 * std::filesystem, handing failures back as values or reasons instead of exceptions. Paths pass
 * through as plain bytes, so nothing is converted on the way in or out. The two file classes own a
 * descriptor from constructor to close, with -1 standing for none, and their reads and writes may
 * be partial: the callers loop until all is done.
 */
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
    // With argc 0 both ends are argv, so the list is empty rather than a range that starts past
    // its end.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool IsFolder(const std::string& path) {
    std::error_code failed;
    return fs::is_directory(path, failed);
}

namespace {

// Adds to what is found in whatever order the system lists it; ArchivesIn sorts the whole
// afterwards.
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
        // An entry whose type cannot be read answers false to each question and is passed over
        // without a report. A link to a regular file is followed and listed like the file.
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
    // A listing that breaks off midway is reported once; the archives and sub-folders found before
    // that are kept.
    if (failed) onError(folder.string(), failed.message());
    for (const fs::path& sub : folders) List(sub, recursive, found, onError);
}

}  // namespace

std::vector<std::string> ArchivesIn(
    const std::string& folder, bool recursive,
    const std::function<void(const std::string&, const std::string&)>& onError) {
    std::vector<std::string> found;
    List(folder, recursive, found, onError);
    // Strings compare by unsigned bytes, whatever the locale: "Z.pk3" comes before "a.pk3".
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    // Links are followed, so a link and its target give the same identity, as do two hard links.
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
    // The system adds no terminating zero, so the length comes from the count returned. A failure
    // leaves the name empty, and a target beyond 4096 bytes is cut there.
    std::string name(4096, '\0');
    const ssize_t n = ::readlink(self.c_str(), name.data(), name.size());
    name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return {self, name, {}};
}

namespace {

bool WriteAll(int fd, std::string_view bytes, std::string& reason) {
    // One call may take only part: if 4 of 10 bytes are written, the next round offers the
    // remaining 6.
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
    // The call's own result is false for a folder that already exists, so only the error code
    // tells of a failure.
    if (failed) reason = failed.message();
    return !failed;
}

OutputFile::OutputFile(const std::string& path, bool replace) {
    // Without replace, O_EXCL makes the check and the creation one step, and any existing name
    // fails it, even a dangling link. With replace, O_NOFOLLOW is what refuses a link.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
    fd_ = open(path.c_str(), flags, 0644);
    // Read straight after the open, before another call can change errno.
    exists_ = fd_ < 0 && errno == EEXIST;
    if (fd_ < 0) error_ = exists_ ? "exists (--force replaces it)" : std::strerror(errno);
}

ExistingFile::ExistingFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    // The open descriptor is examined, not the path, so the type and size belong to the very file
    // that is read, even if the name is changed meanwhile.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (fd_ >= 0) {
        ::close(fd_);
        // Makes ok() false and keeps the destructor from closing the descriptor twice.
        fd_ = -1;
    }
}

ExistingFile::~ExistingFile() {
    if (fd_ >= 0) ::close(fd_);
}

long ExistingFile::ReadSome(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

long OutputFile::WriteSome(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

int OutputFile::CloseDescriptor(int fd) {
    // Not tried again when interrupted: on Linux the descriptor is already released, and its
    // number may by then belong to another file.
    return close(fd);
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

}  // namespace zmi::platform
