/*
 * Compares texts by the rules of the stored locale, taking its collation for order and its
 * character table for case.
 */
#include "catalog/LocaleText.h"

#include <algorithm>
#include <stdexcept>

namespace ostra::catalog {

LocaleText LocaleText::FromEnvironment() {
    // The standard library throws when the environment names an unknown locale; the classic one
    // keeps comparisons working.
    try {
        return LocaleText(std::locale(""));
    } catch (const std::runtime_error&) {
        return LocaleText(std::locale::classic());
    }
}

int LocaleText::Compare(const std::string& a, const std::string& b) const {
    const auto& collate = std::use_facet<std::collate<char>>(locale_);
    return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

bool LocaleText::EqualIgnoringCase(const std::string& a, const std::string& b) const {
    const auto& ctype = std::use_facet<std::ctype<char>>(locale_);
    // Case is folded one byte at a time, so texts of different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return ctype.toupper(x) == ctype.toupper(y);
           });
}

}  // namespace ostra::catalog
