#include "text/plural.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zmi::text {
namespace {

using enum PluralForm;

struct Case {
    const char* language;
    long long count;
    PluralForm form;
};

TEST(PluralForm, EachLanguageCountsByItsOwnRule) {
    const std::vector<Case> cases = {
        // English and the languages that count as it does; a tag not known too.
        {"en", 0, Other},
        {"en", 1, One},
        {"en", 2, Other},
        {"en", 11, Other},
        {"en", 21, Other},
        {"de", 1, One},
        {"de", 21, Other},
        {"it", 0, Other},
        {"es", 1, One},
        {"es", 65, Other},
        {"ja", 1, One},
        {"ja", 2, Other},
        {"", 1, One},
        {"", 0, Other},
        // French and Portuguese: zero counts as one.
        {"fr", 0, One},
        {"fr", 1, One},
        {"fr", 2, Other},
        {"fr", 21, Other},
        {"pt-BR", 0, One},
        {"pt-BR", 1, One},
        {"pt-BR", 2, Other},
        {"pt", 5, Other},
        // Polish: only 1 itself is one; 2-4 few, but not 12-14; 22-24 few again.
        {"pl", 0, Many},
        {"pl", 1, One},
        {"pl", 2, Few},
        {"pl", 4, Few},
        {"pl", 5, Many},
        {"pl", 11, Many},
        {"pl", 12, Many},
        {"pl", 14, Many},
        {"pl", 21, Many},
        {"pl", 22, Few},
        {"pl", 25, Many},
        {"pl", 101, Many},
        {"pl", 112, Many},
        // Russian: 1, 21, 31, 101 are one, but not 11 or 111.
        {"ru", 0, Many},
        {"ru", 1, One},
        {"ru", 2, Few},
        {"ru", 4, Few},
        {"ru", 5, Many},
        {"ru", 11, Many},
        {"ru", 12, Many},
        {"ru", 21, One},
        {"ru", 22, Few},
        {"ru", 25, Many},
        {"ru", 101, One},
        {"ru", 111, Many},
        {"ru", 114, Many},
        // A region or script after the language changes nothing; the sign neither.
        {"ru-RU", 21, One},
        {"pl-PL", 3, Few},
        {"en-GB", 1, One},
        {"ru", -21, One},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluralFormOf(c.language, c.count), c.form) << c.language << " " << c.count;
}

// The tag must name the language as a whole: these are other languages.
TEST(PluralForm, OnlyTheWholeLanguageTagCounts) {
    EXPECT_EQ(PluralFormOf("pla", 2), Other);
    EXPECT_EQ(PluralFormOf("rus", 21), Other);
    EXPECT_EQ(PluralFormOf("RU", 21), Other);
}

}  // namespace
}  // namespace zmi::text
