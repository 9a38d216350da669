// What the mapinfo tool prints.
#include "report.h"
#include "export.h"
#include "job.h"
#include "mapinfo/strings.h"
#include "scan.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sstream>

namespace zmi::report {
namespace {

using test::ArchiveOf;
using test::TableOf;

ArchiveResult Result(const std::string& path, const std::vector<makezip::EntryPlan>& entries) {
    return {path, TableOf(ArchiveOf(entries), path), {}};
}

const std::vector<makezip::EntryPlan> kTwoMaps = {
    {.name = "a.arena", .data = "map \"mp_a\"\nlongname \"^1Alpha\"\ngametype \"dm bel re\""},
    // The texts as the tool has them once converted from their code page: UTF-8.
    {.name = "b.arena", .data = "map \"mp_b\"\nlongname \"B\xC3\xA9ta\"\n"},
};

TEST(ReportText, ListsKindCountAndMaps) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"maps.pk3",
         "maps.pk3: Call of Duty / United Offensive Archive\nContains 2 maps\n"
         "  Alpha\tmp_a\tDeathmatch, Behind Enemy Lines, Retrieval\n"
         "  B\xC3\xA9ta\tmp_b\t\n"},
        // Call of Duty 2 has no Behind Enemy Lines and no Retrieval.
        {"maps.iwd",
         "maps.iwd: Call of Duty 2 Archive\nContains 2 maps\n"
         "  Alpha\tmp_a\tDeathmatch\n"
         "  B\xC3\xA9ta\tmp_b\t\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        WriteText(out, Result(c.path, kTwoMaps));
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(ReportText, ControlBytesReachNoTerminal) {
    const std::vector<makezip::EntryPlan> entries = {
        {.name = "a.arena",
         .data = "map \"mp_\x1b[2J\x07\"\nlongname \"Tab\there\x7f \x1f\xE9 \xC2\x9B"
                 "1m \xC2\xA0\"\n"}};
    std::ostringstream out;
    ArchiveResult result = Result("odd\x1b.pk3", entries);
    result.levelShots = {LevelShotInfo{"levelshots/\x1b[2J.tga", picture::Format::Tga, {64, 48}}};
    WriteText(out, result);
    EXPECT_EQ(out.str(),
              "odd\\x1B.pk3: Call of Duty / United Offensive Archive\nContains 1 map\n"
              // A byte that is no UTF-8 and a C1 control alike as \xNN; other characters pass.
              "  Tab\\x09here\\x7F \\x1F\\xE9 \\xC2\\x9B1m \xC2\xA0\tmp_\\x1B[2j\\x07\t\n"
              "    level shot: levelshots/\\x1B[2J.tga (64x48)\n");
}

TEST(ReportText, CountTextIsSingularForOne) {
    EXPECT_EQ(CountText(strings::SContainsMaps, 0), "Contains 0 maps");
    EXPECT_EQ(CountText(strings::SContainsMaps, 1), "Contains 1 map");
    EXPECT_EQ(CountText(strings::SContainsMaps, 65), "Contains 65 maps");
    EXPECT_EQ(CountText("%d%% of %s", 2), "2% of s");
}

TEST(ReportJson, ArchivesInOrderWithAllFlagsAndWarningsOrTheirError) {
    std::vector<ArchiveResult> results;
    results.push_back(Result("maps.iwd", kTwoMaps));
    results.back().levelShots = {
        LevelShotInfo{"images/\xC3\xA9.iwi", picture::Format::Iwi, {1024, 512}}, std::nullopt};
    results.back().warnings = {"scripts/x.arena: encrypted; not read"};
    results.push_back({"gone.pk3", nullptr, "No such file"});
    // The engine's checksum of the archive, as the table has it from its directory.
    ASSERT_TRUE(results[0].table->Checksum());
    const std::string checksum = std::to_string(*results[0].table->Checksum());
    std::ostringstream out;
    WriteJson(out, results);
    EXPECT_EQ(
        out.str(),
        "[{\"path\": \"maps.iwd\", \"isCod2\": true, \"kind\": \"cod2\", \"checksum\": " +
            checksum +
            ", \"count\": 2, \"maps\": ["
            "{\"longName\": \"Alpha\", \"mapName\": \"mp_a\", \"dm\": true, \"tdm\": false, "
            "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": true, \"re\": true, "
            // The words as written, those of a game the archive's lacks too.
            "\"types\": [\"dm\", \"bel\", \"re\"], "
            "\"levelshot\": {\"entry\": \"images/\xC3\xA9.iwi\", \"format\": \"iwi\", \"width\": "
            "1024, \"height\": 512}}, "
            "{\"longName\": \"B\xC3\xA9ta\", \"mapName\": \"mp_b\", \"dm\": false, \"tdm\": false, "
            "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": false, \"re\": false, "
            "\"types\": [], \"levelshot\": null}], "
            "\"warnings\": [\"scripts/x.arena: encrypted; not read\"]},\n"
            // An error keeps the members a script takes the maps from.
            " {\"path\": \"gone.pk3\", \"error\": \"No such file\", \"isCod2\": false, \"kind\": "
            "\"cod1\", \"checksum\": "
            "null, "
            "\"count\": 0, \"maps\": [], \"warnings\": []}]\n");
}

// The tool's own: UTF-8 as it is, a byte that is no part of it as the text \xNN; the
// page's and the shell's drivers' 8-bit texts: each byte from 0x80 as \u00XX.
TEST(ReportJson, StringsKeepEveryCharacterOrByte) {
    const struct {
        std::string bytes, text, eightBit;
    } cases[] = {
        {"plain", "\"plain\"", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\"", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\"", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\"", "\"\\u0001\\u001f\x7f\""},
        {"\x80\xff", "\"\\\\x80\\\\xFF\"", "\"\\u0080\\u00ff\""},
        {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\"",
         "\"\\u00c3\\u00a9\\u00e2\\u0082\\u00ac\""},
        {"\xF0\x9F\x97\xBA", "\"\xF0\x9F\x97\xBA\"", "\"\\u00f0\\u009f\\u0097\\u00ba\""},
        {"\xC3", "\"\\\\xC3\"", "\"\\u00c3\""},
        {std::string("a\0b", 3), "\"a\\u0000b\"", "\"a\\u0000b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonText(c.bytes), c.text);
        EXPECT_EQ(JsonString(c.bytes), c.eightBit);
    }
}

// Names as archives and their paths may bring them, and what each form prints
// of them: one rule of which characters are escaped (C0 controls, DEL, C1
// controls), spelt \xNN of each byte in text and as JSON's own escape in JSON;
// CSV's cell the text's, with a leading ' where the name begins as a formula.
struct EscapeCase {
    std::string name, text, json, csv;
};
const EscapeCase kEscapeCases[] = {
    {"mp_\x1b[31m", "mp_\\x1B[31m", "mp_\\u001b[31m", "mp_\\x1B[31m"},
    {"bell\x07", "bell\\x07", "bell\\u0007", "bell\\x07"},
    {"del\x7f", "del\\x7F", "del\\u007f", "del\\x7F"},
    {"nel\xC2\x85", "nel\\xC2\\x85", "nel\\u0085", "nel\\xC2\\x85"},
    {"csi\xC2\x9B"
     "31m",
     "csi\\xC2\\x9B31m", "csi\\u009b31m", "csi\\xC2\\x9B31m"},
    {"tab\there", "tab\\x09here", "tab\\there", "tab\\x09here"},
    {"cr\rhere", "cr\\x0Dhere", "cr\\rhere", "cr\\x0Dhere"},
    {"lf\nhere", "lf\\x0Ahere", "lf\\nhere", "lf\\x0Ahere"},
    {"=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
    {"+1", "+1", "+1", "'+1"},
    {"-1", "-1", "-1", "'-1"},
    {"@sum", "@sum", "@sum", "'@sum"},
    {"\tlead", "\\x09lead", "\\tlead", "'\\x09lead"},
    {"\rlead", "\\x0Dlead", "\\rlead", "'\\x0Dlead"},
    // Quoted as RFC 4180 has it, the mark inside the quotes.
    {"=a,b", "=a,b", "=a,b", "\"'=a,b\""},
    // A character that only looks like one stays what it is.
    {"\xC2\xA0nbsp", "\xC2\xA0nbsp", "\xC2\xA0nbsp", "\xC2\xA0nbsp"},
};

// No control of the name is left in what is printed but the lines' own ends
// and the listing's own tabs.
bool HoldsNoControl(std::string_view printed, std::string_view allowed) {
    for (std::size_t at = 0; at < printed.size(); ++at) {
        const auto c = static_cast<unsigned char>(printed[at]);
        const bool c1 = c == 0xC2 && at + 1 < printed.size() &&
                        static_cast<unsigned char>(printed[at + 1]) < 0xA0;
        if (((c < 0x20 || c == 0x7F) && allowed.find(printed[at]) == std::string_view::npos) || c1)
            return false;
    }
    return true;
}

TEST(Escaping, OneRuleForEveryForm) {
    const std::string tga =
        std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18) + std::string(12, '\x40');
    const std::string archive =
        test::ArchiveOf({{.name = "scripts/mp_x.arena", .data = "map \"mp_x\"\n"},
                         {.name = "levelshots/mp_x.tga", .data = tga}});
    test::TempDir dir;
    const std::string saved = dir.Write("x.pk3", archive);
    int k = 0;
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.text);
        const std::string& e = c.text;
        const std::string& j = c.json;
        ArchiveResult result{c.name, nullptr, {}};
        auto table = TableOf(archive, "x.pk3");
        table->Maps[0].LongName = c.name;
        table->Maps[0].MapName = c.name;
        // A game-type word of none of the seven codes: the listing shows it.
        table->Types[0] = {c.name};
        result.table = std::move(table);
        result.levelShots = {LevelShotInfo{c.name, picture::Format::Tga, {2, 2}}};
        result.warnings = {c.name + ": encrypted; not read"};

        std::ostringstream text;
        WriteText(text, result);
        EXPECT_EQ(text.str(), e + ": Call of Duty / United Offensive Archive\nContains 1 map\n  " +
                                  e + "\t" + e + "\t" + e + "\n    level shot: " + e + " (2x2)\n");
        EXPECT_TRUE(HoldsNoControl(text.str(), "\t\n"));

        const std::string checksum = std::to_string(result.table->Checksum().value_or(0));
        std::ostringstream json;
        WriteJsonArchive(json, result);
        EXPECT_EQ(json.str(),
                  "{\"path\": \"" + j +
                      "\", \"isCod2\": false, \"kind\": \"cod1\", \"checksum\": " + checksum +
                      ", \"count\": 1, \"maps\": [{\"longName\": \"" + j + "\", \"mapName\": \"" +
                      j +
                      "\", \"dm\": false, \"tdm\": false, \"ctf\": false, \"sd\": "
                      "false, \"hq\": false, \"bel\": false, \"re\": false, \"types\": [\"" +
                      j + "\"], \"levelshot\": {\"entry\": \"" + j +
                      "\", \"format\": \"tga\", \"width\": 2, \"height\": 2}}], "
                      "\"warnings\": [\"" +
                      j + ": encrypted; not read\"]}");
        EXPECT_TRUE(HoldsNoControl(json.str(), ""));
        std::ostringstream failed;
        WriteJsonArchive(failed, {c.name, nullptr, c.name});
        EXPECT_EQ(
            failed.str(),
            "{\"path\": \"" + j + "\", \"error\": \"" + j +
                "\", \"isCod2\": false, \"kind\": \"cod1\", \"checksum\": null, \"count\": 0, "
                "\"maps\": [], \"warnings\": []}");

        std::ostringstream csv;
        WriteCsv(csv, c.name, *result.table);
        EXPECT_EQ(csv.str(),
                  c.csv + ",cod1," + c.csv + "," + c.csv + ",0,0,0,0,0,0,0," + checksum + "\n");
        EXPECT_TRUE(HoldsNoControl(csv.str(), "\n"));

        ConflictScan scan;
        // Two archives of one folder, of names the engine holds alike: the later wins.
        scan.Add({c.name, {c.name}, {c.name}, {}}, ".", "x.pk3");
        scan.Add({"b/" + c.name, {c.name}, {c.name}, {}}, ".", "X.pk3");
        std::ostringstream conflicts;
        scan.Write(conflicts, scan.Find());
        EXPECT_EQ(conflicts.str(), "map " + e + ": " + e + ", b/" + e + " (the game uses b/" + e +
                                       ")\nentry " + e + ": " + e + ", b/" + e +
                                       " (the game uses b/" + e + ")\n");

        // The export's list, the archive as it was named.
        const TMapInfo shots(saved);
        const ExportOptions options{(dir.path() / ("shots" + std::to_string(k++))).string()};
        std::filesystem::create_directories(options.folder);
        std::ostringstream written;
        std::ostringstream refused;
        EXPECT_TRUE(ExportLevelShots(shots, c.name, options, written, refused)) << refused.str();
#ifdef _WIN32
        // Backslashes throughout, as Windows writes its paths.
        const std::string file = options.folder + "\\mp_x.png";
#else
        const std::string file = options.folder + "/mp_x.png";
#endif
        EXPECT_EQ(written.str(), e + ": levelshots/mp_x.tga -> " + Printable(file) + "\n");

        // A message of the archive that could not be read.
        Outcome o;
        ReadArchive(Job{}, c.name + ".pk3", o);
        EXPECT_TRUE(o.err.starts_with("mapinfo: " + e + ".pk3: ")) << o.err;
        EXPECT_TRUE(HoldsNoControl(o.err, "\n")) << o.err;
    }
}

// A decoded picture's pixels, 0xAARRGGBB, become the image's bytes R, G, B and
// A, in the picture's order and with its size and alpha.
TEST(PngImageOf, KeepsEachChannelInItsPlace) {
    for (const bool alpha : {false, true}) {
        const picture::Image picture{
            .width = 3,
            .height = 2,
            .hasAlpha = alpha,
            .pixels = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x01D0E0F0, 0xFE010203}};
        const png::Image image = PngImageOf(picture);
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.hasAlpha, alpha);
        EXPECT_EQ(image.rgba,
                  (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80,
                                             0x70, 0x80, 0x90, 0x00, 0xA0, 0xB0, 0xC0, 0xFF,
                                             0xD0, 0xE0, 0xF0, 0x01, 0x01, 0x02, 0x03, 0xFE}));
    }
}

}  // namespace
}  // namespace zmi::report
