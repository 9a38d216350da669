#include "zip_writer.h"

#include <zlib.h>
#include <stdexcept>

namespace zmi::makezip {
namespace {

// Writes the low byte first, as ZIP fields are little-endian, and drops anything above 16 bits:
// 0x12345 becomes the bytes 45 23.
void Put16(std::string& s, std::uint64_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, std::uint64_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, (v >> 16) & 0xFFFF);
}
void Put64(std::string& s, std::uint64_t v) {
    Put32(s, v & 0xFFFFFFFF);
    Put32(s, v >> 32);
}

constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

// The body is built first because its length goes before it: 16 bytes with the two sizes alone, as
// in a local header, or 24 with the offset, as in the central directory.
std::string Zip64Extra(std::uint64_t uncompressed, std::uint64_t compressed,
                       std::optional<std::uint64_t> offset) {
    std::string body;
    Put64(body, uncompressed);
    Put64(body, compressed);
    if (offset) Put64(body, *offset);
    std::string extra;
    Put16(extra, 0x0001);
    Put16(extra, body.size());
    return extra + body;
}

}  // namespace

std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum that a
    // ZIP entry must not have.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound leaves room for the whole result, so a single Z_FINISH call has to reach the end
    // of the stream; any other result is an error.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

void ZipWriter::Prefix(const std::string& bytes) {
    bytes_ += bytes;
}

void ZipWriter::Add(const EntryPlan& e) {
    std::string stored;
    // Raw bytes win over the method. Any other method without them throws here, before the buffer
    // has changed, so earlier entries stay intact.
    if (e.raw)
        stored = *e.raw;
    else if (e.method == kDeflated)
        stored = Deflate(e.data);
    else if (e.method == kStored)
        stored = e.data;
    else
        throw std::invalid_argument("no raw data for method " + std::to_string(e.method));

    // The size of the buffer is taken before the header goes in, which makes it the offset of this
    // entry's local header, any prefix included. The default CRC and uncompressed size come from
    // the plan's data, even when raw bytes are stored.
    Written w{
        e,
        e.crc.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())))),
        e.compressedSize.value_or(stored.size()), e.uncompressedSize.value_or(e.data.size()),
        bytes_.size()};

    std::string& s = bytes_;
    Put32(s, 0x04034b50);
    Put16(s, e.zip64 ? 45 : 20);
    Put16(s, e.flags);
    Put16(s, e.method);
    Put32(s, 0);  // time and date
    Put32(s, w.crc);
    const std::string extra = e.zip64 ? Zip64Extra(w.uncompressedSize, w.compressedSize, {}) : "";
    Put32(s, e.zip64 ? kMax32 : w.compressedSize);
    Put32(s, e.zip64 ? kMax32 : w.uncompressedSize);
    Put16(s, e.name.size());
    Put16(s, extra.size());
    s += e.name;
    s += extra;
    s += stored;
    entries_.push_back(std::move(w));
}

std::string ZipWriter::Finish(const EndPlan& end) const {
    std::string out = bytes_;
    const std::uint64_t cdStart = out.size();
    std::vector<std::size_t> order = end.centralOrder;
    if (order.empty())
        for (std::size_t i = 0; i < entries_.size(); ++i) order.push_back(i);

    for (std::size_t index : order) {
        const Written& w = entries_.at(index);
        const EntryPlan& e = w.plan;
        const std::string extra =
            e.zip64 ? Zip64Extra(w.uncompressedSize, w.compressedSize, w.offset) : "";
        Put32(out, 0x02014b50);
        Put16(out, e.zip64 ? 45 : 20);  // made by
        Put16(out, e.zip64 ? 45 : 20);  // needed
        Put16(out, e.flags);
        Put16(out, e.method);
        Put32(out, 0);
        Put32(out, w.crc);
        Put32(out, e.zip64 ? kMax32 : w.compressedSize);
        Put32(out, e.zip64 ? kMax32 : w.uncompressedSize);
        Put16(out, e.name.size());
        Put16(out, extra.size());
        Put16(out, 0);  // comment
        Put16(out, e.diskStart);
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, e.zip64 ? kMax32 : w.offset);
        out += e.name;
        out += extra;
    }
    const std::uint64_t cdSize = out.size() - cdStart;
    const std::uint64_t count = order.size();

    if (end.zip64) {
        const std::uint64_t recordAt = out.size();
        Put32(out, 0x06064b50);
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, end.thisDisk);
        Put32(out, end.centralDirectoryDisk);
        Put64(out, count);
        Put64(out, count);
        Put64(out, cdSize);
        Put64(out, cdStart);
        Put32(out, 0x07064b50);
        Put32(out, end.thisDisk);
        Put64(out, recordAt);
        Put32(out, end.thisDisk + 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, end.thisDisk);
    Put16(out, end.centralDirectoryDisk);
    const std::uint16_t recorded = end.recordedCount.value_or(end.zip64 ? 0xFFFF : count & 0xFFFF);
    Put16(out, recorded);
    Put16(out, recorded);
    Put32(out, end.zip64 ? kMax32 : cdSize);
    Put32(out, end.zip64
                   ? kMax32
                   : end.centralDirectoryOffset.value_or(static_cast<std::uint32_t>(cdStart)));
    Put16(out, end.comment.size());
    out += end.comment;
    return out;
}

}  // namespace zmi::makezip
