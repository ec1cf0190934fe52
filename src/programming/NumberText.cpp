/*
 * Parses in one pass from left to right, with a single index moving over blanks, sign, base prefix
 * and digits. The digits build up an unsigned magnitude, and the sign is applied only at the end.
 */
#include "programming/NumberText.h"

#include <cctype>

namespace ostra {

int32_t ParseNumberText(const std::string& text) {
    auto fail = [&text]() -> NumberTextError {
        return NumberTextError("'" + text + "' is not a valid integer value");
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Texts without a digit stop here: "", "-", "$" and "0x" all use up their characters before
    // this point.
    if (i == text.size()) {
        throw fail();
    }
    // Hexadecimal may use all 32 bits; decimal must fit a signed 32-bit value.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFULL : (negative ? 0x80000000ULL : 0x7FFFFFFFULL);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::toupper(c) - 'A' + 10;
        } else {
            throw fail();
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after every digit, so value is at most 0xFFFFFFFF before the next step and the
        // 64-bit product cannot overflow, however long the text is.
        if (value > limit) {
            throw fail();
        }
    }
    // Negating as unsigned avoids signed overflow: "-2147483648" gives 0x80000000, which negates
    // to itself and converts to the lowest int32_t. Likewise "$FFFFFFFF" comes back as -1.
    const uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0U - bits : bits);
}

}  // namespace ostra
