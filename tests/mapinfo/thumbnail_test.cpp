// The thumbnail of an archive, as the core makes it for Explorer and the
// tool, and the tool's --thumbnail: its file whole or not at all, in bounded
// memory whatever the archive holds.
#include "mapinfo/thumbnail.h"
#include "png/png.h"
#include "support/allocations.h"
#include "support/test_support.h"
#include "thumbnail.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace zmi {
namespace {

namespace fs = std::filesystem;
using makezip::EntryPlan;
using test::ArchiveOf;
using test::TableOf;
using test::Tga;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The order of the lines in maps is the order in which the tests expect the maps to be tried.
// Where the entry itself stands in the archive does not matter: one test below adds it last.
EntryPlan Arena(const std::string& maps) {
    return {.name = "scripts/maps.arena", .data = maps};
}
std::string MapLine(const std::string& map) {
    return "{ map \"" + map + "\" longname \"" + map + "\" gametype \"dm\" }\n";
}

// Pixels as 0xAARRGGBB, alpha in the top byte and here opaque. A decoded PNG holds bytes in the
// order R, G, B, A instead, so the tool's tests index single bytes.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The expected sizes follow width = min(w, h * 4 / 3) and height = width * 3 / 4, rounded down and
// raised to 1. So a box of 3 x 2 gives min(3, 2) = 2 wide and 6 / 4 = 1 high. INT_MAX is 4n + 3,
// so three quarters of it is 3n + 9 / 4 = 3n + 2: the last row holds only if no product overflows
// an int.
TEST(FitFourByThree, LargestFourByThreeWithinTheBox) {
    const struct {
        picture::Size box, fit;
    } cases[] = {
        {{256, 256}, {256, 192}},
        {{100, 300}, {100, 75}},
        {{400, 150}, {200, 150}},
        {{4, 3}, {4, 3}},
        {{1, 1}, {1, 1}},
        {{0, 0}, {1, 1}},
        {{-5, 100}, {1, 1}},
        {{3, 2}, {2, 1}},
        {{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX / 4 * 3 + 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnail::FitFourByThree(c.box), c.fit) << c.box.width << "x" << c.box.height;
}

TEST(Thumbnail, TheFirstMapWhosePictureDecodes) {
    // The first map has none, the second a picture cut short; the third's is
    // shown, not the fourth's.
    std::string damaged = Tga(64, 64, kGreen, kGreen);
    // The entry keeps the map's name, so the picture is found and has to fail in decoding, a
    // different path from that of mp_none.
    damaged.resize(damaged.size() / 2);
    const auto table = TableOf(ArchiveOf({
        Arena(MapLine("mp_none") + MapLine("mp_cut") + MapLine("mp_shown") + MapLine("mp_later")),
        {.name = "levelshots/mp_cut.tga", .data = damaged},
        {.name = "levelshots/mp_shown.tga", .data = Tga(80, 60, kRed, kBlue)},
        {.name = "levelshots/mp_later.tga", .data = Tga(80, 60, kGreen, kGreen)},
    }));
    // 4:3 within 40 x 40 is 40 x 30, exactly half of 80 x 60, so no mixed pixel reaches the
    // corners compared below.
    const auto image = thumbnail::Make(*table, {40, 40});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_FALSE(image->hasAlpha);
    // The colours tell which map was chosen: only mp_shown has red and blue, the other pictures
    // are green. The front pixel is the left end of the first row, the back one the right end of
    // the last.
    EXPECT_EQ(image->pixels.front(), kRed);
    EXPECT_EQ(image->pixels.back(), kBlue);
}

TEST(Thumbnail, NothingWithoutAPictureThatDecodes) {
    std::string damaged = Tga(64, 64, kGreen, kGreen);
    damaged.resize(100);
    // The first case has a sound picture but no arena entry: a level shot is reached only through
    // a map that names it.
    const struct {
        const char* what;
        std::vector<EntryPlan> entries;
    } cases[] = {
        {"no map", {{.name = "levelshots/mp_a.tga", .data = Tga(8, 8, kRed, kRed)}}},
        {"no picture", {Arena(MapLine("mp_a"))}},
        {"a damaged one",
         {Arena(MapLine("mp_a")), {.name = "levelshots/mp_a.tga", .data = damaged}}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(thumbnail::Make(*TableOf(ArchiveOf(c.entries)), {256, 256})) << c.what;
}

TEST(Thumbnail, TheMapsPicturesShareOneBudget) {
    // Six pictures of 12 MiB that fail their CRC-32 spend it: the seventh map's
    // sound one is not reached. Within it, the same sound one is.
    const std::string large(12 * kMiB, '\x40');
    // 6 * 12 = 72 MiB must exhaust the budget and 4 * 12 = 48 MiB must not, so a change of the
    // budget beyond that range fails here.
    for (const int damaged : {6, 4}) {
        std::string maps;
        std::vector<EntryPlan> entries;
        for (int k = 0; k < damaged; ++k) {
            const std::string map = "mp_" + std::to_string(k);
            maps += MapLine(map);
            // A wrong CRC-32 shows only once all the bytes are read, so each failure costs its
            // full 12 MiB.
            entries.push_back({.name = "levelshots/" + map + ".tga", .data = large, .crc = 1});
        }
        // Added after the damaged maps, the sound one has the index damaged, which ReadLevelShot
        // is given below.
        maps += MapLine("mp_sound");
        entries.push_back({.name = "levelshots/mp_sound.tga", .data = Tga(8, 6, kRed, kRed)});
        entries.push_back(Arena(maps));
        const auto table = TableOf(ArchiveOf(entries));
        EXPECT_EQ(thumbnail::Make(*table, {8, 8}).has_value(), damaged < 6) << damaged;
        // The page, reading the one map it shows, is not held to it.
        EXPECT_TRUE(table->ReadLevelShot(damaged)) << damaged;
    }
}

TEST(Thumbnail, AtMostTheLargestAndKeepsAlpha) {
    const auto table = TableOf(ArchiveOf({
        Arena(MapLine("mp_a")),
        {.name = "levelshots/mp_a.tga", .data = Tga(16, 12, 0x00000000, kRed, true)},
    }));
    // Both sides of this box go past the limit, as 100000 high would allow 133333 wide. The
    // picture is only 16 x 12, so it is also enlarged: the box sets the size, not the source.
    const auto image = thumbnail::Make(*table, {INT_MAX, 100000});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, thumbnail::kLargest);
    EXPECT_EQ(image->height, thumbnail::kLargest * 3 / 4);
    EXPECT_TRUE(image->hasAlpha);
    // Only the alpha is compared, as the colour of a fully transparent pixel is not seen.
    EXPECT_EQ(image->pixels.front() >> 24, 0u);
    EXPECT_EQ(image->pixels.back(), kRed);
}

// The tool's mode, in a folder of its own, which must hold nothing but OUT
// afterwards: no temporary file is left behind.
class ThumbnailTool : public ::testing::Test {
protected:
    int Run(std::vector<std::string> args) {
        // Tests call Run repeatedly on one fixture; a message left from an earlier call would
        // satisfy the check that a failure explains itself.
        problem_.clear();
        return report::WriteThumbnail(args, problem_);
    }
    // Folders are listed too, and the order is whatever the system gives, so compare it only with
    // lists of at most one name.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string Out(const std::string& name = "out.png") const {
        return (out_.path() / name).string();
    }

    // in_ must stay declared before sample_, whose initializer writes into it. The archives have a
    // folder apart from out_, so that Files() sees only what the tool left.
    test::TempDir in_, out_;
    std::string problem_;
    const std::string sample_ = in_.Write(
        "a.pk3", ArchiveOf({Arena(MapLine("mp_a")),
                            {.name = "levelshots/mp_a.tga", .data = Tga(64, 64, kRed, kBlue)}}));
};

png::Image DecodePng(const std::string& path) {
    // Decode is given a view into this string, which has to live until the call returns.
    const std::string bytes = test::ReadFileBytes(path);
    return png::Decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST_F(ThumbnailTool, WritesThePngWhole) {
    // Sizes are decimal, so "0100" is 100 and not octal 64. A number above the largest size, even
    // one too long for any integer type, is lowered to 2560 rather than refused.
    const struct {
        const char* size;
        std::uint32_t width, height;
    } cases[] = {{"256", 256, 192},
                 {"1", 1, 1},
                 {"0100", 100, 75},
                 {"2561", 2560, 1920},
                 {"99999999999999999999999", 2560, 1920}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({c.size, sample_, Out()}), 0) << c.size << ": " << problem_;
        EXPECT_EQ(Files(), std::vector<std::string>{"out.png"}) << c.size;
        const png::Image image = DecodePng(Out());
        EXPECT_EQ(image.width, c.width) << c.size;
        EXPECT_EQ(image.height, c.height) << c.size;
        EXPECT_FALSE(image.hasAlpha);
        if (c.width == 1) continue;  // red and blue at once
        // Red on the left, blue on the right, as the level shot.
        EXPECT_EQ(image.rgba[0], 255);
        EXPECT_EQ(image.rgba[2], 0);
        // The last pixel starts four bytes from the end: at 256 x 192 the array has 196608 bytes,
        // with its red at 196604 and its blue at 196606.
        EXPECT_EQ(image.rgba[image.rgba.size() - 4], 0);
        EXPECT_EQ(image.rgba[image.rgba.size() - 2], 255);
    }
}

TEST_F(ThumbnailTool, UsageErrorsWriteNothing) {
    // First wrong counts of arguments, then sizes that are not plain digits above zero. Archive
    // and OUT are good in the latter, so the size alone causes the refusal; "256px" would pass a
    // parser that stops at the first non-digit.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"256"},
        {"256", sample_},
        {"256", sample_, Out(), "extra"},
        {"0", sample_, Out()},
        {"000", sample_, Out()},
        {"", sample_, Out()},
        {"-1", sample_, Out()},
        {"+256", sample_, Out()},
        {"256px", sample_, Out()},
        {" 256", sample_, Out()},
        {"0x100", sample_, Out()},
        {"2.5", sample_, Out()},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 2) << ::testing::PrintToString(args);
        EXPECT_FALSE(problem_.empty());
        EXPECT_TRUE(Files().empty()) << ::testing::PrintToString(args);
    }
}

TEST_F(ThumbnailTool, FailuresLeaveNoFile) {
    std::string cut = Tga(64, 64, kGreen, kGreen);
    // One missing byte is enough: a picture that is nearly whole must not give a partly filled
    // thumbnail.
    cut.resize(cut.size() - 1);
    const std::string noPicture = in_.Write("none.pk3", ArchiveOf({Arena(MapLine("mp_a"))}));
    const std::string damaged = in_.Write(
        "damaged.iwd",
        ArchiveOf({Arena(MapLine("mp_a")), {.name = "levelshots/mp_a.tga", .data = cut}}));
    const std::string notZip = in_.Write("text.pk3", "not an archive at all");
    // Made before the cases run, as the last one names it as OUT; that is why each case expects
    // exactly this one entry, still empty.
    fs::create_directory(out_.path() / "folder");
    const struct {
        const char* what;
        std::string archive, out;
    } cases[] = {
        {"no archive", (in_.path() / "missing.pk3").string(), Out()},
        {"a folder as the archive", in_.path().string(), Out()},
        {"no picture", noPicture, Out()},
        {"a damaged picture", damaged, Out()},
        {"not a ZIP archive", notZip, Out()},
        {"OUT in a missing folder", sample_, Out("missing/out.png")},
        {"OUT a folder", sample_, Out("folder")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"256", c.archive, c.out}), 1) << c.what;
        EXPECT_EQ(Files(), std::vector<std::string>{"folder"}) << c.what;
        EXPECT_TRUE(fs::is_empty(out_.path() / "folder")) << c.what;
    }
}

