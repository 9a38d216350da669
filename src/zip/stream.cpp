#include "zip/stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zmi::zip {

void BufferSink::Consume(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > capacity_ - size_)
        throw std::length_error("more bytes than the buffer holds");
    // Bytes written into the Room lent are in place already.
    if (bytes.data() != data_.get() + size_ && !bytes.empty())
        std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

std::span<std::uint8_t> BufferSink::Room(std::size_t most) {
    return {data_.get() + size_, std::min(most, capacity_ - size_)};
}

std::span<std::uint8_t> OutputSink::Room(std::size_t most) {
    // Bytes still held would have to reach the sink first, and a sink that
    // lends nothing would take them in smaller pieces than it does now;
    // after a Commit nothing is held, so an inflater that is lent room once
    // is lent it all along.
    if (history_ || emitted_ < pos_) return {};
    const std::uint64_t room = limit_ - std::min(written_, limit_);
    return sink_.Room(static_cast<std::size_t>(std::min<std::uint64_t>(most, room)));
}

void OutputSink::Commit(std::span<std::uint8_t> written) {
    written_ += written.size();
    sink_.Consume(written);
}

std::size_t OutputSink::write(const std::uint8_t* data, std::size_t n) {
    const std::uint64_t room = limit_ - std::min(written_, limit_);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
    written_ += take;
    if (!history_ && take >= kDirect) {
        // Nothing needs the bytes again: a large chunk goes on as it is, and
        // only small ones are gathered first.
        if (emitted_ < pos_) Slide();
        sink_.Consume({data, take});
        return take;
    }
    for (std::size_t done = 0; done < take;) {
        if (pos_ == buffer_.size()) Slide();
        const std::size_t part = std::min(take - done, buffer_.size() - pos_);
        std::memcpy(buffer_.data() + pos_, data + done, part);
        pos_ += part;
        done += part;
    }
    return take;
}

bool OutputSink::copyBack(std::size_t distance, std::size_t n) {
    if (distance == 0 || distance > kHistory) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (full()) return false;
        if (pos_ == buffer_.size()) Slide();
        // Before a slide the buffer holds the whole output from its start.
        buffer_[pos_] = distance <= written_ ? buffer_[pos_ - distance] : 0;
        ++pos_;
        ++written_;
    }
    return true;
}

void OutputSink::Slide() {
    if (emitted_ < pos_) sink_.Consume({buffer_.data() + emitted_, pos_ - emitted_});
    const std::size_t keep = history_ ? std::min(pos_, kHistory) : 0;
    std::memmove(buffer_.data(), buffer_.data() + pos_ - keep, keep);
    pos_ = keep;
    emitted_ = keep;
}

void OutputSink::Finish() {
    if (emitted_ < pos_) sink_.Consume({buffer_.data() + emitted_, pos_ - emitted_});
    emitted_ = pos_;
}

}  // namespace zmi::zip
