/*
 * Decides during a run which serial number the board ends up with, and enters each decision in the
 * ledger. BeforePort clears the state of the last run, and BeforeErase then keeps the board's
 * number, reserves a new one or puts a backup's number back. That choice is held in board_ and
 * number_, which the later hooks read to enter the saved backup, mark the number written and
 * settle it when the run is over. Up to the erase a problem is thrown and stops the run; from
 * EepromVerified on, a ledger failure is held as text and handed out by AfterRun.
 */
#include "programming/SerialNumbers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/FileDigest.h"
#include "platform/Utf8Path.h"
#include "programming/RunAdvice.h"

namespace ostra {

namespace {

// Every byte of the layout on the board is blank or the backup's own: a write of the backup that
// was cut short.
bool TornCopyOf(const catalog::SerialLayout& layout, const std::vector<uint8_t>& board,
                const std::vector<uint8_t>& backup) {
    // One past the last stored byte; an image too short for the whole layout cannot be compared
    // and counts as no match.
    const std::size_t end = layout.Address + layout.StoredSize();
    if (end > board.size() || end > backup.size()) {
        return false;
    }
    for (std::size_t i = layout.Address; i < end; ++i) {
        // With 12 34 in the backup, a board reading 12 FF passes as half written, while 12 35
        // fails, since no cut-short write of this backup is taken to leave a 35 there.
        if (board[i] != 0xFF && board[i] != backup[i]) {
            return false;
        }
    }
    return true;
}

// When the number was last written to a board, as the ledger has it.
std::string LastWrittenTime(ledger::SerialLedger& ledger, const std::string& counter,
                            uint64_t number, const ledger::NumberStatus& status) {
    if (!status.WrittenTime.empty()) {
        return status.WrittenTime;
    }
    // The loop has no break, so the last matching entry in the order History returns them gives
    // the time. Reservations and other events are passed over because they put nothing on a board.
    std::string time;
    for (const ledger::LedgerEntry& entry : ledger.History(counter, number)) {
        if (entry.Event == ledger::SerialEvent::kWritten ||
            entry.Event == ledger::SerialEvent::kKept ||
            entry.Event == ledger::SerialEvent::kFound) {
            time = entry.Time;
        }
    }
    return time.empty() ? "an unknown time" : time;
}

}  // namespace

std::string SerialAddressText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(address));
    return text;
}

std::string SerialReadingText(const catalog::SerialLayout& layout,
                              const catalog::SerialReading& reading) {
    switch (reading.What) {
        case catalog::SerialReading::Kind::kValid:
            return catalog::SerialText(layout, reading.Number);
        case catalog::SerialReading::Kind::kBlank:
            return "none (blank)";
        case catalog::SerialReading::Kind::kDamaged:
            break;
    }
    return "none (damaged bytes at " + SerialAddressText(layout.Address) + ")";
}

void CheckSeriesLivesHere(const catalog::SerialLayout& layout, const std::string& machine) {
    // A series in the shared database has no home machine, so the host comparison applies only to
    // the others.
    if (!layout.InDatabase() && !SameHost(layout.Store, machine)) {
        throw std::runtime_error("series " + layout.Counter + " lives on " + layout.Store);
    }
}

