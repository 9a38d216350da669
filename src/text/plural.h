// Which form of a counted noun a language takes for a count, so that a text
// like "Contains 5 maps" reads right in languages with more than two forms.
#pragma once

#include <string_view>

namespace zmi::text {

// The forms a translation may give, named as the Unicode CLDR names them.
// English has one and other; Polish and Russian one, few and many.
enum class PluralForm { One, Few, Many, Other };

// The form for a whole count in the language of the tag, which each string
// table names in its own language ("en", "de", "fr", "pl", "ru", "pt-BR", ...;
// any region after a hyphen is ignored). A tag it does not know gets
// English's rule: one for 1, other for the rest.
PluralForm PluralFormOf(std::string_view language, long long count);

}  // namespace zmi::text
