#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "ledger/SerialLedger.h"
#include "programming/RunJournal.h"
#include "programming/RunStore.h"

namespace ostra::cli {

// Where ostra-cli keeps what outlives a run: the serial ledger and the run record. The program
// opens both through these, so that a test program can put its own around them.
using LedgerOpener =
    std::function<std::unique_ptr<ledger::SerialLedger>(const std::filesystem::path&)>;
using RecordOpener = std::function<std::unique_ptr<RunStore>(const std::filesystem::path&)>;

inline std::unique_ptr<RunStore> OpenRunJournal(const std::filesystem::path& file) {
    return std::make_unique<RunJournal>(file);
}

struct RunKeeping {
    LedgerOpener OpenLedger = &ledger::OpenMachineLedger;
    RecordOpener OpenRecord = &OpenRunJournal;
};

}  // namespace ostra::cli
