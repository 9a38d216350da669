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
#include <utility>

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

std::string FileIn(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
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

bool WriteStandard(Standard stream, std::string_view bytes, std::string& reason) {
    return WriteAll(stream == Standard::Output ? STDOUT_FILENO : STDERR_FILENO, bytes, reason);
}

bool MakeFolders(const std::string& path, std::string& reason) {
    std::error_code failed;
    fs::create_directories(path, failed);
    if (failed) reason = failed.message();
    return !failed;
}

ExistingFile::ExistingFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (fd_ >= 0) {
        ::close(fd_);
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

namespace {

// A descriptor, closed with the object unless its close was asked for.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // The close's own answer: some file systems tell of a full disk only there.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Never waits on a FIFO, nor makes a terminal the process's own.
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string NotAFile(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link, which is not followed";
    if (S_ISDIR(mode)) return "a folder, not a file";
    return "not a regular file";
}

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Until cancelled, empties the file written into, or removes it where it was
// made here, if the path still names it: whatever failed, an exception too.
class Undo {
public:
    Undo(const std::string& path, const struct stat& written, bool made)
        : path_(path), written_(written), made_(made) {}
    ~Undo() {
        struct stat now {};
        if (cancelled_ || ::lstat(path_.c_str(), &now) != 0 || !Same(now, written_)) return;
        if (made_) {
            ::unlink(path_.c_str());
            return;
        }
        const Descriptor fd(::open(path_.c_str(), kWriteFlags));
        if (fd.ok() && ::fstat(fd.get(), &now) == 0 && Same(now, written_)) {
            // Where this fails too, the caller is still told of the first failure.
            [[maybe_unused]] const int failed = ::ftruncate(fd.get(), 0);
        }
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    void Cancel() { cancelled_ = true; }

private:
    const std::string& path_;
    struct stat written_;
    bool made_;
    bool cancelled_ = false;
};

Written WriteInto(const std::string& path, std::string_view bytes, bool onlyNew,
                  std::string& reason) {
    Descriptor fd;
    bool made = false;
    // Made here, or else opened as it is; a file removed between the two is made after all.
    for (int tries = 0; !fd.ok() && tries < 10; ++tries) {
        fd = Descriptor(::open(path.c_str(), kWriteFlags | O_CREAT | O_EXCL, 0644));
        made = fd.ok();
        if (made) break;
        if (errno != EEXIST) break;
        // What is there is looked at before it is opened: no device is opened for writing.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            break;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = NotAFile(st.st_mode);
            return Written::No;
        }
        if (onlyNew) return Written::Exists;
        fd = Descriptor(::open(path.c_str(), kWriteFlags));
        if (!fd.ok() && errno != ENOENT) break;
    }
    if (!fd.ok()) {
        reason = errno == ELOOP ? NotAFile(S_IFLNK) : std::strerror(errno);
        return Written::No;
    }
    // Checked again on the open file: whatever took the name after it was
    // looked at must still be a regular file.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        reason = std::strerror(errno);
        return Written::No;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = NotAFile(st.st_mode);
        return Written::No;
    }
    Undo undo(path, st, made);
    if ((!made && ::ftruncate(fd.get(), 0) != 0) || !WriteAll(fd.get(), bytes, reason) ||
        !fd.Close()) {
        if (reason.empty()) reason = std::strerror(errno);
        return Written::No;
    }
    undo.Cancel();
    return Written::Yes;
}

// The file Replace writes, removed with the object unless it took its place.
class FileBeside {
public:
    explicit FileBeside(const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        const std::size_t folder = slash == std::string::npos ? 0 : slash + 1;
        // A name another file holds is passed over for a new one; ten taken in
        // a row are no chance, so the call gives up.
        for (int tries = 0; tries < 10 && !fd_.ok(); ++tries) {
            path_ = NameBeside(path, folder);
            fd_ = Descriptor(
                ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0644));
            if (!fd_.ok() && errno != EEXIST) break;
        }
        made_ = fd_.ok();
        if (!made_) reason_ = std::strerror(errno);
    }
    ~FileBeside() {
        if (made_ && !placed_) ::unlink(path_.c_str());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    bool made() const { return made_; }
    const std::string& reason() const { return reason_; }

    // Writes the bytes, on the disk before the rename, so that no crash
    // leaves an empty file in the old one's place, then puts the file at `to`.
    bool Place(std::string_view bytes, const struct stat* old, const std::string& to) {
        if (old && ::fchmod(fd_.get(), old->st_mode & 0777) != 0) return Failed();
        if (!WriteAll(fd_.get(), bytes, reason_)) return false;
        if (::fsync(fd_.get()) != 0 || !fd_.Close()) return Failed();
        if (::rename(path_.c_str(), to.c_str()) != 0) return Failed();
        placed_ = true;
        return true;
    }

private:
    bool Failed() {
        reason_ = std::strerror(errno);
        return false;
    }

    std::string path_;
    Descriptor fd_;
    std::string reason_;
    bool made_ = false;
    bool placed_ = false;
};

Written Replace(const std::string& path, std::string_view bytes, std::string& reason) {
    struct stat old {};
    const bool there = ::lstat(path.c_str(), &old) == 0;
    if (!there && errno != ENOENT) {
        reason = std::strerror(errno);
        return Written::No;
    }
    // The rename would put the file in place of a link or a FIFO without
    // opening it; but what stood there was never the tool's to replace.
    if (there && !S_ISREG(old.st_mode)) {
        reason = NotAFile(old.st_mode);
        return Written::No;
    }
    FileBeside file(path);
    if (file.made() && file.Place(bytes, there ? &old : nullptr, path)) return Written::Yes;
    reason = file.reason();
    return Written::No;
}

}  // namespace

Written WriteFile(const std::string& path, std::string_view bytes, Placing placing,
                  std::string& reason) {
    if (placing == Placing::Replace) return Replace(path, bytes, reason);
    return WriteInto(path, bytes, placing == Placing::IntoNew, reason);
}

}  // namespace zmi::platform