TEST_F(ThumbnailTool, ReplacesAnOlderThumbnail) {
    test::TempDir keep;
    // The old content is no PNG, so decoding the file after the run proves that it was replaced.
    const std::string out = keep.Write("out.png", "an older thumbnail");
    ASSERT_EQ(Run({"64", sample_, out}), 0);
    EXPECT_EQ(DecodePng(out).width, 64u);
    // And a failure leaves what a file manager had, rather than half of something.
    EXPECT_EQ(Run({"64", (in_.path() / "missing.pk3").string(), out}), 1);
    EXPECT_EQ(DecodePng(out).width, 64u);
}

// What a file manager's thumbnailer meets in a downloads folder: each ends
// with a thumbnail or none, within memory a level shot of the games' sizes
// needs, whatever its headers claim.
TEST_F(ThumbnailTool, HostileArchivesInBoundedMemory) {
    constexpr int kSide = picture::kMaxSide;
    std::string claims(18, '\0');  // a TGA header of the largest size and nothing after
    claims[2] = 2;
    // Width is at bytes 12 and 13, height at 14 and 15, low byte first.
    claims[12] = claims[14] = static_cast<char>(kSide & 0xFF);
    claims[13] = claims[15] = static_cast<char>(kSide >> 8);
    claims[16] = 32;
    std::string jpeg = "\xFF\xD8\xFF\xC0\x00\x11\x08\x10\x00\x10\x00\x03";  // SOF0 of 4096x4096
    jpeg += std::string(4096, '\xFF');
    std::string manyMaps, manyPictures;
    std::vector<EntryPlan> many;
    // Each entry is only 18 bytes, 36000 for all the pictures, yet each claims the largest size:
    // neither one claim nor their sum may be allocated.
    for (int i = 0; i < 2000; ++i) {
        manyMaps += MapLine("mp_" + std::to_string(i));
        many.push_back({.name = "levelshots/mp_" + std::to_string(i) + ".tga", .data = claims});
    }
    many.push_back(Arena(manyMaps));
    // Deflated once, before any measuring. Passed as .raw with a size stated by hand, the stream
    // and its header can disagree, as in the case that claims 18 bytes.
    const std::string bomb = makezip::Deflate(std::string(64 * kMiB, '\0'));
    struct Case {
        std::string what, archive;
    };
    std::vector<Case> cases = {
        {"a TGA header claiming the largest size",
         ArchiveOf({Arena(MapLine("mp_a")), {.name = "levelshots/mp_a.tga", .data = claims}})},
        {"a JPEG header claiming 4096 x 4096",
         ArchiveOf({Arena(MapLine("mp_a")), {.name = "levelshots/mp_a.jpg", .data = jpeg}})},
        {"2000 maps with damaged pictures", ArchiveOf(many)},
        {"a level shot that inflates to 64 MiB", ArchiveOf({Arena(MapLine("mp_a")),
                                                            {.name = "levelshots/mp_a.tga",
                                                             .raw = bomb,
                                                             .crc = 0,
                                                             .uncompressedSize = 64 * kMiB}})},
        {"a level shot that claims less than it inflates to",
         ArchiveOf(
             {Arena(MapLine("mp_a")),
              {.name = "levelshots/mp_a.tga", .raw = bomb, .crc = 0, .uncompressedSize = 18}})},
        {"the games' largest level shot",
         ArchiveOf({Arena(MapLine("mp_a")),
                    {.name = "levelshots/mp_a.tga", .data = Tga(1024, 768, kRed, kBlue)}})},
    };
    // These fixtures are optional: without them the test still runs on the archives made above.
    if (const auto legacy = test::FixtureDir("legacy")) {
        for (const auto& e : fs::directory_iterator(*legacy))
            if (e.is_regular_file())
                cases.push_back({e.path().filename().string(), test::ReadFileBytes(e.path())});
    } else {
        std::cout << "the legacy fixtures are absent: only the made archives are tried\n";
    }
    for (const Case& c : cases) {
        // Each case overwrites the same file, and a fixture is read as a .pk3 whatever its own
        // extension.
        const std::string archive = in_.Write("hostile.pk3", c.archive);
        std::size_t peak = 0;
        {
            const test::HeapPeak heap;
            const int status = Run({"256", archive, Out()});
            // Read before the first check, so that nothing a failure message allocates is counted.
            peak = heap.Bytes();
            EXPECT_TRUE(status == 0 || status == 1) << c.what;
        }
        // A 1024 x 768 picture at four bytes a pixel takes 3 MiB and fits with room for working
        // copies; holding the 64 MiB stream whole would not.
        EXPECT_LE(peak, 16 * kMiB) << c.what;
        // Removing a file that is not there is no error, so this serves both outcomes; whatever is
        // still listed afterwards is a leftover of the tool's own.
        fs::remove(Out());
        EXPECT_TRUE(Files().empty()) << c.what;
    }
}

}  // namespace
}  // namespace zmi
