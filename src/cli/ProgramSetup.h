#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/LocaleText.h"
#include "platform/SerialPort.h"
#include "programmer/ProgError.h"
#include "programming/RecordedRun.h"

namespace ostra::cli {

// What "program" and "station" were told on the command line.
struct ProgramOptions {
    std::vector<std::string> Ports;
    std::string Firmware;
    std::optional<int> Item;
    std::string Catalog;
    std::string FuseLo, FuseHi, FuseEx, Speed;
    std::string Trace;
    bool Quiet = false;
    bool Verbose = false;
    bool VerifyFuses = false;
    bool Json = false;
    std::string EepromFrom;
    bool NoEepromHint = false;
};

// An item that cannot be programmed: the link error of the chip query, if that failed, and the
// reason to print.
struct ItemRefusal {
    std::optional<EProgError> LinkError;
    std::string Message;
};

struct PreparedRun {
    RunParameters Parameters;
    RunOrigin Origin;
};

// Why the options' item cannot be had from its catalog (none there, no such item), found
// before any port opens.
std::optional<ItemRefusal> ItemRefusalBeforePorts(const ProgramOptions& options);

// Fills the run's parameters from a catalog item for the chip connected to the port, as
// "Update Firmware" does, or says why the item cannot be programmed. reportQueryError: a
// failed chip query that still led to a variant is told on stderr. The locale compares chip
// names; runs side by side share one made before they start.
std::variant<PreparedRun, ItemRefusal> PrepareItem(PortOpener& ports, const ProgramOptions& options,
                                                   const std::string& port, bool reportQueryError,
                                                   const catalog::LocaleText& locale);

// The same for a chip already known, without asking the port.
std::variant<PreparedRun, ItemRefusal> PrepareItemForChip(const ProgramOptions& options,
                                                          const std::string& port,
                                                          const std::string& chip,
                                                          const catalog::LocaleText& locale);

// The run's parameters from the options alone, for a firmware file.
PreparedRun PrepareFirmware(const ProgramOptions& options, const std::string& port);

class JsonEvents;
// A run's end event: its result with the record's chip, firmware and EEPROM fields.
void EndJsonRun(JsonEvents& events, const RunRecord& record, const RunResult& result);

// Runs one programming run per port side by side; the tool's exit code.
int ProgramSeveralPorts(PortOpener& ports, const ProgramOptions& options);

}  // namespace ostra::cli
