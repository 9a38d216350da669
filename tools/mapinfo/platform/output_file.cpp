// The parts of naming a file to write, and of comparing a file with bytes,
// that are the same on every system, over each system's own open and read.
#include "platform.h"

#include <algorithm>
#include <random>

namespace zmi::platform {

std::string NameBeside(const std::string& path, std::size_t folder) {
    std::random_device random;
    return path.substr(0, folder) + "." + path.substr(folder) + "." + std::to_string(random()) +
           ".tmp";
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
