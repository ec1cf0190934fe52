#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/SerialLayout.h"

#include "platform/SerialPort.h"
#include "programming/ChipConnection.h"

namespace ostra {

enum class InstalledVerdict {
    kUpToDate,         // the chip holds the file's version text
    kUpdateAvailable,  // the texts differ
    kNotRecognised,    // no text on the chip fits the pattern: another board, or a locked one
    kNoFirmwareFile,   // nothing to compare with
};

// "up to date", "update available", "not recognised", "no firmware file".
std::string VerdictText(InstalledVerdict verdict);

enum class FlashReadPath {
    kFastPath,  // only the blocks where the file keeps its version text
    kFullRead,  // the whole flash
};

// "fast path", "full read".
std::string ReadPathText(FlashReadPath path);

struct InstalledVersionQuery {
    std::string PortName;
    std::string FirmwareFile;  // the item's firmware file; one that does not load is none
    std::string Pattern;       // the item's version pattern
    // The item's serial layout: the board's number is read too. None: not read.
    std::optional<catalog::SerialLayout> Serial = std::nullopt;
};

struct InstalledVersion {
    std::string Chip;
    // The version text as the info panel shows a file's, found in the chip's flash; empty when
    // the chip's flash holds no text that fits the pattern.
    std::string Installed;
    // The same text of the firmware file; empty without one.
    std::string Available;
    InstalledVerdict Verdict = InstalledVerdict::kNotRecognised;
    FlashReadPath Path = FlashReadPath::kFullRead;
    int32_t BytesRead = 0;  // flash bytes read from the chip; no block is read twice
    // The board's serial number as people read it (SerialReadingText), when the query had a
    // layout.
    std::optional<std::string> Serial;
};

// Reads the version text the connected board holds and compares it with the firmware file's.
// The file is searched first; then the chip: the blocks where the file keeps its texts, and the
// whole flash only when those blocks do not hold fitting texts. The progress hook can stop the
// reading (code 14). Link failures are thrown as EProgError.
InstalledVersion ReadInstalledVersion(PortOpener& ports, const InstalledVersionQuery& query,
                                      const ChipJobReport& report = {});

}  // namespace ostra
