// On-disk records of the ZIP format (PKWARE's APPNOTE) and a bounds-checked
// little-endian cursor, so that no offset into a record is computed by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zmi::zip::format {

// Values as read little-endian: 0x04034b50 is stored as the bytes 50 4B 03 04.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// Fixed parts only, signature included; names, extra fields and comments come on top.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
// The end record may be followed by a comment of up to 65,535 bytes.
constexpr std::size_t kEndSearchWindow = kEndSize + 0xFFFF;

constexpr std::uint16_t kZip64ExtraTag = 0x0001;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;

// Methods 3 and 4 lie between the two reduced names; Unreduce's factor is the method minus 1, so 5
// gives 4.
enum Method : std::uint16_t {
    kStored = 0,
    kShrunk = 1,
    kReduced1 = 2,
    kReduced4 = 5,
    kImploded = 6,
    kDeflated = 8,
};

inline std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as an int, a top byte of 0x80 or more would reach the
    // sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t Le64(const std::uint8_t* p) {
    return std::uint64_t{Le32(p)} | (std::uint64_t{Le32(p + 4)} << 32);
}

// Reads fields in order from bytes it does not own. A read past the end moves to the end and
// clears ok_ for good, so a whole record can be read first and ok() checked once afterwards.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    // Comparing n with what remains, not pos_ + n with the size, keeps a huge n from wrapping
    // around.
    void skip(std::size_t n) { pos_ = n <= remaining() ? pos_ + n : (ok_ = false, bytes_.size()); }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = bytes_.size();
            // A request for 0 bytes is empty too; ok() tells the two apart.
            return {};
        }
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    std::size_t remaining() const { return bytes_.size() - pos_; }
    // False once any read went past the end; such reads give 0.
    bool ok() const { return ok_; }

private:
    // n is at most 8. A field cut short is not read in part: with 3 bytes left, u32() gives 0 and
    // uses them up.
    std::uint64_t take(std::size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = bytes_.size();
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += n;
        return v;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace zmi::zip::format
