#include "zip/errors.h"
#include "zip/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zmi::zip {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// POSIX has no share modes; a read-only descriptor is the closest we get to
// "readers welcome, writers not". For the same reason the source offers no
// view: another program may cut the file while we read it, and a mapped page
// past the new end raises SIGBUS where a read simply comes back short.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        std::size_t done = 0;
        while (done < buf.size()) {
            const ssize_t n = ::pread(fd_.get(), buf.data() + done, buf.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    FileDescriptor fd_;
    std::uint64_t size_;
};

[[noreturn]] void FailOpen(const std::string& path, int error) {
    const std::string reason = std::strerror(error);
    throw EFOpenError("Cannot open file \"" + AbsolutePath(path) + "\". " + reason, reason);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) FailOpen(path, errno);
    FileDescriptor guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) FailOpen(path, errno);
    // Only a regular file has a size that is its content and bytes that stay
    // where they are, which a reader that seeks to the end first relies on.
    if (S_ISDIR(st.st_mode)) FailOpen(path, EISDIR);
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) FailOpen(path, ESPIPE);
    if (!S_ISREG(st.st_mode)) FailOpen(path, ENODEV);
    auto source = std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
    guard.release();
    return source;
}

}  // namespace zmi::zip
