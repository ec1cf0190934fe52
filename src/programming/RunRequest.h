#pragma once

#include <optional>
#include <string>

#include "catalog/SerialLayout.h"
#include "platform/SerialPort.h"

namespace ostra {

// What one run needs: the port and the item's firmware, fuses and timing value as the
// catalog writes them (empty: leave alone / keep 100).
struct RunParameters {
    std::string PortName;
    std::string FlashFile;
    std::string FuseLo;
    std::string FuseHi;
    std::string FuseEx;
    std::string Speed;
    // Read the written fuses back and stop before the erase when one differs.
    bool VerifyFuses = false;
    // An EEPROM backup (UTF-8 path) to write, every block of it, as the board's EEPROM instead
    // of what the run reads: for a board that an update left erased. Empty: keep what is read.
    std::string EepromFrom = {};
    // When the EEPROM reads all blank, look for a backup of this port that an update which
    // stopped after the erase left unrestored, and ask whether to put it back. Off where boards
    // are swapped without a word (production, several ports, a station).
    bool OfferUnrestoredBackup = true;
    // The firmware file's SHA-256 as the catalog gives it; empty: not checked. Given, the run
    // reads the file once before it opens the port, refuses bytes that differ, and loads the
    // image from those bytes.
    std::string FirmwareSha256 = {};
    // A board whose serial layout holds damaged bytes gets the series' next number instead of
    // stopping: asked for on purpose, for one board. Never replaces a valid number.
    bool NewSerial = false;
};

// Where a run's firmware came from, for its record and its advice after a failure.
struct RunOrigin {
    std::string Program;  // "ostra" or "ostra-cli"
    std::optional<int> Item;
    std::string ItemName;
    // The item's version pattern: the run finds the version text in the image it loads.
    std::string VersionPattern;
    // Where the item's boards keep their serial number; none for an item without one.
    std::optional<catalog::SerialLayout> Serial = std::nullopt;
    // The catalog file the item came from, for the command that repeats the run.
    std::string CatalogPath = {};
    // The station's name for its records; empty: the host name.
    std::string Station = {};
};

// One run, as the one preparation (RunPreparation.h) builds it.
struct RunRequest {
    RunParameters Parameters;
    RunOrigin Origin;
    // A line the caller holds open already (a station keeps one from its try through the run):
    // the run takes its port from here instead of the run's own opener. Not owned.
    PortOpener* OpenLine = nullptr;
};

}  // namespace ostra
