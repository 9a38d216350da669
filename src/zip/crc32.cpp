#include "zip/crc32.h"

#include <zlib.h>
#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZMI_CRC32_FOLDING 1
#endif

namespace zmi::zip {
namespace {

// zlib's table-driven CRC: everywhere the carry-less multiply is missing, and
// for the few bytes the folding leaves over. Its length is 32-bit on some
// platforms, so long spans go in parts.
std::uint32_t TableCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
    uLong c = crc;
    while (n > 0) {
        const uInt part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = crc32(c, data, part);
        data += part;
        n -= part;
    }
    return static_cast<std::uint32_t>(c);
}

#ifdef ZMI_CRC32_FOLDING

// Folding, in the polynomial view of the reflected CRC: sixteen input bytes
// loaded little-endian are a polynomial of degree below 128 whose x^127
// coefficient is bit 0 of the first byte. Such a block R = H x^64 + L (H in
// the low 64 bits) standing D bits before where the sum is kept moves there
// as R x^D = H x^(D+64) + L x^D, and mod P that is H (x^(D+64) mod P) +
// L (x^D mod P): two carry-less products of at most 96 bits, xor-ed into
// the block at the new place. The CRC of the whole is then the CRC of the
// last 128 bits, which zlib's table finishes with the bytes that are left.
//
// On reflected operands a carry-less product comes out one bit too high
// (its lowest result bit is the x^126 coefficient of a 128-bit block), so
// each constant is taken one power lower: x^(D+63) and x^(D-1) mod P.

// x^n mod P, reflected (bit 31 is x^0), by multiplying by x n times: a shift
// toward bit 0, and P's lower terms wherever x^32 appears.
constexpr std::uint32_t PowerOfX(unsigned n) {
    std::uint32_t r = 0x80000000u;
    for (unsigned k = 0; k < n; ++k) r = (r >> 1) ^ ((r & 1u) ? 0xEDB88320u : 0u);
    return r;
}

// A remainder as the 64-bit operand of a reflected product: x^0 at bit 63.
constexpr std::uint64_t Operand(unsigned n) {
    return std::uint64_t{PowerOfX(n)} << 32;
}

// The two constants that move a block `bits` further on.
struct Fold {
    std::uint64_t high;  // for H, the low half of the register
    std::uint64_t low;   // for L
};
constexpr Fold FoldBy(unsigned bits) {
    return {Operand(bits + 63), Operand(bits - 1)};
}

static_assert(PowerOfX(32) == 0xEDB88320u, "x^32 mod P is P's lower terms");
static_assert(PowerOfX(31) == 1u, "below x^32 nothing reduces");

// Four blocks in flight keep the multiplier busy while each product waits.
constexpr std::size_t kLanes = 4;
constexpr Fold kAcrossLanes = FoldBy(128 * kLanes);
constexpr Fold kByOne = FoldBy(128);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Move(__m128i r, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(r, k, 0x00), _mm_clmulepi64_si128(r, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Constants(Fold f) {
    return _mm_set_epi64x(static_cast<long long>(f.low), static_cast<long long>(f.high));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs n >= 16 * kLanes.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldedCrc(std::uint32_t crc,
                                                                 const std::uint8_t* p,
                                                                 std::size_t n) {
    __m128i lane[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) lane[k] = Load(p + 16 * k);
    // The register before the first byte joins the message's first 32 bits.
    lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(static_cast<int>(~crc)));
    p += 16 * kLanes;
    n -= 16 * kLanes;

    const __m128i across = Constants(kAcrossLanes);
    for (; n >= 16 * kLanes; p += 16 * kLanes, n -= 16 * kLanes)
        for (std::size_t k = 0; k < kLanes; ++k)
            lane[k] = _mm_xor_si128(Move(lane[k], across), Load(p + 16 * k));

    const __m128i one = Constants(kByOne);
    __m128i sum = lane[0];
    for (std::size_t k = 1; k < kLanes; ++k) sum = _mm_xor_si128(Move(sum, one), lane[k]);
    for (; n >= 16; p += 16, n -= 16) sum = _mm_xor_si128(Move(sum, one), Load(p));

    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), sum);
    // The folded block now stands for all the bytes so far, so its CRC starts
    // from a zero register (zlib's crc32 inverts 0xFFFFFFFF to that).
    return TableCrc(TableCrc(0xFFFFFFFFu, last, sizeof last), p, n);
}

// One CPUID leaf, asked on first use: __builtin_cpu_supports would link in
// the compiler's start-up survey of every leaf, and under a hypervisor each
// CPUID is a trap that costs microseconds, in every process, used or not.
bool CanFold() {
    static const bool can = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
    }();
    return can;
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
#ifdef ZMI_CRC32_FOLDING
    // Below a few blocks the table is as quick as the setup.
    if (bytes.size() >= 16 * kLanes && CanFold()) return FoldedCrc(crc, bytes.data(), bytes.size());
#endif
    return TableCrc(crc, bytes.data(), bytes.size());
}

}  // namespace zmi::zip
