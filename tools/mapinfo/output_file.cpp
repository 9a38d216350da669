// What writing a file is on every system, over each system's own write and close.
#include "platform.h"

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

}  // namespace zmi::platform
