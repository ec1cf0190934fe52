#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ostra {

// A catalog number that is no integer: the run stops on it before anything is changed.
class NumberTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Converts catalog number texts (fuses, timing value): optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after $, x, X, 0x or 0X; nothing may follow,
// and the value must fit 32 bits. Throws NumberTextError otherwise.
int32_t ParseNumberText(const std::string& text);

}  // namespace ostra
