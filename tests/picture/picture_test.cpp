// The picture decoders against files from independent encoders (ImageMagick,
// made at build time by make_picture_cases.sh, and IWI files put together
// here from its DDS levels), against damaged pictures of every format, and
// the scaler's promises.
#include "picture/picture.h"

#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::picture {

void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

namespace {

using namespace std::literals;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path.string();
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path CasesDir() {
    return ZMI_PICTURE_CASES_DIR;
}

std::uint32_t GetLe32(const Bytes& b, std::size_t at) {
    return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutLe16(b, at, v);
    PutLe16(b, at + 2, v >> 16);
}

void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// --- IWI files from a DDS file's levels ----------------------------------------

constexpr std::uint8_t kIwiArgb8 = 0x01, kIwiRgb8 = 0x02, kIwiDxt1 = 0x0B, kIwiDxt3 = 0x0C,
                       kIwiDxt5 = 0x0D;
// Usage flags: bit 0x02 alone says the file holds one level; writers often
// set 0x01 (no quality reduction) beside it.
constexpr std::uint8_t kIwiChain = 0x00, kIwiNoReduction = 0x01, kIwiNoMipMaps = 0x02,
                       kIwiOneFullLevel = 0x03;

bool IwiOneLevel(std::uint8_t usage) {
    return (usage & kIwiNoMipMaps) != 0;
}

Bytes IwiHeader(std::uint8_t format, std::uint8_t usage, int width, int height) {
    Bytes h = {'I', 'W', 'i', 5, format, usage};
    h.resize(28);
    PutLe16(h, 6, static_cast<std::uint32_t>(width));
    PutLe16(h, 8, static_cast<std::uint32_t>(height));
    PutLe16(h, 10, 1);
    return h;
}

// The four sizes said by the header: the whole file's, as a writer would give.
void SetIwiFileSizes(Bytes& iwi) {
    for (std::size_t at = 12; at < 28; at += 4)
        PutLe32(iwi, at, static_cast<std::uint32_t>(iwi.size()));
}

// The DDS levels, largest first, behind an IWI header, smallest first: the
// whole chain, or only the largest level where the usage flags say so.
Bytes IwiFromDds(const Bytes& dds, std::uint8_t format, std::uint8_t usage) {
    const bool oneLevel = IwiOneLevel(usage);
    const int height = static_cast<int>(GetLe32(dds, 12)),
              width = static_cast<int>(GetLe32(dds, 16));
    const int count = std::max(1, static_cast<int>(GetLe32(dds, 28)));
    const bool dxt = format >= kIwiDxt1;
    if (!dxt) {
        // Our uncompressed IWI formats are the DDS masks' usual byte order.
        const std::uint32_t bits = GetLe32(dds, 88);
        EXPECT_EQ(bits, format == kIwiArgb8 ? 32u : 24u);
        EXPECT_EQ(GetLe32(dds, 92), 0xFF0000u);
        EXPECT_EQ(GetLe32(dds, 96), 0xFF00u);
        EXPECT_EQ(GetLe32(dds, 100), 0xFFu);
    }
    std::vector<Bytes> levels;
    std::size_t at = 128;
    for (int i = 0, w = width, h = height; i < (oneLevel ? 1 : count); ++i) {
        const std::size_t n =
            dxt ? std::size_t((w + 3) / 4) * ((h + 3) / 4) * (format == kIwiDxt1 ? 8 : 16)
                : std::size_t(w) * h * (format == kIwiArgb8 ? 4 : 3);
        EXPECT_LE(at + n, dds.size());
        levels.emplace_back(dds.begin() + static_cast<std::ptrdiff_t>(at),
                            dds.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    Bytes iwi = IwiHeader(format, usage, width, height);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) Append(iwi, *level);
    SetIwiFileSizes(iwi);
    return iwi;
}

// --- Files from ImageMagick ---------------------------------------------------

// Bytes the file must hold, so that a change of encoder that writes something
// else shows as a failure, not as lost coverage; at npos: anywhere.
struct Mark {
    std::size_t at;
    std::string_view bytes;
};
constexpr std::size_t kAnywhere = std::string_view::npos;

struct Tolerance {
    int max;
    double mean;
};
constexpr Tolerance kExact = {0, 0};
// Block decoders may round their in-between colours differently.
constexpr Tolerance kDxt = {3, 1};
// JPEG decoders differ in their transforms and their chroma upsampling.
constexpr Tolerance kJpeg = {48, 4};

struct FileCase {
    const char* name;
    const char* file;  // NAME.EXT and NAME.rgba in the cases folder
    Format format;
    Size size;
    bool hasAlpha;
    Tolerance tolerance;
    std::vector<Mark> marks;
    std::uint8_t iwiFormat = 0;  // not 0: an IWI made from the DDS file
    std::uint8_t iwiUsage = kIwiChain;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

const Size k30x18 = {30, 18}, k64x32 = {64, 32}, k64x48 = {64, 48};
const Mark kOneDdsLevel = {28, "\x01\0\0\0"sv}, kSevenDdsLevels = {28, "\x07\0\0\0"sv};

const std::vector<FileCase> kFileCases = {
    {"JpegBaseline",
     "jpeg_baseline.jpg",
     Format::Jpeg,
     k64x48,
     false,
     kJpeg,
     {{kAnywhere, "\xFF\xC0"sv}}},
    {"JpegProgressive",
     "jpeg_progressive.jpg",
     Format::Jpeg,
     k64x48,
     false,
     kJpeg,
     {{kAnywhere, "\xFF\xC2"sv}}},
    {"JpegGrey",
     "jpeg_grey.jpg",
     Format::Jpeg,
     k64x48,
     false,
     kJpeg,
     {{kAnywhere, "\xFF\xC0\0\x0B\x08"sv}}},
    // As many scans as a picture may have.
    {"JpegHundredScans", "jpeg_scans_100.jpg", Format::Jpeg, k64x48, false, kJpeg, {}},
    {"JpegCmyk",
     "jpeg_cmyk.jpg",
     Format::Jpeg,
     k64x48,
     false,
     kJpeg,
     {{kAnywhere, "\xFF\xC0\0\x14\x08"sv}}},
    {"TgaRaw",
     "tga_raw.tga",
     Format::Tga,
     k30x18,
     false,
     kExact,
     {{2, "\x02"sv}, {16, "\x18\x00"sv}}},
    {"TgaRawTopLeft",
     "tga_raw_top.tga",
     Format::Tga,
     k30x18,
     false,
     kExact,
     {{2, "\x02"sv}, {16, "\x18\x20"sv}}},
    {"TgaRle",
     "tga_rle.tga",
     Format::Tga,
     k30x18,
     false,
     kExact,
     {{2, "\x0A"sv}, {16, "\x18\x00"sv}}},
    {"TgaAlpha",
     "tga_alpha.tga",
     Format::Tga,
     k30x18,
     true,
     kExact,
     {{2, "\x02"sv}, {16, "\x20\x08"sv}}},
    {"TgaAlphaRleTopLeft",
     "tga_alpha_rle_top.tga",
     Format::Tga,
     k30x18,
     true,
     kExact,
     {{2, "\x0A"sv}, {16, "\x20\x28"sv}}},
    {"TgaGrey",
     "tga_grey.tga",
     Format::Tga,
     k30x18,
     false,
     kExact,
     {{2, "\x03"sv}, {16, "\x08\x00"sv}}},
    {"TgaGreyRle",
     "tga_grey_rle.tga",
     Format::Tga,
     k30x18,
     false,
     kExact,
     {{2, "\x0B"sv}, {16, "\x08\x00"sv}}},
    {"DdsDxt1", "dds_dxt1.dds", Format::Dds, k30x18, false, kDxt, {{84, "DXT1"sv}, kOneDdsLevel}},
    {"DdsDxt1Transparent", "dds_dxt1_alpha.dds", Format::Dds, k30x18, true, kDxt, {{84, "DXT1"sv}}},
    {"DdsDxt1Levels",
     "dds_dxt1_mips.dds",
     Format::Dds,
     k64x32,
     false,
     kDxt,
     {{84, "DXT1"sv}, kSevenDdsLevels}},
    {"DdsDxt3", "dds_dxt3.dds", Format::Dds, k30x18, true, kDxt, {{84, "DXT3"sv}}},
    {"DdsDxt5", "dds_dxt5.dds", Format::Dds, k30x18, true, kDxt, {{84, "DXT5"sv}, kOneDdsLevel}},
    {"DdsDxt5Levels",
     "dds_dxt5_mips.dds",
     Format::Dds,
     k64x32,
     true,
     kDxt,
     {{84, "DXT5"sv}, kSevenDdsLevels}},
    {"DdsRgb",
     "dds_rgb.dds",
     Format::Dds,
     k30x18,
     false,
     kExact,
     {{80, "\x40\0\0\0\0\0\0\0\x18"sv}}},
    {"DdsRgba",
     "dds_rgba.dds",
     Format::Dds,
     k30x18,
     true,
     kExact,
     {{80, "\x41\0\0\0\0\0\0\0\x20"sv}}},
    {"IwiDxt1Levels",
     "dds_dxt1_mips.dds",
     Format::Iwi,
     k64x32,
     false,
     kDxt,
     {kSevenDdsLevels},
     kIwiDxt1},
    {"IwiDxt1OneLevel",
     "dds_dxt1_alpha.dds",
     Format::Iwi,
     k30x18,
     true,
     kDxt,
     {},
     kIwiDxt1,
     kIwiOneFullLevel},
    {"IwiDxt1NoMipMaps",
     "dds_dxt1.dds",
     Format::Iwi,
     k30x18,
     false,
     kDxt,
     {},
     kIwiDxt1,
     kIwiNoMipMaps},
    {"IwiDxt3OneLevel",
     "dds_dxt3.dds",
     Format::Iwi,
     k30x18,
     true,
     kDxt,
     {},
     kIwiDxt3,
     kIwiOneFullLevel},
    {"IwiDxt5NoMipMaps",
     "dds_dxt5.dds",
     Format::Iwi,
     k30x18,
     true,
     kDxt,
     {},
     kIwiDxt5,
     kIwiNoMipMaps},
    {"IwiDxt5Levels",
     "dds_dxt5_mips.dds",
     Format::Iwi,
     k64x32,
     true,
     kDxt,
     {kSevenDdsLevels},
     kIwiDxt5},
    {"IwiArgb8",
     "dds_rgba.dds",
     Format::Iwi,
     k30x18,
     true,
     kExact,
     {},
     kIwiArgb8,
     kIwiOneFullLevel},
    {"IwiRgb8", "dds_rgb.dds", Format::Iwi, k30x18, false, kExact, {}, kIwiRgb8, kIwiOneFullLevel},
    {"IwiRgb8NoMipMaps",
     "dds_rgb.dds",
     Format::Iwi,
     k30x18,
     false,
     kExact,
     {},
     kIwiRgb8,
     kIwiNoMipMaps},
};

std::filesystem::path OraclePath(const FileCase& c) {
    return (CasesDir() / c.file).replace_extension(".rgba");
}

class PictureFile : public testing::TestWithParam<FileCase> {};

TEST_P(PictureFile, DecodesToImageMagicksPixels) {
    const FileCase& c = GetParam();
    const auto path = CasesDir() / c.file;
    if (!std::filesystem::exists(path))
        ZMI_SKIP_WITHOUT_TOOL() << path.string()
                                << " is absent: the build found no ImageMagick convert";
    const Bytes file = ReadBytes(path);
    for (const Mark& m : c.marks) {
        const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
        if (m.at == kAnywhere)
            EXPECT_NE(text.find(m.bytes), std::string_view::npos)
                << "the encoder wrote no such marker";
        else
            EXPECT_EQ(text.substr(m.at, m.bytes.size()), m.bytes) << "at byte " << m.at;
    }
    const Bytes bytes = c.iwiFormat ? IwiFromDds(file, c.iwiFormat, c.iwiUsage) : file;

    EXPECT_EQ(ReadSize(c.format, bytes), c.size);
    const auto image = Decode(c.format, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ((Size{image->width, image->height}), c.size);
    EXPECT_EQ(image->hasAlpha, c.hasAlpha);

    const Bytes oracle = ReadBytes(OraclePath(c));
    ASSERT_EQ(oracle.size(), image->pixels.size() * 4);
    int worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        const std::uint32_t p = image->pixels[i];
        const int ours[] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
        for (int k = 0; k < 4; ++k) {
            const int d = std::abs(ours[k] - oracle[4 * i + k]);
            worst = std::max(worst, d);
            total += d;
        }
    }
    EXPECT_LE(worst, c.tolerance.max);
    EXPECT_LE(total / double(oracle.size()), c.tolerance.mean);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& p) {
                             return std::string(p.param.name);
                         });

// --- Damaged pictures -------------------------------------------------------

// Small sound pictures of each kind, made here so that the damaged cases need
// no encoder; the JPEG one is ImageMagick's.
Bytes SoundTga(bool rle) {
    Bytes t(18);
    t[2] = rle ? 10 : 2;
    PutLe16(t, 12, 5);
    PutLe16(t, 14, 3);
    t[16] = 24;
    for (int row = 0; row < 3; ++row) {
        if (rle)
            Append(t, {0x83, 10, 20, 30, 0x00, 1, 2, 3});
        else
            for (int i = 0; i < 15; ++i) t.push_back(static_cast<std::uint8_t>(row * 15 + i));
    }
    return t;
}

// 8x8 in DXT1 with two levels, or 5x3 in 32-bit pixels.
Bytes SoundDds(bool dxt) {
    Bytes d(128 + (dxt ? 4 * 8 + 8 : 5 * 3 * 4), dxt ? 0x55 : 0x80);
    std::fill_n(d.begin(), 128, 0);
    std::copy_n("DDS ", 4, d.begin());
    PutLe32(d, 4, 124);
    PutLe32(d, 8, 0x1007 | (dxt ? 0x20000 : 0));
    PutLe32(d, 12, dxt ? 8 : 3);
    PutLe32(d, 16, dxt ? 8 : 5);
    PutLe32(d, 28, dxt ? 2 : 1);
    PutLe32(d, 76, 32);
    if (dxt) {
        PutLe32(d, 80, 0x4);
        std::copy_n("DXT1", 4, d.begin() + 84);
    } else {
        PutLe32(d, 80, 0x41);
        PutLe32(d, 88, 32);
        PutLe32(d, 92, 0xFF0000);
        PutLe32(d, 96, 0xFF00);
        PutLe32(d, 100, 0xFF);
        PutLe32(d, 104, 0xFF000000);
    }
    return d;
}

// 8x8 in DXT1 with its chain (8x8, 4x4, 2x2, 1x1), or 5x3 ARGB8 alone.
Bytes SoundIwi(bool dxt) {
    Bytes i = IwiHeader(dxt ? kIwiDxt1 : kIwiArgb8, dxt ? kIwiChain : kIwiNoMipMaps, dxt ? 8 : 5,
                        dxt ? 8 : 3);
    i.resize(28 + (dxt ? 3 * 8 + 4 * 8 : 5 * 3 * 4), 0x33);
    SetIwiFileSizes(i);
    return i;
}

std::optional<Bytes> SoundJpeg() {
    const auto path = CasesDir() / "jpeg_progressive.jpg";
    if (!std::filesystem::exists(path)) return std::nullopt;
    return ReadBytes(path);
}

std::size_t Find(const Bytes& b, std::string_view what) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string_view::npos) << "the sound picture has no such bytes";
    return at;
}

