/*
 * Composes one line of text from a reading, changing no state: a helper decides where the verdict
 * goes in the version text, and the public function adds the serial number after whatever the
 * helper returned.
 */
#include "forms/InstalledLine.h"

#include "catalog/ItemInfo.h"

namespace ostra::forms {

namespace {

std::string VersionPart(const InstalledVersion& result, const std::string& pattern) {
    const std::string line = "Installed Version: ";
    if (result.Verdict == InstalledVerdict::kNotRecognised) {
        return line + VerdictText(result.Verdict);
    }
    const std::string verdict = " (" + VerdictText(result.Verdict) + ")";
    // The parts are joined as the info panel joins a file's: find where the bootloader's begins.
    const std::string separator = catalog::JoinVersionParts({"", ""});
    // The separator is searched for only when the pattern has more than one part, so a one-part
    // version that happens to contain it stays whole. A text without it also gives npos and takes
    // the verdict at its end.
    const std::size_t bootloader = catalog::VersionPartPatterns(pattern).size() > 1
                                       ? result.Installed.find(separator)
                                       : std::string::npos;
    if (bootloader == std::string::npos) {
        return line + result.Installed + verdict;
    }
    return line + result.Installed.substr(0, bootloader) + verdict +
           result.Installed.substr(bootloader);
}

}  // namespace

std::string InstalledVersionLine(const InstalledVersion& result, const std::string& pattern) {
    std::string line = VersionPart(result, pattern);
    if (result.Serial) {
        line += ", serial number " + *result.Serial;
    }
    return line;
}

}  // namespace ostra::forms
