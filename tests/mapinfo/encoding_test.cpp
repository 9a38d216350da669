// Archive texts into UTF-8, and what counts as UTF-8 on the way out.
#include "text/encoding.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zmi::text {
namespace {

// The same byte means different things by page: 0x80 is the euro sign in 1252, three bytes in
// UTF-8, but the control character U+0080 in 28591, two bytes.
TEST(Codepage, ConvertsArchiveTextsIntoUtf8) {
    const struct {
        unsigned page;
        std::string bytes, utf8;
    } cases[] = {
        {1252, "plain", "plain"},
        {1252, "\x80 B\xE9ta \xFF", "\xE2\x82\xAC B\xC3\xA9ta \xC3\xBF"},
        {1251, "\xCA\xE0\xF0\xF2\xE0", "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"},
        {1250, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},
        {437, "\x82\xDB", "\xC3\xA9\xE2\x96\x88"},
        {28591, "\x80\xE9", "\xC2\x80\xC3\xA9"},
        {65001, "\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        const auto page = Codepage::Numbered(c.page);
        // Numbered gives nothing for a page it does not know, so this must hold before page is
        // dereferenced.
        ASSERT_TRUE(page) << c.page;
        EXPECT_EQ(page->Utf8(c.bytes), c.utf8) << c.page;
    }
}

TEST(Codepage, DefaultAndUnknownPages) {
#ifdef _WIN32
    // Here the default follows the system's ANSI code page, so the expected number is asked for
    // and not fixed.
    EXPECT_EQ(Codepage::Default().number(), ::GetACP());
#else
    EXPECT_EQ(Codepage::Default().number(), 1252u);
    // Bytes undefined in the page stand for their own value, as Windows maps them.
    EXPECT_EQ(Codepage::Default().Utf8("\x81"), "\xC2\x81");
#endif
    EXPECT_FALSE(Codepage::Numbered(0));
    EXPECT_FALSE(Codepage::Numbered(12345));
}

TEST(Utf8, OnlyWellFormedSequencesCount) {
    const struct {
        std::string bytes;
        // 0 says that no well-formed sequence starts at the offset.
        std::size_t length;
        char32_t point;
    } cases[] = {
        {"a", 1, U'a'},
        {"\xC3\xA9", 2, U'\u00E9'},
        {"\xE2\x82\xAC", 3, U'\u20AC'},
        {"\xF0\x9F\x97\xBA", 4, U'\U0001F5FA'},
        {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"\xC0\x80", 0, 0},          // overlong
        {"\xE0\x80\xAF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xE2\x82", 0, 0},          // cut short
        {"\x80", 0, 0},              // a continuation alone
        {"\xC3(", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t point = 0;
        EXPECT_EQ(Utf8SequenceAt(c.bytes, 0, point), c.length) << c.bytes;
        // Where nothing was decoded, the value left in point is no part of what is tested.
        if (c.length) {
            EXPECT_EQ(point, c.point) << c.bytes;
        }
    }
    // Both ends of each encoded length: U+007F is the last of one byte, U+0080 to U+07FF take two,
    // U+0800 to U+FFFF three, and U+10000 to U+10FFFF four.
    for (const char32_t point :
         {U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string bytes;
        AppendUtf8(bytes, point);
        char32_t back = 0;
        // The length read back must be all that AppendUtf8 wrote, so a stray byte at the end would
        // show.
        EXPECT_EQ(Utf8SequenceAt(bytes, 0, back), bytes.size());
        EXPECT_EQ(back, point);
    }
}

}  // namespace
}  // namespace zmi::text
