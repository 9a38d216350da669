#include "zip/inflate.h"

#include "zip/errors.h"

#include <zlib.h>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace zmi::zip {
namespace {

// zlib's state and window go through operator new like every other allocation
// of the reader, so that code counting or refusing allocations (the memory
// tests) sees them too.
void* ZAlloc(void*, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return ::operator new (std::size_t{items} * size, std::nothrow);
}
void ZFree(void*, void* p) {
    ::operator delete(p);
}

class InflateStream {
public:
    InflateStream() {
        z_.zalloc = ZAlloc;
        z_.zfree = ZFree;
        const int rc = inflateInit2(&z_, -MAX_WBITS);
        if (rc == Z_MEM_ERROR) throw EOutOfMemory();
        if (rc != Z_OK) throw EZCompressionError();
    }
    ~InflateStream() { inflateEnd(&z_); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    z_stream& operator*() { return z_; }

private:
    z_stream z_{};
};

}  // namespace

void Inflate(InputStream& in, OutputSink& out) {
    InflateStream stream;
    z_stream& z = *stream;
    // zlib copies the end of each call's output into its own window before it
    // returns, so an output buffer several windows long makes that copy rarer.
    // A 16 MB description inflates measurably faster with 256 KiB than with
    // 128 KiB, and no faster with more. On the heap: a shell thread's stack is small.
    constexpr std::size_t kInput = 32 * 1024;
    constexpr std::size_t kOutput = 256 * 1024;
    const auto buffers = std::make_unique_for_overwrite<std::uint8_t[]>(kInput + kOutput);
    const std::span<std::uint8_t> input(buffers.get(), kInput);
    const std::span<std::uint8_t> output(buffers.get() + kInput, kOutput);
    bool inputEnded = false;

    while (!out.full()) {
        if (z.avail_in == 0 && !inputEnded) {
            const std::size_t n = in.read(input);
            inputEnded = n == 0;
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(n);
        }
        // Inflate straight into the sink when it offers room (an entry wanted
        // whole), rather than into the buffer and copying it there after.
        const std::span<std::uint8_t> room = out.Room(kOutput);
        const std::span<std::uint8_t> into = room.empty() ? output : room;
        z.next_out = into.data();
        z.avail_out = static_cast<uInt>(into.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = into.size() - z.avail_out;
        if (room.empty())
            out.write(output.data(), produced);
        else
            out.Commit(room.first(produced));
        switch (rc) {
            case Z_STREAM_END: return;
            case Z_OK: break;
            case Z_BUF_ERROR:
                // No progress without more input: the recorded data ends before the stream does.
                if (inputEnded && z.avail_in == 0) return;
                break;
            case Z_MEM_ERROR: throw EOutOfMemory();
            default: throw EZCompressionError();
        }
        if (inputEnded && z.avail_in == 0 && produced == 0) return;
    }
}

}  // namespace zmi::zip