bool SameHost(const std::string& a, const std::string& b) {
    // The four-iterator form also compares lengths, so "bench" does not match "bench-1". The casts
    // are needed because tolower is undefined for a negative char.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

SerialNumbers::SerialNumbers(ledger::SerialLedger& ledger, std::string machine)
    : ledger_(ledger), machine_(std::move(machine)) {}

// Complete only once BeforeErase has set runId_; before that the run id in it is empty.
ledger::RunIdentity SerialNumbers::Identity() const {
    return {runId_, port_, machine_};
}

// The reset comes before anything that can throw. A run stopped here leaves runId_ empty, and
// AfterRun then leaves the ledger alone instead of settling the previous run's number again.
void SerialNumbers::BeforePort(const RunRequest& request) {
    layout_ = request.Origin.Serial;
    port_ = request.Parameters.PortName;
    runId_.clear();
    board_ = Board::kUntouched;
    number_ = 0;
    written_ = false;
    problem_.clear();
    if (!layout_) {
        return;
    }
    // Must come before UseSeries, or the range of a series that lives on another machine would be
    // entered in this ledger.
    CheckSeriesLivesHere(Layout(), machine_);
    ledger_.UseSeries({Layout().Counter, Layout().Store, Layout().First, Layout().Last});
}

void SerialNumbers::BeforeErase(const RunRequest& request, BeforeEraseView& view) {
    if (!layout_) {
        return;
    }
    // Set before the rules run: Keep and Reserve pass it to the ledger through Identity, and
    // AfterRun ends the run only when it is not empty.
    runId_ = view.Report.RunId;
    const catalog::SerialReading board =
        catalog::ReadSerial(Layout(), view.BoardEeprom.data(), view.BoardEeprom.size());
    if (view.FromBackup.empty()) {
        KeepRule(request, view, board);
    } else {
        BackupRules(request, view, board);
    }
}

void SerialNumbers::KeepRule(const RunRequest& request, BeforeEraseView& view,
                             const catalog::SerialReading& board) {
    const catalog::SerialLayout& layout = Layout();
    const RunParameters& parameters = request.Parameters;
    switch (board.What) {
        case catalog::SerialReading::Kind::kValid:
            // Both ends belong to the series: with 100 to 199, a board holding 199 keeps it and
            // one holding 200 stops the run.
            if (board.Number < layout.First || board.Number > layout.Last) {
                throw std::runtime_error("the board holds serial " +
                                         catalog::SerialText(layout, board.Number) + ", outside " +
                                         catalog::SerialText(layout, layout.First) + "…" +
                                         catalog::SerialText(layout, layout.Last) + " of series " +
                                         layout.Counter + StoppedBeforeEraseText(parameters));
            }
            Keep(view, board.Number);
            return;
        case catalog::SerialReading::Kind::kBlank:
            Reserve(view);
            return;
        case catalog::SerialReading::Kind::kDamaged:
            break;
    }
    // Only on purpose, and only where one person at one port can tell it is this board.
    const bool replace =
        parameters.NewSerial ||
        (parameters.OfferUnrestoredBackup &&
         view.Ask(run_question::ReplaceDamagedSerial{layout.Counter, layout.Address}));
    if (!replace) {
        throw std::runtime_error("the eeprom holds no valid serial number at " +
                                 SerialAddressText(layout.Address) +
                                 StoppedBeforeEraseText(parameters));
    }
    // Comes before Reserve, so a failure to save the damaged bytes stops the run with no number
    // taken.
    view.Log("the eeprom's damaged serial bytes are kept in " +
             Utf8FromPath(view.KeepBoardEeprom()));
    Reserve(view);
}

void SerialNumbers::BackupRules(const RunRequest& /*request*/, BeforeEraseView& view,
                                const catalog::SerialReading& board) {
    const catalog::SerialLayout& layout = Layout();
    // The ledger knows a backup by its content, so a renamed or moved file is still recognised.
    const std::optional<FileDigest> digest = DigestFile(view.FromBackup);
    if (!digest) {
        throw std::runtime_error("Cannot read " + Utf8FromPath(view.FromBackup));
    }
    const std::optional<ledger::BackupEntry> backup = ledger_.FindBackup(digest->Sha256);
    if (!backup) {
        // board_ stays kUntouched, so the later hooks enter no number for this run and AfterRun
        // only ends it.
        return;  // no run of a serial layout saved it: written as it is
    }
    const std::string number = catalog::SerialText(layout, backup->Number);
    if (backup->Counter != layout.Counter) {
        throw std::runtime_error("this backup holds serial " + number + " of series " +
                                 backup->Counter + ", not of series " + layout.Counter +
                                 "; nothing erased");
    }
    switch (board.What) {
        case catalog::SerialReading::Kind::kValid:
            // Two valid but different numbers mean two boards; writing the backup would put one
            // number on both.
            if (board.Number != backup->Number) {
                throw std::runtime_error(
                    "the board holds serial " + catalog::SerialText(layout, board.Number) +
                    ", the backup serial " + number + ": not the same board; nothing erased");
            }
            Keep(view, board.Number);
            return;
        case catalog::SerialReading::Kind::kBlank: {
            // A blank board may be the one whose update stopped, unless the number got as far
            // as a board since: then it is on that board.
            const std::optional<ledger::NumberStatus> status =
                ledger_.Status(layout.Counter, backup->Number);
            // The blank board is accepted only if the run that saved this backup is still the last
            // one to hold the number and did not get it written. If run 7 saved the backup and run
            // 9 has taken the number since, LastRunId is 9 and the backup is refused. A number the
            // ledger has no status for is refused too.
            if (!status || status->LastRunId != backup->RunId || status->WrittenByLastRun) {
                const std::string time =
                    status ? LastWrittenTime(ledger_, layout.Counter, backup->Number, *status)
                           : "an unknown time";
                throw std::runtime_error("serial " + number + " was written to a board at " + time +
                                         " and is on that board; nothing erased");
            }
            break;
        }
        case catalog::SerialReading::Kind::kDamaged:
            // In a run from a backup, view.Eeprom is the backup's image, so this asks whether the
            // damage is an earlier, interrupted write of the same backup.
            if (!TornCopyOf(layout, view.BoardEeprom, view.Eeprom)) {
                throw std::runtime_error("the eeprom holds no valid serial number at " +
                                         SerialAddressText(layout.Address) +
                                         ", nor the backup's serial " + number +
                                         "; nothing erased");
            }
            break;
    }
    // Nothing is entered in the ledger yet. EepromVerified does that once the bytes are on the
    // board, so a run that stops earlier does not claim the number as put back.
    board_ = Board::kPutBack;
    number_ = backup->Number;
    view.Report.Serial = number;
    view.Report.SerialKept = false;
}

void SerialNumbers::Keep(BeforeEraseView& view, uint64_t number) {
    // The ledger goes first: if it throws, board_ is still kUntouched and nothing is reported as
    // kept.
    ledger_.Keep(Layout().Counter, number, Identity());
    board_ = Board::kKept;
    number_ = number;
    view.Report.Serial = catalog::SerialText(Layout(), number);
    view.Report.SerialKept = true;
    view.Log("serial number " + view.Report.Serial + " kept");
}

void SerialNumbers::Reserve(BeforeEraseView& view) {
    const catalog::SerialLayout& layout = Layout();
    number_ = ledger_.Reserve(layout.Counter, Identity());
    // Set as soon as the number is taken, so that if a later step throws, AfterRun still sees a
    // reservation to settle and can release it when nothing was erased.
    board_ = Board::kReserved;
    // Into the image the backup keeps and the run writes back.
    const std::vector<uint8_t> bytes = catalog::EncodeSerial(layout, number_);
    // Keeps the copy below inside the image; a layout may not reach past the last EEPROM byte.
    if (layout.Address + bytes.size() > view.Eeprom.size()) {
        throw std::runtime_error("the serial layout of series " + layout.Counter +
                                 " lies beyond the chip's EEPROM");
    }
    std::copy(bytes.begin(), bytes.end(), view.Eeprom.begin() + layout.Address);
    view.Report.Serial = catalog::SerialText(layout, number_);
    view.Report.SerialKept = false;
}

void SerialNumbers::BeforeEraseSent(const RunRequest& /*request*/, const RunReport& report) {
    // A run that writes a backup saves no new one under a number, and an untouched run has no
    // number to enter. Kept and reserved numbers go on.
    if (!layout_ || board_ == Board::kUntouched || board_ == Board::kPutBack ||
        report.Eeprom.FromBackup) {
        return;
    }
    const std::optional<FileDigest> digest = DigestFile(report.Eeprom.Backup);
    if (!digest) {
        // Going on would leave the file unknown to FindBackup, and BackupRules would later write
        // it to a board without comparing numbers.
        throw std::runtime_error("Cannot read " + Utf8FromPath(report.Eeprom.Backup));
    }
    ledger_.EnterBackup({digest->Sha256, Layout().Counter, number_, runId_});
}

void SerialNumbers::EepromVerified(const RunRequest& /*request*/, uint32_t end, const RunLog& log) {
    // Called again as verification moves on, so written_ lets it act once. A kept number needs
    // nothing here, because Keep entered it before the erase.
    if (!layout_ || written_ || (board_ != Board::kReserved && board_ != Board::kPutBack)) {
        return;
    }
    // The layout lies in one 32-byte block; that block is verified once end has passed it.
    const uint32_t blockEnd = (Layout().Address / 32 + 1) * 32;
    if (end < blockEnd) {
        return;
    }
    // Set before the ledger call, so a failing ledger is not tried again at the next block.
    written_ = true;
    try {
        if (board_ == Board::kReserved) {
            ledger_.MarkWritten(Layout().Counter, number_, runId_);
        } else {
            // The board holds the backup's number again, bound to this run.
            ledger_.Keep(Layout().Counter, number_, Identity());
        }
    } catch (const std::exception& error) {
        // The number stays reserved; once this run ends it is in doubt, never handed out again.
        problem_ = std::string("serial ledger: ") + error.what();
    }
    // Logged even if the ledger failed, because the number is on the board either way.
    log("serial number " + catalog::SerialText(Layout(), number_) + " written");
}

std::optional<std::string> SerialNumbers::AfterRun(const RunRequest& /*request*/,
                                                   const RunReport& report) {
    if (!layout_ || runId_.empty()) {
        return std::nullopt;
    }
    std::string problem = problem_;
    try {
        // Only a reserved number is open at this point; kept and put-back numbers were entered by
        // Keep.
        if (board_ == Board::kReserved) {
            if (report.Succeeded()) {
                ledger_.Commit(Layout().Counter, number_, runId_);
            } else if (!report.Eeprom.Erased) {
                // Without an erase the new number never reached the board, so it can go back to
                // the series.
                ledger_.Release(Layout().Counter, number_, runId_);
            } else {
                // After an erase, a failed run may or may not have written the number, so it is
                // neither committed nor released.
                ledger_.MarkInDoubt(Layout().Counter, number_, runId_);
            }
        }
    } catch (const std::exception& error) {
        problem = std::string("serial ledger: ") + error.what();
    }
    // A try of its own, so that the run is ended even when settling the number failed.
    try {
        ledger_.EndRun(runId_);
    } catch (const std::exception& error) {
        // Replaces an earlier message: of several failures the last one is returned.
        problem = std::string("serial ledger: ") + error.what();
    }
    if (problem.empty()) {
        return std::nullopt;
    }
    return problem;
}

}  // namespace ostra
