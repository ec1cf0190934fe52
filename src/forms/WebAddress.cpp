/*
 * Decides by its beginning whether a homepage text may go to the browser, and completes a bare
 * host name with its scheme.
 */
#include "forms/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace ostra::forms {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char given) {
               return std::tolower(static_cast<unsigned char>(given)) == wanted;
           });
}

}  // namespace

std::optional<std::string> WebAddressOf(const std::string& homepage) {
    // A line break or space inside would let the shell read a second word.
    if (std::any_of(homepage.begin(), homepage.end(),
                    [](unsigned char c) { return std::iscntrl(c) != 0 || c == ' '; })) {
        return std::nullopt;
    }
    if (StartsWithNoCase(homepage, "http://") || StartsWithNoCase(homepage, "https://")) {
        return homepage;
    }
    if (StartsWithNoCase(homepage, "www.") && homepage.find_first_of(":\\") == std::string::npos) {
        return "http://" + homepage;
    }
    return std::nullopt;
}

}  // namespace ostra::forms
