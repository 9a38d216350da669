// The tool's work on one archive where memory counts: a picture handed on to
// its file without a copy, and an allocation refused anywhere in a worker's
// reading ending as that archive's failure, never the tool's.
#include "job.h"
#include "export.h"
#include "scan.h"
#include "support/allocations.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace zmi::report {
namespace {

TEST(Export, HandsAJpegOnToItsFileWithoutACopy) {
    // Written as the archive holds it, never decoded: a frame, one scan of
    // any bytes and the end are all the export's check of a JPEG looks at.
    const std::string head(
        "\xFF\xD8"                                              // start
        "\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00"  // 16 x 16
        "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00",             // a scan
        25);
    std::string jpeg = head;
    jpeg.resize((std::size_t{12} << 20) - 2, 'x');
    jpeg += "\xFF\xD9";
    test::TempDir dir;
    const std::string path = dir.Write(
        "big.pk3",
        test::ArchiveOf(
            {{.name = "scripts/mp_big.arena", .data = "map \"mp_big\"\n"},
             {.name = "levelshots/mp_big.jpg", .data = jpeg, .method = makezip::kStored}}));
    const TMapInfo table(path);
    ASSERT_EQ(table.Count, 1);
    const ExportOptions options{(dir.path() / "shots").string()};
    std::filesystem::create_directory(options.folder);

    std::ostringstream out;
    std::ostringstream err;
    const test::HeapPeak peak;
    ASSERT_TRUE(ExportLevelShots(table, path, options, out, err)) << err.str();
    const std::size_t most = peak.Bytes();
    // The picture once, and buffers of the archive's reading; a copy would be twice.
    EXPECT_GE(most, jpeg.size());
    EXPECT_LT(most, jpeg.size() + jpeg.size() / 4) << most << " bytes held at most";
    EXPECT_TRUE(test::ReadFileBytes(dir.path() / "shots" / "mp_big.jpg") == jpeg);
}

TEST(ReadArchive, AnAllocationRefusedAnywhereIsTheArchivesFailure) {
    test::TempDir dir;
    const std::string path = dir.Write(
        "maps.pk3",
        test::ArchiveOf({{.name = "scripts/maps.arena",
                          .data = "{\nmap \"mp_one\"\nlongname \"One\"\ngametype \"dm sd\"\n}\n"
                                  "{\nmap \"mp_two\"\ngametype \"tdm\"\n}\n"},
                         {.name = "levelshots/mp_one.tga",
                          .data = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18) +
                                  std::string(12, '\x7F')}}));
    ExportOptions options{(dir.path() / "shots").string(), true};
    std::filesystem::create_directory(options.folder);
    const struct {
        const char* name;
        Job job;
    } kForms[] = {
        {"text", {.form = Form::Text}},
        {"json", {.form = Form::Json}},
        {"csv", {.form = Form::Csv}},
        {"names", {.form = Form::Names, .conflicts = true, .rotation = GameTypeFlag("dm")}},
        {"export", {.form = Form::Export, .exporting = &options}},
    };
    for (const auto& [name, job] : kForms) {
        SCOPED_TRACE(name);
        Outcome whole;
        ReadArchive(job, path, whole);
        ASSERT_FALSE(whole.failed) << whole.err;
        long refused = 0;
        // The first allocation refused, then the second, and so on, until a
        // reading needs fewer than the one refused and runs through.
        for (;; ++refused) {
            Outcome o;
            test::RefuseAllocation(refused);
            ReadArchive(job, path, o);
            const bool cut = !test::RefusalPending();
            test::RefuseAllocation(-1);
            if (!cut) {
                EXPECT_EQ(o.out, whole.out);
                EXPECT_FALSE(o.failed) << o.err;
                break;
            }
            if (refused == 0) {
                // Nothing was made yet: the failure is told as such.
                EXPECT_TRUE(o.failed);
                EXPECT_STREQ(o.fault, "out of memory");
            }
            if (o.fault) {
                EXPECT_TRUE(o.failed);
                EXPECT_EQ(o.out, "") << refused;
                EXPECT_TRUE(o.names.maps.empty() && o.rotation.empty()) << refused;
            }
        }
        // Enough places to mean something: opening, parsing, writing.
        EXPECT_GT(refused, 20);
    }
}

}  // namespace
}  // namespace zmi::report
