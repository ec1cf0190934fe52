/*
 * Translates serial events to and from their names, picks the ledger file and puts a state's count
 * into its summary field. EventFromName compares against what EventName returns, so each spelling
 * is kept in one place.
 */
#include "ledger/SerialLedger.h"

#include <cstdlib>

#include "platform/Utf8Path.h"

namespace ostra::ledger {

std::string EventName(SerialEvent event) {
    switch (event) {
        case SerialEvent::kReserved:
            return "reserved";
        case SerialEvent::kWritten:
            return "written";
        case SerialEvent::kCommitted:
            return "committed";
        case SerialEvent::kVoid:
            return "void";
        case SerialEvent::kInDoubt:
            return "in_doubt";
        case SerialEvent::kKept:
            return "kept";
        case SerialEvent::kFound:
            return "found";
    }
    return "unknown";
}

std::optional<SerialEvent> EventFromName(const std::string& name) {
    // The list is written out by hand: an event missing from it would still have a name but could
    // not be read back. Matching is exact, so "Void" gives none, and so does "unknown".
    for (SerialEvent event :
         {SerialEvent::kReserved, SerialEvent::kWritten, SerialEvent::kCommitted,
          SerialEvent::kVoid, SerialEvent::kInDoubt, SerialEvent::kKept, SerialEvent::kFound}) {
        if (EventName(event) == name) {
            return event;
        }
    }
    return std::nullopt;
}

std::filesystem::path DefaultLedgerFile() {
    // An empty OSTRA_LEDGER counts as unset.
    if (const char* named = std::getenv("OSTRA_LEDGER"); named != nullptr && *named != '\0') {
        return PathFromUtf8(named);
    }
    return kMachineLedgerFile;
}

void SetStateCount(SeriesSummary& summary, SerialEvent state, uint64_t count) {
    // The count replaces the field's value and is not added to it: 3 and then 5 for kWritten
    // leaves 5.
    switch (state) {
        case SerialEvent::kReserved:
            summary.Reserved = count;
            break;
        case SerialEvent::kWritten:
            summary.Written = count;
            break;
        case SerialEvent::kCommitted:
            summary.Committed = count;
            break;
        case SerialEvent::kVoid:
            summary.Void = count;
            break;
        case SerialEvent::kInDoubt:
            summary.InDoubt = count;
            break;
        case SerialEvent::kFound:
            summary.Found = count;
            break;
        // The count is dropped here, leaving the summary unchanged.
        case SerialEvent::kKept:
            break;
    }
}

}  // namespace ostra::ledger
