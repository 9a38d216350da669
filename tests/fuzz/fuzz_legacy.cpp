// Arbitrary bytes as one entry's compressed data, straight into one of the old
// decoders (shrink, reduce, implode): through the whole table they are reached
// only behind a valid archive with a map description's name, which mutations
// rarely keep. The first byte chooses the decoder and how it is fed
// (legacy_input.h).
//
// Besides the sanitizers, two promises are checked against a reference run
// with the whole data at hand and the default cap. The cap only cuts the
// output: with a tight cap a decoder gives the reference's first bytes, never
// other ones, and stops exactly at the cap if the reference went past it. How
// the data arrives changes nothing: bytes handed over one at a time decode as
// the whole. The decoders answer corrupt data by stopping, never by throwing,
// so any exception is a fault too.
#include "legacy_input.h"
#include "zip/legacy/legacy.h"
#include "zip/stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace {

using zmi::fuzz::LegacyDecoder;

class MemoryInput final : public zmi::zip::InputStream {
public:
    MemoryInput(std::span<const std::uint8_t> bytes, std::size_t piece)
        : bytes_(bytes), piece_(piece) {}

    std::size_t read(std::span<std::uint8_t> buf) override {
        const std::size_t n = std::min({buf.size(), bytes_.size(), piece_});
        std::copy_n(bytes_.begin(), n, buf.begin());
        bytes_ = bytes_.subspan(n);
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    const std::size_t piece_;
};

std::string Decode(const LegacyDecoder& decoder, std::span<const std::uint8_t> stream,
                   std::size_t piece, std::uint64_t cap) {
    std::string text;
    MemoryInput in(stream, piece);
    zmi::zip::StringSink sink(text);
    // As the reader sets it up: only the methods that copy from their output keep it.
    zmi::zip::OutputSink out(sink, cap, decoder.method != 1);
    if (decoder.method == 1)
        zmi::zip::legacy::Unshrink(in, out);
    else if (decoder.method == 6)
        zmi::zip::legacy::Explode(in, out, decoder.flags);
    else
        zmi::zip::legacy::Unreduce(in, out, decoder.method - 1);
    out.Finish();
    // The reader checks the CRC-32 of exactly these bytes, so what the sink
    // counted must be what the text holds, and never more than the cap.
    if (text.size() != out.written() || text.size() > cap) __builtin_trap();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zmi::fuzz;
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    std::span<const std::uint8_t> stream(data + 1, size - 1);
    std::uint64_t cap = kOutputCap;
    if (selector & kTightCap) {
        if (stream.size() < 2) return 0;
        cap = stream[0] | std::uint64_t{stream[1]} << 8;
        stream = stream.subspan(2);
    }
    const LegacyDecoder& decoder =
        kLegacyDecoders[(selector & kDecoderBits) % kLegacyDecoders.size()];
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

    const std::string reference = Decode(decoder, stream, kWhole, kOutputCap);
    if (!(selector & (kTightCap | kTrickle))) return 0;
    const std::string text = Decode(decoder, stream, selector & kTrickle ? 1 : kWhole, cap);
    if (text.size() != std::min<std::uint64_t>(cap, reference.size()) ||
        !reference.starts_with(text))
        __builtin_trap();
    return 0;
}
