#include "text/plural.h"

namespace zmi::text {

// The CLDR's rules for integers, those of the languages our tables speak.
// The forms for millions that some of them have since gained do not matter
// for the counts of one archive.
PluralForm PluralFormOf(std::string_view language, long long count) {
    language = language.substr(0, language.find('-'));
    const long long n = count < 0 ? -count : count;
    const long long last = n % 10, lastTwo = n % 100;
    const bool few = last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
    if (language == "pl") {
        if (n == 1) return PluralForm::One;
        return few ? PluralForm::Few : PluralForm::Many;
    }
    if (language == "ru") {
        if (last == 1 && lastTwo != 11) return PluralForm::One;
        return few ? PluralForm::Few : PluralForm::Many;
    }
    // French and Portuguese take the "one" form for 0 as well as for 1.
    if (language == "fr" || language == "pt") return n <= 1 ? PluralForm::One : PluralForm::Other;
    return n == 1 ? PluralForm::One : PluralForm::Other;
}

}  // namespace zmi::text
