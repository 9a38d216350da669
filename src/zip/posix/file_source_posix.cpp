#include "zip/errors.h"
#include "zip/source.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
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

// Reads the whole of buf at offset unless the file ends first.
std::size_t ReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> buf) {
    std::size_t done = 0;
    while (done < buf.size()) {
        const ssize_t n =
            ::pread(fd, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

class Ring {
public:
    // False where the system refuses rings (a seccomp filter, or a kernel
    // without them or with them turned off): then nothing is to be undone.
    bool Open(unsigned entries) {
        // Only this thread submits, and it takes completions only while it
        // waits: the kernel then skips work done for rings shared between
        // threads. Kernels before 6.0 know neither, and get a plain ring.
        if (io_uring_queue_init(entries, &ring_,
                                IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN) == 0 ||
            io_uring_queue_init(entries, &ring_, 0) == 0)
            open_ = true;
        return open_;
    }
    Ring() = default;
    ~Ring() {
        if (open_) io_uring_queue_exit(&ring_);
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    io_uring* get() { return &ring_; }

    // The next completion, after handing the kernel whatever is queued; null
    // where the ring fails, which leaves unknown what became of the reads.
    io_uring_cqe* Wait() {
        io_uring_cqe* cqe = nullptr;
        for (;;) {
            if (io_uring_peek_cqe(&ring_, &cqe) == 0 && cqe != nullptr) return cqe;
            const int rc = io_uring_submit_and_wait(&ring_, 1);
            if (rc < 0 && rc != -EINTR && rc != -EAGAIN && rc != -EBUSY) return nullptr;
        }
    }
    // Hands the kernel what is queued; what it does not take now goes with the next wait.
    void Flush() {
        while (io_uring_submit(&ring_) == -EINTR) {
        }
    }

private:
    io_uring ring_{};
    bool open_ = false;
};

struct PageAlignedFree {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
};

// The kernel copies the next chunks from the page cache while the walk
// consumes the one in hand. Each read is handed to the kernel's own workers
// (IOSQE_ASYNC): a read of cached pages would otherwise be done at once, in
// the very call that submits it, on this thread, and nothing would overlap.
class RingReadAhead final : public ReadAhead {
public:
    // Measured on a directory of 128 MB in the page cache: four chunks keep
    // the kernel's workers ahead of the walk, where three left it waiting on
    // them for a third of its time.
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kChunk = 256 * 1024;

    RingReadAhead(int fd, std::uint64_t offset, std::uint64_t end, std::size_t keep)
        : fd_(fd),
          next_(offset),
          end_(end),
          room_((keep + 4095) / 4096 * 4096),
          chunk_(std::max(kChunk, keep)) {}

    // False where no ring is to be had.
    bool Start() {
        if (!ring_.Open(2 * kSlots)) return false;
        // Each chunk with room before it for the bytes kept from the last.
        memory_.reset(static_cast<std::uint8_t*>(
            ::operator new[](kSlots*(room_ + chunk_), std::align_val_t{4096})));
        for (std::size_t k = 0; k < kSlots; ++k) {
            slots_[k].data = memory_.get() + k * (room_ + chunk_) + room_;
            Ask(slots_[k]);
        }
        ring_.Flush();
        return true;
    }

    ~RingReadAhead() override {
        // No read may land in memory once it is freed (a walk that throws
        // leaves reads under way): those still under way are called off, and
        // every one waited for, called off or not.
        std::size_t cancels = 0;
        for (Slot& slot : slots_) {
            if (!slot.inFlight) continue;
            io_uring_sqe* sqe = io_uring_get_sqe(ring_.get());
            if (sqe == nullptr) break;
            io_uring_prep_cancel64(sqe, Tag(slot), 0);
            io_uring_sqe_set_data64(sqe, kCancelTag);
            ++cancels;
        }
        while (cancels > 0 || std::any_of(slots_.begin(), slots_.end(),
                                          [](const Slot& s) { return s.inFlight; })) {
            io_uring_cqe* cqe = ring_.Wait();
            if (cqe == nullptr) {
                // The reads' fate is unknown: their memory is better lost than reused.
                static_cast<void>(memory_.release());
                return;
            }
            const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
            io_uring_cqe_seen(ring_.get(), cqe);
            if (tag == kCancelTag)
                --cancels;
            else
                slots_[tag].inFlight = false;
        }
    }

    std::span<const std::uint8_t> Next(std::span<const std::uint8_t> keep) override {
        if (ended_) return {};
        if (keep.size() > room_) throw std::length_error("read-ahead kept too much");
        const std::size_t k = holding_ ? (current_ + 1) % kSlots : 0;
        Slot& slot = slots_[k];
        while (slot.inFlight && Reap()) {
        }
        if (!slot.asked || slot.inFlight || slot.done == 0) {
            ended_ = true;
            return {};
        }
        // A chunk that came short is where the file ends now, whatever the
        // reads after it may find.
        if (slot.done < slot.length) {
            next_ = end_;
            last_ = true;
        }
        std::memcpy(slot.data - keep.size(), keep.data(), keep.size());
        slot.asked = false;
        if (holding_ && !last_) {
            Ask(slots_[current_]);
            ring_.Flush();
        }
        holding_ = true;
        current_ = k;
        if (last_) ended_ = true;
        return {slot.data - keep.size(), keep.size() + slot.done};
    }

    std::size_t BufferBytes() const override { return kSlots * (room_ + chunk_); }

private:
    struct Slot {
        std::uint8_t* data = nullptr;
        std::uint64_t offset = 0;
        std::size_t length = 0;  // asked for
        std::size_t done = 0;    // of those, read
        bool asked = false;      // its chunk is read or being read, and not yet handed out
        bool inFlight = false;   // the kernel may still write to it
    };
    static constexpr std::uint64_t kCancelTag = ~std::uint64_t{0};

    std::uint64_t Tag(const Slot& slot) const {
        return static_cast<std::uint64_t>(&slot - slots_.data());
    }

    // Queues the read of the next chunk into the slot, if any of the data is left.
    void Ask(Slot& slot) {
        if (next_ >= end_) return;
        slot.offset = next_;
        slot.length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, end_ - next_));
        slot.done = 0;
        slot.asked = true;
        next_ += slot.length;
        Queue(slot);
    }

    // Queues the read of the rest of the slot's chunk; reads it here and now
    // where the ring has no room.
    void Queue(Slot& slot) {
        io_uring_sqe* sqe = io_uring_get_sqe(ring_.get());
        if (sqe == nullptr) {
            slot.done += ReadFully(fd_, slot.offset + slot.done,
                                   {slot.data + slot.done, slot.length - slot.done});
            return;
        }
        io_uring_prep_read(sqe, fd_, slot.data + slot.done,
                           static_cast<unsigned>(slot.length - slot.done), slot.offset + slot.done);
        sqe->flags |= IOSQE_ASYNC;
        io_uring_sqe_set_data64(sqe, Tag(slot));
        slot.inFlight = true;
    }

    // Takes one completion; a read that came short is asked again for the
    // rest until the file ends. False where the ring fails: the data then
    // ends, as it does where a read fails.
    bool Reap() {
        io_uring_cqe* cqe = ring_.Wait();
        if (cqe == nullptr) return false;
        const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
        const int res = cqe->res;
        io_uring_cqe_seen(ring_.get(), cqe);
        if (tag == kCancelTag) return true;
        Slot& slot = slots_[tag];
        slot.inFlight = false;
        // 0 is the end of the file; another error ends the data there.
        if (res > 0) slot.done += static_cast<std::size_t>(res);
        if ((res > 0 && slot.done < slot.length) || res == -EINTR || res == -EAGAIN) {
            Queue(slot);
            ring_.Flush();
        }
        return true;
    }

    int fd_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::size_t room_;
    std::size_t chunk_;
    Ring ring_;
    std::unique_ptr<std::uint8_t[], PageAlignedFree> memory_;
    std::array<Slot, kSlots> slots_{};
    std::size_t current_ = 0;
    bool holding_ = false;  // a piece is handed out, in slots_[current_]
    bool last_ = false;     // the piece handed out is the data's last
    bool ended_ = false;
};

// POSIX has no share modes; a read-only descriptor is the closest we get to
// "readers welcome, writers not". For the same reason the source offers no
// view: another program may cut the file while we read it, and a mapped page
// past the new end raises SIGBUS where a read simply comes back short.
class FileSource final : public ByteSource {
public:
    static constexpr std::uint64_t kReadAheadFrom = 32 << 20;

    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return ReadFully(fd_.get(), offset, buf);
    }
    std::unique_ptr<ReadAhead> ReadAheadFrom(std::uint64_t offset, std::size_t most) override {
        // A ring and the kernel's workers for it cost up to a millisecond or
        // two to set up: measured, that is more than the overlap wins on 13 MB
        // and far less than it wins on 128 MB.
        if (offset >= size_ || size_ - offset < kReadAheadFrom) return nullptr;
        auto ahead = std::make_unique<RingReadAhead>(fd_.get(), offset, size_, most);
        if (!ahead->Start()) return nullptr;
        return ahead;
    }

private:
    FileDescriptor fd_;
    std::uint64_t size_;
};

[[noreturn]] void FailOpen(const std::string& path, int error) {
    throw EFOpenError("Cannot open file \"" + AbsolutePath(path) + "\". " + std::strerror(error));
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
