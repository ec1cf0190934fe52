#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostra::ledger {

// Every serial number's life, as events: a number's state is its latest event but kept.
enum class SerialEvent {
    kReserved,   // handed to a run, before its erase
    kWritten,    // its layout's block verified on the board
    kCommitted,  // the run succeeded, or a later run read it from a board
    kVoid,       // the run stopped after the reservation and before the erase; never handed again
    kInDoubt,    // the run died or failed after the erase began
    kKept,       // a board read holds it, and keeps it (bound to that run)
    kFound,      // a valid number read from a board that the ledger never handed out
};
std::string EventName(SerialEvent event);  // "reserved", "in_doubt", …
std::optional<SerialEvent> EventFromName(const std::string& name);

// The ledger refuses: a series' range moved, a series used up, a move the ledger does not
// allow, a file it cannot keep safely. The message is for the user.
class LedgerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A series as the catalog defines it.
struct SeriesDefinition {
    std::string Counter;
    std::string Store;  // host name of the machine whose ledger holds it
    uint64_t First = 0;
    uint64_t Last = 0;
};

// Who a run is: its events carry this.
struct RunIdentity {
    std::string RunId;  // unique; the run record's id
    std::string Port;
    std::string Machine;  // host name
};

struct LedgerEntry {
    std::string Counter;
    uint64_t Number = 0;
    SerialEvent Event = SerialEvent::kReserved;
    std::string RunId;
    std::string Port;
    std::string Machine;
    std::string Time;      // UTC ISO 8601 with milliseconds
    bool Written = false;  // with kInDoubt: whether its layout's block had verified
    std::string Reason;    // settled by hand, or why it changed
};

// A station's live lease of a series kept in the shared database, and its next free number.
struct StationLease {
    std::string Station;
    uint64_t First = 0, Last = 0;
    uint64_t Next = 0;
};

// What `serials` shows of a series. Issued (handed out) counts from the high-water mark:
// Next - First less the found numbers below it.
struct SeriesSummary {
    SeriesDefinition Series;
    uint64_t Next = 0;  // the next number to reserve (Last + 1 when used up)
    uint64_t Issued = 0;
    uint64_t Reserved = 0, Written = 0, Committed = 0, InDoubt = 0, Void = 0, Found = 0;
    // A series kept in the shared database: numbers in live leases not reserved yet, and the
    // stations' leases (every station's when the database answered, else this one's).
    uint64_t Leased = 0;
    std::vector<StationLease> Stations;
};

// Sets the summary's count of numbers whose state is this event (kept is no state of its own).
void SetStateCount(SeriesSummary& summary, SerialEvent state, uint64_t count);

// An EEPROM backup saved by a run of an item with a serial layout.
struct BackupEntry {
    std::string Sha256;  // of the backup file's bytes
    std::string Counter;
    uint64_t Number = 0;
    std::string RunId;
};

// Where a number stands: its state and the last run bound to it (reserved, written, kept).
struct NumberStatus {
    SerialEvent State = SerialEvent::kReserved;
    std::string LastRunId;
    bool WrittenByLastRun = false;  // the last run's layout verified on a board
    std::string WrittenTime;        // when it was, if it was
};

// How a number in doubt is settled by hand.
enum class Settlement { kVoid, kCommitted };

// The machine's ledger of serial numbers. Every call is one transaction, on disk when it
// returns. Each run that reserved or kept a number holds an operating system lock for its
// numbers until EndRun or its process ends; whenever the ledger is opened, reserved or written
// numbers whose run no longer holds its lock become in_doubt, never void. The lock belongs to
// the ledger object that took it (it goes with the object too): a run uses one object from its
// first Reserve or Keep to its EndRun. One object serves any number of threads and runs.
class SerialLedger {
  public:
    virtual ~SerialLedger() = default;

    // Enters the series at its first use; later, refuses a definition that moves First, lowers
    // Last below the high-water mark or names another store.
    virtual void UseSeries(const SeriesDefinition& series) = 0;

    // Where a number stands; none when it was never handed out nor found.
    virtual std::optional<NumberStatus> Status(const std::string& counter, uint64_t number) = 0;

    // A board read holds this valid number of the series' range: kept, bound to the run (an
    // in_doubt number becomes committed); a number never handed out is entered as found.
    // Returns the event entered for the board (kKept or kFound).
    virtual SerialEvent Keep(const std::string& counter, uint64_t number,
                             const RunIdentity& run) = 0;

    // The next free number for the run; throws LedgerError when the series is used up.
    virtual uint64_t Reserve(const std::string& counter, const RunIdentity& run) = 0;
    // The run's reserved number: its layout verified on the board.
    virtual void MarkWritten(const std::string& counter, uint64_t number,
                             const std::string& runId) = 0;
    // The run's number: the run succeeded.
    virtual void Commit(const std::string& counter, uint64_t number, const std::string& runId) = 0;
    // The run stopped before its erase: the number is void.
    virtual void Release(const std::string& counter, uint64_t number, const std::string& runId) = 0;
    // The run failed after its erase began: the number is in doubt (written or not, as known).
    virtual void MarkInDoubt(const std::string& counter, uint64_t number,
                             const std::string& runId) = 0;
    // The run is over: its lock goes, and a number it left reserved or written (neither
    // committed, released nor put in doubt) becomes in_doubt.
    virtual void EndRun(const std::string& runId) = 0;

    // An in_doubt number settled by hand; refuses a number in any other state.
    virtual void Settle(const std::string& counter, uint64_t number, Settlement as,
                        const std::string& reason) = 0;

    virtual void EnterBackup(const BackupEntry& backup) = 0;
    virtual std::optional<BackupEntry> FindBackup(const std::string& sha256) = 0;

    virtual std::vector<SeriesSummary> Summaries() = 0;
    // A number's events, oldest first; every series when counter is empty.
    virtual std::vector<LedgerEntry> History(const std::string& counter, uint64_t number) = 0;
};

// The one ledger of the machine, for every program wherever it was built.
inline constexpr const char* kMachineLedgerFile = "/var/lib/ostra/ledger.sqlite";
// The machine's ledger file: OSTRA_LEDGER when set, else kMachineLedgerFile.
std::filesystem::path DefaultLedgerFile();

// Opens (and creates) the machine's ledger, kept in SQLite. Throws LedgerError for a file on a
// network file system, a folder that cannot be written, a file that is no ledger; on Windows,
// which keeps no ledger for now, always ("serial numbers need the Linux programs for now").
std::unique_ptr<SerialLedger> OpenMachineLedger(const std::filesystem::path& file);

}  // namespace ostra::ledger
