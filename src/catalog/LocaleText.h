#pragma once

#include <locale>
#include <string>
#include <utility>

namespace ostra::catalog {

// The user's locale for comparing catalog texts the way people expect: the order of group
// names, and chip names without regard to case.
class LocaleText {
  public:
    explicit LocaleText(std::locale locale) : locale_(std::move(locale)) {}

    // The environment's locale, or the classic one where the environment names none that
    // this machine has.
    static LocaleText FromEnvironment();

    // Negative, zero or positive, as a collation orders a before b.
    int Compare(const std::string& a, const std::string& b) const;
    bool EqualIgnoringCase(const std::string& a, const std::string& b) const;

  private:
    std::locale locale_;
};

}  // namespace ostra::catalog
