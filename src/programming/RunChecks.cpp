/*
 * Checks a run's fuse texts, timing text and firmware size before they are used. The text checks
 * share one range test that returns a message or nothing, which lets a caller show the problem
 * itself; CheckRunTexts turns the first such message into a RunInputError. The two size checks
 * throw directly.
 */
#include "programming/RunChecks.h"

#include "programming/NumberText.h"

namespace ostra {

namespace {

std::optional<std::string> RangeProblem(const std::string& field, const std::string& text,
                                        int32_t highest, const char* range) {
    // An empty text is valid: it means the fuse or timing value is not to be changed.
    if (text.empty()) {
        return std::nullopt;
    }
    int32_t value = 0;
    try {
        value = ParseNumberText(text);
    } catch (const NumberTextError&) {
        return field + " '" + text + "' is not a number (decimal, or hexadecimal after $, x or 0x)";
    }
    if (value < 0 || value > highest) {
        return field + " '" + text + "' is out of range: it must be " + range;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FuseTextProblem(const std::string& field, const std::string& text) {
    return RangeProblem(field, text, 0xFF, "0 to 255 (0x00 to 0xFF)");
}

std::optional<std::string> SpeedTextProblem(const std::string& text) {
    return RangeProblem("timing value", text, 0xFFFF, "0 to 65535 (0x0000 to 0xFFFF)");
}

void CheckRunTexts(const RunParameters& parameters) {
    // The order of the list decides which problem is reported: with both Lo fuse and timing value
    // wrong, the message names the Lo fuse.
    for (auto problem :
         {FuseTextProblem("Lo fuse", parameters.FuseLo),
          FuseTextProblem("Hi fuse", parameters.FuseHi),
          FuseTextProblem("Ex fuse", parameters.FuseEx), SpeedTextProblem(parameters.Speed)}) {
        if (problem) {
            throw RunInputError(*problem);
        }
    }
}

void CheckFirmwareHasData(const std::string& fileName, int32_t size) {
    if (size <= 0) {
        throw RunInputError(fileName + " holds no firmware data");
    }
}

void CheckFirmwareFits(int32_t size, const ChipInfo& chip) {
    // An image that fills the flash exactly passes; one byte more throws.
    if (size > chip.FlashSize) {
        throw RunInputError("firmware is " + std::to_string(size) + " bytes, the " + chip.Name +
                            " holds " + std::to_string(chip.FlashSize));
    }
}

}  // namespace ostra
