/*
 * Turns a COM stream into a random-access byte source: Stat fixes the size once, at opening, and
 * each read seeks to its own offset, then loops until the buffer is full or the stream gives no
 * more.
 */
#include "shell/stream_source.h"

#include "win/com/com_ptr.h"
#include "zip/errors.h"

#include <objbase.h>

#include <algorithm>
#include <cstdint>

namespace zmi::shell {
namespace {

class StreamSource final : public zip::ByteSource {
public:
    StreamSource(IStream* stream, std::uint64_t size) : stream_(stream), size_(size) {}

    std::uint64_t size() const override { return size_; }

    // Failure shows only as a short count: 0 when the seek fails, else what was read before.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (FAILED(stream_->Seek(at, STREAM_SEEK_SET, nullptr))) return 0;
        std::size_t done = 0;
        while (done < buf.size()) {
            // Read counts in 32 bits, so 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
            const ULONG want =
                static_cast<ULONG>(std::min<std::size_t>(buf.size() - done, 1u << 30));
            ULONG got = 0;
            // S_FALSE (fewer bytes at the end) still counts what it read.
            const HRESULT result = stream_->Read(buf.data() + done, want, &got);
            done += got;
            if (FAILED(result) || got == 0) break;
        }
        return done;
    }

private:
    win::com::ComPtr<IStream> stream_;
    std::uint64_t size_;
};

// Frees the name that Stat allocated for the caller.
struct StatData {
    // Zeroed, so the destructor sees a null name if Stat fails.
    STATSTG stat{};
    ~StatData() {
        if (stat.pwcsName) ::CoTaskMemFree(stat.pwcsName);
    }
};

}  // namespace

std::unique_ptr<zip::ByteSource> OpenStreamSource(IStream* stream) {
    StatData data;
    if (!stream || FAILED(stream->Stat(&data.stat, STATFLAG_NONAME)))
        throw EFOpenError("Cannot open the stream. It tells no size");
    return std::make_unique<StreamSource>(stream, data.stat.cbSize.QuadPart);
}

std::wstring StreamName(IStream* stream) {
    StatData data;
    if (!stream || FAILED(stream->Stat(&data.stat, STATFLAG_DEFAULT)) || !data.stat.pwcsName)
        return {};
    // The result copies the name before data's destructor frees it.
    return data.stat.pwcsName;
}

}  // namespace zmi::shell
