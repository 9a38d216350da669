/*
 * Serves the texts of eight languages from tables built at compile time, and picks a language by a
 * locale's name or the session's environment. One macro list expands into a table per language in
 * the order of the Text enumerators, so a Text value is an index into each table. A Catalogue
 * holds just its language's place in kLanguages; Get looks up through it, and Plural moves from a
 * text's first form to the one the count needs.
 */
#include "lang/catalogue.h"

#include "text/plural.h"

#include <array>
#include <cstdlib>

// Each language's texts as its script defines them (DE_SKindCod1, ...).
#include "de.h"
#undef ZMI_LANG
#include "fr.h"
#undef ZMI_LANG
#include "it.h"
#undef ZMI_LANG
#include "es.h"
#undef ZMI_LANG
#include "pl.h"
#undef ZMI_LANG
#include "ru.h"
#undef ZMI_LANG
#include "pt-BR.h"
#undef ZMI_LANG

namespace zmi::lang {
namespace {

// Each entry adds one: three texts would expand to 0 +1 +1 +1, which is 3.
#define ZMI_LANG_COUNT(id, name, text) +1
constexpr std::size_t kTexts = 0 ZMI_MAPINFO_TEXTS(ZMI_LANG_COUNT);
#undef ZMI_LANG_COUNT
using Table = std::array<std::string_view, kTexts>;

// A language whose script leaves out a text does not compile, as its Windows
// string table does not.
#define ZMI_LANG_EN(id, name, text) text,
// Pastes the language's prefix to the text's name, so SKindCod1 becomes DE_SKindCod1; English
// takes the list's own text instead.
#define ZMI_LANG_DE(id, name, text) DE_##name,
#define ZMI_LANG_FR(id, name, text) FR_##name,
#define ZMI_LANG_IT(id, name, text) IT_##name,
#define ZMI_LANG_ES(id, name, text) ES_##name,
#define ZMI_LANG_PL(id, name, text) PL_##name,
#define ZMI_LANG_RU(id, name, text) RU_##name,
#define ZMI_LANG_PT(id, name, text) PT_##name,
constexpr Table kEnglish{ZMI_MAPINFO_TEXTS(ZMI_LANG_EN)};
constexpr Table kGerman{ZMI_MAPINFO_TEXTS(ZMI_LANG_DE)};
constexpr Table kFrench{ZMI_MAPINFO_TEXTS(ZMI_LANG_FR)};
constexpr Table kItalian{ZMI_MAPINFO_TEXTS(ZMI_LANG_IT)};
constexpr Table kSpanish{ZMI_MAPINFO_TEXTS(ZMI_LANG_ES)};
constexpr Table kPolish{ZMI_MAPINFO_TEXTS(ZMI_LANG_PL)};
constexpr Table kRussian{ZMI_MAPINFO_TEXTS(ZMI_LANG_RU)};
constexpr Table kPortuguese{ZMI_MAPINFO_TEXTS(ZMI_LANG_PT)};

// Plural picks a form by its place after the first.
static_assert(static_cast<unsigned>(Text::SCountOther) ==
                  static_cast<unsigned>(Text::SCountOne) + 3 &&
              static_cast<unsigned>(Text::SUnreadOther) ==
                  static_cast<unsigned>(Text::SUnreadOne) + 3 &&
              static_cast<unsigned>(text::PluralForm::Other) == 3);

struct Language {
    std::string_view code;  // as a locale's name begins
    const Table* texts;
};

// English must stay first, because index 0 is the fallback of ForLocale and ForSession.
constexpr std::array<Language, 8> kLanguages{{
    {"en", &kEnglish},
    {"de", &kGerman},
    {"fr", &kFrench},
    {"it", &kItalian},
    {"es", &kSpanish},
    {"pl", &kPolish},
    {"ru", &kRussian},
    {"pt", &kPortuguese},
}};

// The table of a locale's language, -1 where we have none.
int LanguageOf(std::string_view name) {
    // Cuts at the first separator: "de_AT.UTF-8" gives "de" and "pt-BR" gives "pt". Without one
    // the whole name is compared, in its exact letter case.
    const std::size_t end = name.find_first_of("_.@-");
    const std::string_view language = name.substr(0, end);
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (kLanguages[i].code == language) return static_cast<int>(i);
    return -1;
}

// An empty name counts as C, so a session with no locale set gets English.
bool IsPlainC(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// Replaces the first %d only; a form without one comes back unchanged.
std::string Formatted(std::string_view format, long long count) {
    std::string out(format);
    if (const std::size_t at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(count));
    return out;
}

}  // namespace

Catalogue Catalogue::ForLocale(std::string_view name) {
    const int language = LanguageOf(name);
    return Catalogue(language < 0 ? 0 : language);
}

Catalogue Catalogue::ForSession(const std::function<const char*(const char*)>& lookup) {
    // Unset and empty variables read alike. The views point into the lookup's own strings, which
    // must last until ForSession returns.
    const auto read = [&](const char* variable) -> std::string_view {
        const char* value = lookup ? lookup(variable) : std::getenv(variable);
        return value ? value : "";
    };
    std::string_view locale = read("LC_ALL");
    if (locale.empty()) locale = read("LC_MESSAGES");
    if (locale.empty()) locale = read("LANG");
    // Tested before LANGUAGE is read, as a C locale overrules that list.
    if (IsPlainC(locale)) return Catalogue(0);
    std::string_view languages = read("LANGUAGE");
    // Entries are tried from the left: in "sr:de:fr" the first has no table and is cut off, then
    // "de" is taken. Empty entries match nothing and are passed over.
    while (!languages.empty()) {
        const std::size_t colon = languages.find(':');
        const int language = LanguageOf(languages.substr(0, colon));
        if (language >= 0) return Catalogue(language);
        if (colon == std::string_view::npos) break;
        languages.remove_prefix(colon + 1);
    }
    return ForLocale(locale);
}

std::string_view Catalogue::Code() const {
    return Get(Text::SPluralRule);
}

std::string_view Catalogue::Get(Text text) const {
    // The index is in range because the constructor is private and its callers pass 0 or a place
    // found in kLanguages.
    return (*kLanguages[static_cast<std::size_t>(language_)].texts)[static_cast<std::size_t>(text)];
}

// The argument must be the first of its four forms. For SCountOne, a count that takes Other adds 3
// and reaches SCountOther.
std::string Catalogue::Plural(Text one, long long count) const {
    // Each text's four forms follow each other in the lists: one, few, many, other.
    const auto form = static_cast<unsigned>(text::PluralFormOf(Code(), count));
    return Formatted(Get(static_cast<Text>(static_cast<unsigned>(one) + form)), count);
}

std::string Catalogue::Count(long long count) const {
    return Plural(Text::SCountOne, count);
}

std::string Catalogue::Unread(long long count) const {
    return Plural(Text::SUnreadOne, count);
}

// With '_' as the mark, "&Copy" becomes "_Copy" and "A && B_1" becomes "A & B__1".
std::string WithMnemonic(std::string_view text, char mark) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                // A toolkit whose mark is "&" itself still needs the pair to show one.
                out += mark == '&' ? "&&" : "&";
                ++i;
            } else {
                out += mark;
            }
        } else if (c == mark) {
            // Doubled so that the toolkit shows the character and does not take it for an
            // accelerator.
            out += {mark, mark};
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace zmi::lang