std::size_t FindLast(const Bytes& b, std::string_view what) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    const std::size_t at = text.rfind(what);
    EXPECT_NE(at, std::string_view::npos) << "the sound picture has no such bytes";
    return at;
}

// Where a JPEG's frame header begins (its marker).
std::size_t Frame(const Bytes& b) {
    return Find(b, "\xFF\xC2"sv);
}

using Harm = std::function<void(Bytes&)>;

Harm CutTo(std::size_t size) {
    return [size](Bytes& b) { b.resize(std::min(size, b.size())); };
}
Harm CutBy(std::size_t n) {
    return [n](Bytes& b) { b.resize(b.size() - n); };
}
Harm Le16At(std::size_t at, std::uint32_t v) {
    return [at, v](Bytes& b) { PutLe16(b, at, v); };
}
Harm Le32At(std::size_t at, std::uint32_t v) {
    return [at, v](Bytes& b) { PutLe32(b, at, v); };
}
Harm ByteAt(std::size_t at, std::uint8_t v) {
    return [at, v](Bytes& b) { b[at] = v; };
}

enum class Base { Tga, TgaRle, DdsDxt, DdsRgba, IwiDxt, IwiArgb, Jpeg };

struct DamageCase {
    const char* name;
    Base base;
    Harm harm;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

Format FormatOf(Base base) {
    switch (base) {
        case Base::Tga:
        case Base::TgaRle: return Format::Tga;
        case Base::DdsDxt:
        case Base::DdsRgba: return Format::Dds;
        case Base::IwiDxt:
        case Base::IwiArgb: return Format::Iwi;
        case Base::Jpeg: break;
    }
    return Format::Jpeg;
}

std::optional<Bytes> SoundPicture(Base base) {
    switch (base) {
        case Base::Tga: return SoundTga(false);
        case Base::TgaRle: return SoundTga(true);
        case Base::DdsDxt: return SoundDds(true);
        case Base::DdsRgba: return SoundDds(false);
        case Base::IwiDxt: return SoundIwi(true);
        case Base::IwiArgb: return SoundIwi(false);
        case Base::Jpeg: break;
    }
    return SoundJpeg();
}

const std::vector<DamageCase> kDamageCases = {
    {"TgaEmpty", Base::Tga, CutTo(0)},
    {"TgaCutInHeader", Base::Tga, CutTo(10)},
    {"TgaCutAfterHeader", Base::Tga, CutTo(18)},
    {"TgaCutByOneByte", Base::Tga, CutBy(1)},
    {"TgaIdPastTheFile", Base::Tga, ByteAt(0, 200)},
    {"TgaColourMapPastTheFile", Base::Tga,
     [](Bytes& b) { b[1] = 1, PutLe16(b, 5, 4000), b[7] = 24; }},
    {"TgaWidth0", Base::Tga, Le16At(12, 0)},
    {"TgaHeight0", Base::Tga, Le16At(14, 0)},
    {"TgaWidth65535", Base::Tga, Le16At(12, 65535)},
    {"TgaWiderThanItsData", Base::Tga, Le16At(12, 6)},
    {"TgaColourMapped", Base::Tga, ByteAt(2, 1)},
    {"TgaUnknownType", Base::Tga, ByteAt(2, 7)},
    {"Tga16Bit", Base::Tga, ByteAt(16, 16)},
    {"TgaRleCutInAPacket", Base::TgaRle, CutBy(2)},
    {"TgaRleCutAtAPacket", Base::TgaRle, CutBy(8)},
    {"TgaRleRunPastTheLastPixel", Base::TgaRle, [](Bytes& b) { b[b.size() - 4] = 0x81; }},
    {"TgaRleHeight65535", Base::TgaRle, Le16At(14, 65535)},
    {"DdsEmpty", Base::DdsDxt, CutTo(0)},
    {"DdsCutInHeader", Base::DdsDxt, CutTo(100)},
    {"DdsCutAfterHeader", Base::DdsDxt, CutTo(128)},
    {"DdsCutInTheFirstLevel", Base::DdsDxt, CutTo(140)},
    {"DdsCutInTheLastLevel", Base::DdsDxt, CutBy(1)},
    {"DdsBadMagic", Base::DdsDxt, ByteAt(3, 'X')},
    {"DdsWidth0", Base::DdsDxt, Le32At(16, 0)},
    {"DdsHeight0", Base::DdsDxt, Le32At(12, 0)},
    {"DdsWidth65535", Base::DdsDxt, Le32At(16, 65535)},
    {"DdsHeightPastTheData", Base::DdsDxt, Le32At(12, 4096)},
    {"DdsMoreLevelsThanItHolds", Base::DdsDxt, Le32At(28, 4)},
    {"DdsMoreLevelsThanItsSidesAllow", Base::DdsDxt, Le32At(28, 5)},
    {"DdsUnknownFourCc", Base::DdsDxt, ByteAt(87, '2')},
    {"DdsRgbaCutByOneByte", Base::DdsRgba, CutBy(1)},
    {"DdsRgba16Bit", Base::DdsRgba, Le32At(88, 16)},
    {"DdsRgbaWidthPastTheData", Base::DdsRgba, Le32At(16, 6)},
    {"DdsRgbaMaskOfTwoRuns", Base::DdsRgba, Le32At(92, 0xF00F0000)},
    {"IwiEmpty", Base::IwiDxt, CutTo(0)},
    {"IwiCutInHeader", Base::IwiDxt, CutTo(20)},
    {"IwiCutAfterHeader", Base::IwiDxt, CutTo(28)},
    {"IwiCutInTheSmallestLevel", Base::IwiDxt, CutTo(30)},
    {"IwiCutByOneByte", Base::IwiDxt, CutBy(1)},
    {"IwiBadMagic", Base::IwiDxt, ByteAt(2, 'I')},
    {"IwiUnknownVersion", Base::IwiDxt, ByteAt(3, 4)},
    {"IwiUnknownFormat", Base::IwiDxt, ByteAt(4, 0x07)},
    {"IwiWidth0", Base::IwiDxt, Le16At(6, 0)},
    {"IwiHeight0", Base::IwiDxt, Le16At(8, 0)},
    {"IwiWidth65535", Base::IwiDxt, Le16At(6, 65535)},
    {"IwiFileSizePastTheFile", Base::IwiDxt, Le32At(20, 1000)},
    {"IwiSidesPastTheData", Base::IwiDxt, Le16At(6, 64)},
    {"IwiArgbCutByOneByte", Base::IwiArgb, CutBy(1)},
    // Without the no-mip-maps bit, the file claims a chain it does not hold.
    {"IwiArgbClaimsLevelsItLacks", Base::IwiArgb, ByteAt(5, kIwiChain)},
    {"IwiArgbOnlyUnreducedClaimsLevelsItLacks", Base::IwiArgb, ByteAt(5, kIwiNoReduction)},
    {"JpegEmpty", Base::Jpeg, CutTo(0)},
    {"JpegCutInTheFirstSegment", Base::Jpeg, CutTo(5)},
    {"JpegCutInTheFrameHeader", Base::Jpeg, [](Bytes& b) { b.resize(Frame(b) + 6); }},
    {"JpegBadMagic", Base::Jpeg, ByteAt(1, 0xD9)},
    {"JpegWidth0", Base::Jpeg, [](Bytes& b) { b[Frame(b) + 7] = 0, b[Frame(b) + 8] = 0; }},
    {"JpegHeight65535", Base::Jpeg,
     [](Bytes& b) { b[Frame(b) + 5] = 0xFF, b[Frame(b) + 6] = 0xFF; }},
    {"JpegNoFrameBeforeTheScan", Base::Jpeg, [](Bytes& b) { b[Frame(b) + 1] = 0xE5; }},
    {"JpegSegmentPastTheFile", Base::Jpeg, [](Bytes& b) { b[Frame(b) + 2] = 0x7F; }},
    // Cut short: whatever the decoder would make of the rest, the size alone is
    // not shown for it either.
    {"JpegCutInTheFirstScan", Base::Jpeg, [](Bytes& b) { b.resize(Find(b, "\xFF\xDA"sv) + 20); }},
    {"JpegCutInALaterScan", Base::Jpeg, CutBy(40)},
    {"JpegWithoutItsEnd", Base::Jpeg, CutBy(2)},
    // The end marker's bytes inside a segment between the scans are not the end.
    {"JpegEndOnlyInAComment", Base::Jpeg,
     [](Bytes& b) {
         b.resize(b.size() - 2);
         const Bytes comment = {0xFF, 0xFE, 0x00, 0x04, 0xFF, 0xD9};
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(FindLast(b, "\xFF\xDA"sv)),
                  comment.begin(), comment.end());
     }},
};

class PictureDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(PictureDamaged, IsAbsent) {
    const DamageCase& c = GetParam();
    auto bytes = SoundPicture(c.base);
    if (!bytes)
        ZMI_SKIP_WITHOUT_TOOL() << "the build found no ImageMagick convert to make the JPEG";
    const Format format = FormatOf(c.base);
    ASSERT_TRUE(ReadSize(format, *bytes)) << "the sound picture is not sound";
    ASSERT_TRUE(Decode(format, *bytes)) << "the sound picture is not sound";
    c.harm(*bytes);
    // A copy of exactly the harmed size, so that a read past it is seen.
    const std::vector<std::uint8_t> exact(*bytes);
    EXPECT_FALSE(ReadSize(format, exact));
    EXPECT_FALSE(Decode(format, exact));
    // Nor does a decoder that shrinks as it decodes make anything of it.
    EXPECT_FALSE(DecodeFor(format, exact, {1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureDamaged, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& p) {
                             return std::string(p.param.name);
                         });

// A sound progressive picture, but of more scans than any level shot has: each
// is a pass over the whole picture, and the platforms' decoders cannot all be
// told to stop.
TEST(PictureJpegScans, MoreThanTheLimitAreDamaged) {
    const auto path = CasesDir() / "jpeg_scans_127.jpg";
    if (!std::filesystem::exists(path))
        ZMI_SKIP_WITHOUT_TOOL() << path.string() << " is absent: the build found no jpegtran";
    const Bytes bytes = ReadBytes(path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int scans = 0;
    for (std::size_t at = text.find("\xFF\xDA"sv); at != text.npos;
         at = text.find("\xFF\xDA"sv, at + 2))
        ++scans;
    EXPECT_EQ(scans, 127);
    EXPECT_GT(scans, kMaxScans);
    EXPECT_FALSE(ReadSize(Format::Jpeg, bytes));
    EXPECT_FALSE(Decode(Format::Jpeg, bytes));
}

// --- Decoding for a thumbnail -------------------------------------------------

// The fewest eighths that cover the target on both sides, each side rounded up
// as libjpeg rounds it; a target the picture cannot cover takes it whole.
TEST(PictureJpegEighths, TheFewestThatStillCoverTheTarget) {
    const struct {
        Size size, target;
        int eighths;
        Size scaled;
    } cases[] = {
        {{1024, 768}, {256, 192}, 2, {256, 192}},      {{1024, 768}, {255, 191}, 2, {256, 192}},
        {{1024, 768}, {257, 192}, 3, {384, 288}},      {{800, 600}, {256, 192}, 3, {300, 225}},
        {{640, 480}, {256, 192}, 4, {320, 240}},       {{512, 512}, {256, 192}, 4, {256, 256}},
        {{512, 512}, {64, 48}, 1, {64, 64}},           {{65, 49}, {1, 1}, 1, {9, 7}},
        {{1024, 768}, {100, 700}, 8, {1024, 768}},     {{1024, 768}, {1024, 768}, 8, {1024, 768}},
        {{1024, 768}, {2560, 1920}, 8, {1024, 768}},   {{1000, 10}, {256, 192}, 8, {1000, 10}},
        {{4096, 4096}, {2560, 1920}, 5, {2560, 2560}},
    };
    for (const auto& c : cases) {
        const int eighths = JpegEighths(c.size, c.target);
        EXPECT_EQ(eighths, c.eighths) << c.size.width << "x" << c.size.height << " for "
                                      << c.target.width << "x" << c.target.height;
        EXPECT_EQ(JpegScaled(c.size, eighths), c.scaled) << c.size.width << "x" << c.size.height;
    }
}

int Channel(std::uint32_t p, int k) {
    return int(p >> (8 * k) & 0xFF);
}

// A thumbnail made from a JPEG decoded smaller is the one made from the whole
// picture, but for the decoder's averaging in place of part of the filter's:
// a sharp edge may come out as differently as two decoders' transforms make
// it, the picture as a whole closer than that.
constexpr Tolerance kShrunkJpeg = {kJpeg.max, 2};

// The scaled decoding against the whole, on a level shot's kind of picture and
// on the small drawn ones, whose edges are sharp, at sizes that take every
// path: a shrink of a few eighths, the fewest, none, and beyond the picture.
TEST(PictureDecodeFor, AJpegDecodedSmallerScalesToTheSamePicture) {
    for (const char* file :
         {"jpeg_photo.jpg", "jpeg_baseline.jpg", "jpeg_progressive.jpg", "jpeg_cmyk.jpg"}) {
        const auto path = CasesDir() / file;
        if (!std::filesystem::exists(path))
            ZMI_SKIP_WITHOUT_TOOL()
                << path.string() << " is absent: the build found no ImageMagick convert";
        const Bytes bytes = ReadBytes(path);
        const auto whole = Decode(Format::Jpeg, bytes);
        ASSERT_TRUE(whole) << file;
        const Size size = {whole->width, whole->height};
        for (const Size target : {Size{256, 192}, Size{100, 75}, Size{33, 24}, Size{8, 6},
                                  Size{1, 1}, size, Size{1000, 750}}) {
            const auto image = DecodeFor(Format::Jpeg, bytes, target);
            ASSERT_TRUE(image) << file;
            const Size made = {image->width, image->height};
            const Size least = {std::min(target.width, size.width),
                                std::min(target.height, size.height)};
            EXPECT_TRUE(made.width >= least.width && made.width <= size.width &&
                        made.height >= least.height && made.height <= size.height)
                << file << ": " << made.width << "x" << made.height;
#ifndef _WIN32
            // libjpeg-turbo shrinks by as many eighths as the target allows;
            // Windows' decoders here decode whole.
            EXPECT_EQ(made, JpegScaled(size, JpegEighths(size, target))) << file;
#endif
            EXPECT_FALSE(image->hasAlpha);
            const Image ours = Scale(*image, target.width, target.height);
            const Image reference = Scale(*whole, target.width, target.height);
            int worst = 0;
            double total = 0;
            for (std::size_t i = 0; i < ours.pixels.size(); ++i)
                for (int k = 0; k < 4; ++k) {
                    const int d =
                        std::abs(Channel(ours.pixels[i], k) - Channel(reference.pixels[i], k));
                    worst = std::max(worst, d);
                    total += d;
                }
            EXPECT_LE(worst, kShrunkJpeg.max)
                << file << " at " << target.width << "x" << target.height;
            EXPECT_LE(total / double(4 * ours.pixels.size()), kShrunkJpeg.mean)
                << file << " at " << target.width << "x" << target.height;
        }
    }
}

// A whole factor only where the target is the picture's size divided by it,
// on both sides alike.
TEST(PictureWholeFactor, OnlyWhereTheTargetIsAWholePart) {
    const struct {
        Size size, target;
        int factor;
    } cases[] = {
        {{1024, 768}, {256, 192}, 4},   {{1024, 768}, {512, 384}, 2}, {{30, 18}, {10, 6}, 3},
        {{4096, 4096}, {16, 16}, 256},  {{4096, 4096}, {8, 8}, 1},    {{1024, 768}, {1024, 768}, 1},
        {{800, 600}, {256, 192}, 1},    {{512, 512}, {256, 192}, 1},  {{1024, 768}, {256, 96}, 1},
        {{1024, 768}, {2560, 1920}, 1}, {{1024, 768}, {0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeFactor(c.size, c.target), c.factor)
            << c.size.width << "x" << c.size.height << " for " << c.target.width << "x"
            << c.target.height;
}

// A TGA decoded smaller for a target it is a whole factor of is the
// thumbnail the whole one gives, to the rounding, for every kind of TGA
// (rows bottom-up and top-down, packed, grey, with alpha); for any other
// target it comes whole.
TEST(PictureDecodeFor, ATgaDecodedSmallerScalesToTheSamePicture) {
    for (const char* file : {"tga_raw.tga", "tga_raw_top.tga", "tga_rle.tga", "tga_alpha.tga",
                             "tga_alpha_rle_top.tga", "tga_grey.tga", "tga_grey_rle.tga"}) {
        const auto path = CasesDir() / file;
        if (!std::filesystem::exists(path))
            ZMI_SKIP_WITHOUT_TOOL()
                << path.string() << " is absent: the build found no ImageMagick convert";
        const Bytes bytes = ReadBytes(path);
        const auto whole = Decode(Format::Tga, bytes);
        ASSERT_TRUE(whole) << file;
        const Size size = {whole->width, whole->height};
        for (const Size target :
             {Size{15, 9}, Size{10, 6}, Size{5, 3}, Size{7, 5}, Size{1, 1}, size, Size{60, 36}}) {
            const auto image = DecodeFor(Format::Tga, bytes, target);
            ASSERT_TRUE(image) << file;
            const int factor = WholeFactor(size, target);
            EXPECT_EQ((Size{image->width, image->height}),
                      (Size{size.width / factor, size.height / factor}))
                << file;
            EXPECT_EQ(image->hasAlpha, whole->hasAlpha) << file;
            const Image ours = Scale(*image, target.width, target.height);
            const Image reference = Scale(*whole, target.width, target.height);
            for (std::size_t i = 0; i < ours.pixels.size(); ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_LE(
                        std::abs(Channel(ours.pixels[i], k) - Channel(reference.pixels[i], k)), 1)
                        << file << " at " << target.width << "x" << target.height << ", pixel "
                        << i;
        }
    }
}

// The origin bits put each pixel, and so each block, where it belongs.
TEST(PictureDecodeFor, ATgaDecodedSmallerKeepsItsOrigin) {
    // Four by two: red, green, blue, white over black, grey, yellow, cyan, as
    // shown; stored in the order each origin gives.
    const std::uint32_t shown[2][4] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
                                       {0xFF000000, 0xFF808080, 0xFFFFFF00, 0xFF00FFFF}};
    for (const bool topDown : {false, true})
        for (const bool rightToLeft : {false, true}) {
            Bytes tga(18);
            tga[2] = 2;
            PutLe16(tga, 12, 4);
            PutLe16(tga, 14, 2);
            tga[16] = 24;
            tga[17] = static_cast<std::uint8_t>((topDown ? 0x20 : 0) | (rightToLeft ? 0x10 : 0));
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 4; ++column) {
                    const std::uint32_t p =
                        shown[topDown ? row : 1 - row][rightToLeft ? 3 - column : column];
                    for (const int shift : {0, 8, 16})
                        tga.push_back(static_cast<std::uint8_t>(p >> shift));
                }
            const auto whole = DecodeFor(Format::Tga, tga, {4, 2});
            const auto halved = DecodeFor(Format::Tga, tga, {2, 1});
            ASSERT_TRUE(whole && halved);
            EXPECT_EQ(whole->pixels, (std::vector<std::uint32_t>(&shown[0][0], &shown[0][0] + 8)))
                << topDown << rightToLeft;
            // Each two by two block's mean, halves rounded up.
            EXPECT_EQ(halved->pixels, (std::vector<std::uint32_t>{0xFF606020, 0xFF80BFBF}))
                << topDown << rightToLeft;
        }
}

// What the other formats' decoders cannot shrink comes whole.
TEST(PictureDecodeFor, OtherFormatsComeWhole) {
    for (const Base base : {Base::DdsDxt, Base::IwiArgb}) {
        const auto bytes = SoundPicture(base);
        ASSERT_TRUE(bytes);
        const auto whole = Decode(FormatOf(base), *bytes);
        const auto image = DecodeFor(FormatOf(base), *bytes, {1, 1});
        ASSERT_TRUE(whole && image);
        EXPECT_EQ(image->width, whole->width);
        EXPECT_EQ(image->height, whole->height);
        EXPECT_EQ(image->pixels, whole->pixels);
    }
}

// --- Scaling ------------------------------------------------------------------

Image Filled(int width, int height, const std::function<std::uint32_t(int, int)>& pixel) {
    Image image{width, height};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(pixel(x, y));
    image.hasAlpha =
        std::ranges::any_of(image.pixels, [](std::uint32_t p) { return p >> 24 != 0xFF; });
    return image;
}

struct ScaleCase {
    Size from, to;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height;
}

// The page's cases (a square texture shown at 4:3), an uneven shrink,
// enlarging, one axis each way, the same size, and a single pixel.
const ScaleCase kScaleCases[] = {
    {{1024, 1024}, {160, 120}}, {{256, 256}, {160, 120}}, {{30, 18}, {7, 5}}, {{5, 3}, {160, 120}},
    {{40, 10}, {20, 30}},       {{33, 17}, {33, 17}},     {{1, 1}, {4, 3}},   {{9, 9}, {1, 1}},
};

class PictureScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(PictureScale, GivesTheSizeAskedFor) {
    const ScaleCase& c = GetParam();
    const Image out =
        Scale(Filled(c.from.width, c.from.height,
                     [](int x, int y) { return 0xFF000000u | std::uint32_t(x * 7 + y * 3) % 256; }),
              c.to.width, c.to.height);
    EXPECT_EQ((Size{out.width, out.height}), c.to);
    EXPECT_EQ(out.pixels.size(), std::size_t(c.to.width) * std::size_t(c.to.height));
    EXPECT_FALSE(out.hasAlpha);
}

TEST_P(PictureScale, KeepsASolidColour) {
    const ScaleCase& c = GetParam();
    for (const std::uint32_t colour : {0xFF3C7AE1u, 0x80FF8000u}) {
        const Image out =
            Scale(Filled(c.from.width, c.from.height, [&](int, int) { return colour; }), c.to.width,
                  c.to.height);
        for (const std::uint32_t p : out.pixels) ASSERT_EQ(p, colour) << std::hex << p;
        EXPECT_EQ(out.hasAlpha, colour >> 24 != 0xFF);
    }
}

// Green that is wholly transparent beside opaque red: whatever alpha the
// result has, its colour is red's alone.
TEST_P(PictureScale, TransparentPixelsLendNoColour) {
    const ScaleCase& c = GetParam();
    const Image out =
        Scale(Filled(c.from.width, c.from.height,
                     [](int x, int y) { return (x + y) % 3 ? 0xFFFF0000u : 0x0000FF00u; }),
              c.to.width, c.to.height);
    for (const std::uint32_t p : out.pixels) {
        if (p >> 24) {
            ASSERT_EQ(p & 0xFFFFFF, 0xFF0000u) << std::hex << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureScale, testing::ValuesIn(kScaleCases));

// Every allocation of pixels is sized by it: a side beyond the limit, or a
// product that does not fit, is refused rather than wrapped round.
TEST(PictureArea, IsRefusedBeyondTheLimitOrTheSystem) {
    EXPECT_EQ(CheckedArea(kMaxSide, kMaxSide, 16), std::size_t{16} << 24);
    EXPECT_EQ(CheckedArea(30, 18, 1), 540u);
    for (const Size s :
         {Size{0, 1}, Size{1, 0}, Size{-1, 5}, Size{kMaxSide + 1, 1}, Size{1, kMaxSide + 1}})
        EXPECT_THROW(CheckedArea(s.width, s.height, 4), std::length_error)
            << testing::PrintToString(s);
    const int most = std::numeric_limits<int>::max();
    if constexpr (sizeof(std::size_t) == 4) {
        EXPECT_THROW(CheckedArea(65536, 65536, 1, most), std::length_error);
    }
    EXPECT_THROW(CheckedArea(most, most, std::numeric_limits<std::size_t>::max(), most),
                 std::length_error);
}

// Beyond the decoders' limit a side is refused before anything is allocated:
// on a 32-bit system the product of two such sides wraps round.
TEST(PictureScaleLimit, RefusesASideBeyondTheLimit) {
    const Image source =
        Filled(8, 64, [](int x, int y) { return 0xFF000000u | std::uint32_t(x * 31 + y); });
    for (const Size to : {Size{131072, 98304}, Size{65537, 65537}, Size{kMaxSide + 1, 1},
                          Size{1, kMaxSide + 1}, Size{1 << 30, 1 << 30}}) {
        SCOPED_TRACE(testing::PrintToString(to));
        EXPECT_THROW(Scale(source, to.width, to.height), std::length_error);
    }
    for (const Size to : {Size{kMaxSide, 3}, Size{3, kMaxSide}}) {
        const Image out = Scale(source, to.width, to.height);
        EXPECT_EQ((Size{out.width, out.height}), to);
        EXPECT_EQ(out.pixels.size(), std::size_t(to.width) * std::size_t(to.height));
    }
}

// Each destination row is made of its own source rows, however the scaler
// goes through them: shrinking by a whole factor averages exactly those rows;
// enlarging blends the two nearest.
TEST(PictureScaleRows, EachRowFromItsOwnSourceRows) {
    auto grey = [](std::uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
    auto value = [](int y) { return std::uint32_t(y * 97 % 251); };
    for (const int factor : {1, 2, 3, 5}) {
        const Image out =
            Scale(Filled(4, 12 * factor, [&](int, int y) { return grey(value(y)); }), 2, 12);
        for (int y = 0; y < 12; ++y) {
            double sum = 0;
            for (int k = 0; k < factor; ++k) sum += value(y * factor + k);
            EXPECT_NEAR(double(out.pixels[std::size_t(y) * 2] & 0xFF), sum / factor, 0.5)
                << "row " << y << " of a shrink by " << factor;
        }
    }
    const Image peak =
        Scale(Filled(2, 3, [&](int, int y) { return grey(y == 1 ? 255 : 0); }), 2, 9);
    // Each between the two source rows nearest its centre; the outer two
    // beyond the first and last centres.
    const std::uint32_t rows[] = {0, 0, 85, 170, 255, 170, 85, 0, 0};
    for (int y = 0; y < 9; ++y) EXPECT_EQ(peak.pixels[std::size_t(y) * 2] & 0xFF, rows[y]) << y;
}

// Halving averages each two by two pixels: a checkerboard turns an even grey.
TEST(PictureScaleAverage, HalvingACheckerboardGivesGrey) {
    const Image out = Scale(
        Filled(16, 8, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }), 8, 4);
    for (const std::uint32_t p : out.pixels) {
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(double(p & 0xFF), 127.5, 0.5);
    }
}

}  // namespace
}  // namespace zmi::picture
