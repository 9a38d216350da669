// The description parser fed as a decoder feeds it: in pieces split anywhere.
#include "mapinfo/arena_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zmi {
namespace {

std::vector<TMapInfoRecord> Parse(const std::vector<std::string_view>& pieces,
                                  std::size_t room = TMapInfo::kSlots) {
    ArenaParser parser(room);
    for (const std::string_view piece : pieces)
        parser.Consume({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    return parser.Finish();
}

TMapInfoRecord Map(std::string mapName, std::string longName = "", bool dm = false,
                   bool ctf = false) {
    return {.LongName = std::move(longName), .MapName = std::move(mapName), .DM = dm, .CTF = ctf};
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<TMapInfoRecord> expected;
};

TEST(ArenaParserPieces, SplitAnywhereReadsAsWhole) {
    const SplitCase cases[] = {
        {"CR LF across pieces",
         "map \"a\"\r\nlongname \"B\"\r\ngametype \"dm\"\r\n",
         {Map("a", "B", true)}},
        {"LF CR LF: an empty line between", "map \"a\"\n\r\nlongname \"B\"", {Map("a", "B")}},
        {"a NUL ends the text",
         std::string("{ map \"a\" }\n{ map \"b\" }\0{ map \"c\" }\n", 36),
         {Map("a"), Map("b")}},
        {"a quote pair, a brace inside it",
         "{\nlongname \"Split } pair\"\nmap \"mp_s\"\n}\n{ map \"t\" }",
         {Map("mp_s", "Split } pair"), Map("t")}},
        {"a key word across pieces",
         "{\n\txxGameType \"CTF\"\n\tMAP \"A\"\n}",
         {Map("a", "", false, true)}},
        {"a value without its closing quote", "map \"a\nlongname \"b\"", {Map("", "b")}},
        {"a brace after a second quoted text",
         "{ map \"a\" \"}\" }\nmap \"b\"",
         {Map("a"), Map("b")}},
        // A key word far into a long line, past where any fixed buffer of a few pages ends.
        {"a key word at the parser's buffer boundary",
         std::string(4086, ' ') + "longname \"Far\"\n" + std::string(100, 'x') + "map \"m\"",
         {Map("m", "Far")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse({c.text}), c.expected) << c.what << ", whole";
        const std::string_view text = c.text;
        for (std::size_t at = 0; at <= text.size(); ++at)
            EXPECT_EQ(Parse({text.substr(0, at), text.substr(at)}), c.expected)
                << c.what << ", split at " << at;
        std::vector<std::string_view> bytes;
        for (std::size_t at = 0; at < text.size(); ++at) bytes.push_back(text.substr(at, 1));
        EXPECT_EQ(Parse(bytes), c.expected) << c.what << ", byte by byte";
    }
}

TEST(ArenaParserPieces, StopsAtItsRoom) {
    const std::string text = "{ map \"a\" }\n{ map \"b\" }\n{ map \"c\" }\n";
    EXPECT_EQ(Parse({text}, 2), (std::vector{Map("a"), Map("b")}));
    EXPECT_EQ(Parse({text}, 0), std::vector<TMapInfoRecord>{});
    // No key line: one empty record, where there is room for it.
    EXPECT_EQ(Parse({"{\n}\n"}, 1), std::vector<TMapInfoRecord>(1));
}

}  // namespace
}  // namespace zmi
