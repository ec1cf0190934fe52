#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "programmer/ChipTable.h"
#include "programming/ProgrammingRun.h"

namespace ostra {

// A run input that must not reach a device: a fuse or timing text out of range or no number, a
// firmware image without data or too large for the chip. The message names the input.
class RunInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What is wrong with one fuse ("Lo fuse", "Hi fuse", "Ex fuse") or timing ("timing value") text,
// or nothing when it is empty or a number of the catalog's syntax within range: 0 to 255 for a
// fuse, 0 to 65535 for the timing value.
std::optional<std::string> FuseTextProblem(const std::string& field, const std::string& text);
std::optional<std::string> SpeedTextProblem(const std::string& text);

// Checks every fuse and timing text of a run; throws RunInputError for the first that fails.
void CheckRunTexts(const RunParameters& parameters);

// A loaded image with no data byte at all: writing it would only erase the chip.
void CheckFirmwareHasData(const std::string& fileName, int32_t size);
// An image beyond the chip's flash would be cut where the flash ends.
void CheckFirmwareFits(int32_t size, const ChipInfo& chip);

}  // namespace ostra
