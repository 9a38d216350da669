// What writing a file, and comparing one with bytes, is on every system, over
// each system's own open, read, write and close.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zmi::platform {

OutputFile::~OutputFile() {
    if (fd_ >= 0) Close();
}

bool OutputFile::Write(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        const long n = WriteSome(fd_, bytes);
        if (n <= 0) {
            error_ = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd_ >= 0;
}

bool OutputFile::Close() {
    const int rc = CloseDescriptor(fd_);
    fd_ = -1;
    if (rc != 0 && error_.empty()) error_ = std::strerror(errno);
    return rc == 0;
}

bool HoldsExactly(const std::string& path, std::string_view bytes) {
    ExistingFile file(path);
    if (!file.ok() || file.size() != bytes.size()) return false;
    // One byte more than expected is asked for, so that a file grown since its
    // size was read shows as different.
    std::string buffer(std::min<std::size_t>(bytes.size() + 1, 1 << 16), '\0');
    for (std::size_t at = 0;;) {
        const long n = file.ReadSome(buffer);
        if (n <= 0) return n == 0 && at == bytes.size();
        const auto got = static_cast<std::size_t>(n);
        if (got > bytes.size() - at ||
            bytes.substr(at, got) != std::string_view(buffer.data(), got))
            return false;
        at += got;
    }
}

}  // namespace zmi::platform
