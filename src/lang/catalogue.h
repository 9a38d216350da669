// The library's texts in the eight languages of its string tables, for the
// front ends that have no Windows resources to look them up in: the desktops'
// tabs on Linux. The texts are those of src/lang's scripts, compiled in.
#pragma once

#include "mapinfo/string_table.h"

#include <functional>
#include <string>
#include <string_view>

namespace zmi::lang {

#define ZMI_LANG_ENUMERATOR(id, name, text) name,
enum class Text : unsigned { ZMI_MAPINFO_TEXTS(ZMI_LANG_ENUMERATOR) };
#undef ZMI_LANG_ENUMERATOR

// The text under a Windows string table identifier (65170 is SGameDM); the
// core's lists name their texts so.
constexpr Text TextWithId(unsigned id) {
#define ZMI_LANG_CASE(number, name, text) \
    if (id == number) return Text::name;
    ZMI_MAPINFO_TEXTS(ZMI_LANG_CASE)
#undef ZMI_LANG_CASE
    return Text::SUnknownError;
}

class Catalogue {
public:
    // The language of a locale's name or of an entry of LANGUAGE ("de",
    // "de_AT.UTF-8", "pt_BR", "sr@latin"): its table where we have one
    // (Portuguese's serves every region, as on Windows), English otherwise,
    // and for "C" and "POSIX".
    static Catalogue ForLocale(std::string_view name);
    // The session's language, as gettext takes it: the first entry of
    // LANGUAGE that we have, unless the locale is C; else the locale of
    // messages (LC_ALL, then LC_MESSAGES, then LANG). `lookup` reads the
    // environment, getenv by default.
    static Catalogue ForSession(const std::function<const char*(const char*)>& lookup = nullptr);

    // The language's code as its table names its plural rule ("en", "pl").
    std::string_view Code() const;
    // A text as UTF-8.
    std::string_view Get(Text text) const;
    // "Contains 3 maps" and "; 1 description could not be read", in the
    // plural form the language takes for the count.
    std::string Count(long long count) const;
    std::string Unread(long long count) const;

    bool operator==(const Catalogue&) const = default;

private:
    explicit Catalogue(int language) : language_(language) {}
    std::string Plural(Text one, long long count) const;
    int language_;
};

// The text with its "&" accelerator mark made the toolkit's (GTK's "_");
// "&&" stands for "&" itself, and marks of the other kind are doubled.
std::string WithMnemonic(std::string_view text, char mark);

}  // namespace zmi::lang
