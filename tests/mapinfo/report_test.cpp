// What the mapinfo tool prints.
#include "report.h"
#include "mapinfo/strings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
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
    std::ostringstream out;
    WriteJson(out, results);
    EXPECT_EQ(
        out.str(),
        "[{\"path\": \"maps.iwd\", \"isCod2\": true, \"count\": 2, \"maps\": ["
        "{\"longName\": \"Alpha\", \"mapName\": \"mp_a\", \"dm\": true, \"tdm\": false, "
        "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": true, \"re\": true, "
        "\"levelshot\": {\"entry\": \"images/\xC3\xA9.iwi\", \"format\": \"iwi\", \"width\": 1024, "
        "\"height\": 512}}, "
        "{\"longName\": \"B\xC3\xA9ta\", \"mapName\": \"mp_b\", \"dm\": false, \"tdm\": false, "
        "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": false, \"re\": false, "
        "\"levelshot\": null}], \"warnings\": [\"scripts/x.arena: encrypted; not read\"]},\n"
        // An error keeps the members a script takes the maps from.
        " {\"path\": \"gone.pk3\", \"error\": \"No such file\", \"count\": 0, \"maps\": [], "
        "\"warnings\": []}]\n");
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
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\"", "\"\\u0001\\u001f\x7f\""},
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

}  // namespace
}  // namespace zmi::report
