#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "programming/RunJournal.h"
#include "programming/RunLedgers.h"
#include "programming/RunStore.h"

namespace ostra::cli {

// Where ostra-cli keeps what outlives a run: the serial ledger (the machine's, or the machine's
// in front of the shared database) and the run record. The program opens them through these,
// so that a test program can put its own around them.
using LedgerOpener =
    std::function<std::unique_ptr<ledger::SerialLedger>(const std::filesystem::path&)>;
using RecordOpener = std::function<std::unique_ptr<RunStore>(const std::filesystem::path&)>;

inline std::unique_ptr<RunStore> OpenRunJournal(const std::filesystem::path& file) {
    return std::make_unique<RunJournal>(file);
}

struct RunKeeping {
    LedgerOpener OpenLedger = &ledger::OpenMachineLedger;
    RecordOpener OpenRecord = &OpenRunJournal;
    StationLedgerOpener OpenStationLedger = &ledger::OpenStationLedger;
};

}  // namespace ostra::cli
