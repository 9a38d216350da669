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
    {.name = "b.arena", .data = "map \"mp_b\"\nlongname \"B\xE9ta\"\n"},
};

TEST(ReportText, ListsKindCountAndMaps) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"maps.pk3",
         "maps.pk3: Call of Duty / United Offensive Archive\nContains 2 maps\n"
         "  Alpha\tmp_a\tDeathmatch, Behind Enemy Lines, Retrieval\n"
         "  B\xE9ta\tmp_b\t\n"},
        // Call of Duty 2 has no Behind Enemy Lines and no Retrieval.
        {"maps.iwd",
         "maps.iwd: Call of Duty 2 Archive\nContains 2 maps\n"
         "  Alpha\tmp_a\tDeathmatch\n"
         "  B\xE9ta\tmp_b\t\n"},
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
         .data = "map \"mp_\x1b[2J\x07\"\nlongname \"Tab\there\x7f \x1f\xE9\"\n"}};
    std::ostringstream out;
    ArchiveResult result = Result("odd\x1b.pk3", entries);
    result.levelShots = {LevelShotInfo{"levelshots/\x1b[2J.tga", picture::Format::Tga, {64, 48}}};
    WriteText(out, result);
    EXPECT_EQ(out.str(),
              "odd\\x1B.pk3: Call of Duty / United Offensive Archive\nContains 1 map\n"
              "  Tab\\x09here\\x7F \\x1F\xE9\tmp_\\x1B[2j\\x07\t\n"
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
        LevelShotInfo{"images/\xe9.iwi", picture::Format::Iwi, {1024, 512}}, std::nullopt};
    results.back().warnings = {"scripts/x.arena: encrypted; not read"};
    results.push_back({"gone.pk3", nullptr, "No such file"});
    std::ostringstream out;
    WriteJson(out, results);
    EXPECT_EQ(
        out.str(),
        "[{\"path\": \"maps.iwd\", \"isCod2\": true, \"count\": 2, \"maps\": ["
        "{\"longName\": \"Alpha\", \"mapName\": \"mp_a\", \"dm\": true, \"tdm\": false, "
        "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": true, \"re\": true, "
        "\"levelshot\": {\"entry\": \"images/\\u00e9.iwi\", \"format\": \"iwi\", \"width\": 1024, "
        "\"height\": 512}}, "
        "{\"longName\": \"B\\u00e9ta\", \"mapName\": \"mp_b\", \"dm\": false, \"tdm\": false, "
        "\"ctf\": false, \"sd\": false, \"hq\": false, \"bel\": false, \"re\": false, "
        "\"levelshot\": null}], \"warnings\": [\"scripts/x.arena: encrypted; not read\"]},\n"
        // An error keeps the members a script takes the maps from.
        " {\"path\": \"gone.pk3\", \"error\": \"No such file\", \"count\": 0, \"maps\": [], "
        "\"warnings\": []}]\n");
}

TEST(ReportJson, StringsKeepEveryByte) {
    const struct {
        std::string bytes, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"\x80\xff", "\"\\u0080\\u00ff\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json);
}

}  // namespace
}  // namespace zmi::report
