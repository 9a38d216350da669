#include "zip/stream.h"

#include <algorithm>

namespace zmi::zip {

std::size_t OutputSink::write(const std::uint8_t* data, std::size_t n) {
    const std::uint64_t room = limit_ - std::min(written_, limit_);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
    // The string grows with what arrives, never by what a header claims, and
    // never past the cap, which doubling alone would overshoot.
    if (out_.size() + take > out_.capacity()) {
        const std::uint64_t most = out_.size() + room;
        out_.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(out_.capacity() * 2, out_.size() + take), most)));
    }
    out_.append(reinterpret_cast<const char*>(data), take);
    written_ += take;
    return take;
}

}  // namespace zmi::zip
