// The texts of the desktops' tabs: the language the session's locale picks,
// and each language's plural forms, from the Windows library's own scripts.
#include "lang/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zmi::lang {
namespace {

// A case lists just the variables that are set, and one text, SKindCod2, tells which language was
// picked. The lookup is a function passed in, so the result does not depend on the locale of the
// machine that runs the test. English is what remains when no table fits, as for nl_NL.
TEST(Catalogue, TakesTheSessionsLanguageAsGettextDoes) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string_view kind;  // SKindCod2 in the language picked
    } cases[] = {
        {{}, "Call of Duty 2 Archive"},
        {{{"LANG", "de_DE.UTF-8"}}, "Archiv für Call of Duty 2"},
        {{{"LANG", "de_AT.UTF-8"}}, "Archiv für Call of Duty 2"},
        {{{"LANG", "pt_PT.UTF-8"}}, "Arquivo do Call of Duty 2"},
        {{{"LANG", "nl_NL.UTF-8"}}, "Call of Duty 2 Archive"},
        {{{"LANG", "C.UTF-8"}}, "Call of Duty 2 Archive"},
        // LC_ALL before LC_MESSAGES before LANG.
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}}, "Archiwum Call of Duty 2"},
        {{{"LC_MESSAGES", "pl_PL.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "Архив Call of Duty 2"},
        // LANGUAGE's first entry that has a table, but not in the C locale.
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl:fr_FR:de"}}, "Archive Call of Duty 2"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl"}}, "Archiv für Call of Duty 2"},
        {{{"LANG", "C"}, {"LANGUAGE", "fr"}}, "Call of Duty 2 Archive"},
    };
    for (const Case& c : cases) {
        // A variable the case leaves out must come back as a null pointer, as getenv gives it. The
        // pointers returned otherwise point into c.environment, which outlives this catalogue.
        const Catalogue texts = Catalogue::ForSession([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(texts.Get(Text::SKindCod2), c.kind) << ::testing::PrintToString(c.environment);
    }
}

// The counts sit where the plural rules turn: French puts 0 with the singular, Polish gives 22 the
// form of 3 but 5 another, and Russian gives 21 the singular form but not 11.
TEST(Catalogue, CountsInEachLanguagesPluralForms) {
    struct Case {
        std::string_view locale;
        long long count;
        std::string_view text;
    } cases[] = {
        {"en_US", 0, "Contains 0 maps"},    {"en_US", 1, "Contains 1 map"},
        {"fr_FR", 0, "Contient 0 carte"},   {"fr_FR", 2, "Contient 2 cartes"},
        {"pl_PL", 1, "Zawiera 1 mapę"},     {"pl_PL", 3, "Zawiera 3 mapy"},
        {"pl_PL", 5, "Zawiera 5 map"},      {"pl_PL", 22, "Zawiera 22 mapy"},
        {"ru_RU", 21, "Содержит 21 карту"}, {"ru_RU", 3, "Содержит 3 карты"},
        {"ru_RU", 11, "Содержит 11 карт"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Catalogue::ForLocale(c.locale).Count(c.count), c.text)
            << c.locale << " " << c.count;
    // Unread chooses its form by the count as Count does, and its text brings its own leading ";
    // ".
    EXPECT_EQ(Catalogue::ForLocale("pl_PL").Unread(2), "; 2 opisy nieczytelne");
    EXPECT_EQ(Catalogue::ForLocale("en").Unread(1), "; 1 description could not be read");
}

TEST(Catalogue, EveryLanguageGivesEveryText) {
    for (const char* locale : {"en", "de", "fr", "it", "es", "pl", "ru", "pt"}) {
        const Catalogue texts = Catalogue::ForLocale(locale);
        // A language whose table were lost would fall back to another, which the two letters of
        // its code reveal.
        EXPECT_EQ(texts.Code().substr(0, 2), std::string_view(locale).substr(0, 2));
        // The values are walked as numbers from 0, so Text must have no gaps, and an enumerator
        // placed after SUnreadOther would not be visited.
        for (unsigned t = 0; t <= static_cast<unsigned>(Text::SUnreadOther); ++t)
            EXPECT_FALSE(texts.Get(static_cast<Text>(t)).empty()) << locale << " " << t;
    }
    EXPECT_EQ(TextWithId(65170), Text::SGameDM);
}

// In the source texts & marks the mnemonic and && stands for a plain ampersand. With '_' as the
// mark, && shrinks to & and an underscore of the text is doubled, or it would itself mark a
// letter; with '&' the text stays as it is.
TEST(Catalogue, MnemonicsInTheToolkitsMark) {
    struct Case {
        std::string_view text;
        char mark;
        std::string_view made;
    } cases[] = {
        {"&Copy", '_', "_Copy"},
        {"&Copy", '&', "&Copy"},
        {"Tom && Jerry", '_', "Tom & Jerry"},
        {"Tom && Jerry", '&', "Tom && Jerry"},
        {"snake_case", '_', "snake__case"},
        {"Trailing&", '_', "Trailing_"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithMnemonic(c.text, c.mark), c.made) << c.text;
}

}  // namespace
}  // namespace zmi::lang
