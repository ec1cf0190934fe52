// Complete updates with the line failing at every byte position of the exchange: cut, a wrong
// echo, stray bytes. Every position must end with the right error, a closed port, no wait past
// the link's time-outs, and the device's EEPROM either untouched or in a backup that restores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "faults/FaultedUpdate.h"
#include "programming/ErrorText.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;

enum class LineFault { kCut, kWrongEcho, kStrayBytes };

struct LineFaultCase {
    const char* Name;
    LineFault Fault;
    int32_t Code;  // the error every position before the end must give
};

const LineFaultCase kCut{"line cut", LineFault::kCut, kNotConnected};
const LineFaultCase kWrongEcho{"wrong echo", LineFault::kWrongEcho, kBadEcho};
const LineFaultCase kStrayBytes{"stray bytes", LineFault::kStrayBytes, kBadEcho};

// The texts as the user reads them.
std::string TextOf(int32_t code) {
    switch (code) {
        case kNotConnected:
            return "Programmer not connected.";
        case kBadEcho:
            return "Programmer Error. (Bad echo)";
        case kUnknownChip:
            return "Unknown chip type.";
        default:
            return "?";
    }
}

// Stray bytes ahead of a signature answer shift it: the chip reads as unknown before an echo
// check could notice, and nothing has been written yet.
int32_t ExpectedCode(const LineFaultCase& fault, const RunRecord& record) {
    if (fault.Fault == LineFault::kStrayBytes && record.Step == "reading chip type..." &&
        record.Result.Code == kUnknownChip) {
        return kUnknownChip;
    }
    return fault.Code;
}

// A firmware with no blank 32-byte block over the given span.
std::vector<uint8_t> FirmwareOf(std::size_t size) {
    std::vector<uint8_t> firmware(size);
    for (std::size_t i = 0; i < size; ++i) {
        firmware[i] = static_cast<uint8_t>((i * 13 + 1) % 251);
    }
    return firmware;
}

// Data at the start and on both sides of the 128 KiB boundary, blank elsewhere.
std::vector<uint8_t> FirmwareAcross128KiB() {
    std::vector<uint8_t> firmware(0x20100, 0xFF);
    const std::vector<uint8_t> data = FirmwareOf(0x200);
    std::copy_n(data.begin(), 0x100, firmware.begin());
    std::copy(data.begin(), data.end(), firmware.begin() + 0x1FF00);
    return firmware;
}

void Apply(sim::Faults& faults, LineFault fault, uint64_t position) {
    switch (fault) {
        case LineFault::kCut:
            faults.DeadAfter = position;
            break;
        case LineFault::kWrongEcho:
            faults.BadEchoAfter = position;
            break;
        case LineFault::kStrayBytes:
            faults.GarbageAfter = position;
            break;
    }
}

// Outcomes counted by the step the run had reached.
class PhaseTable {
  public:
    void Count(const RunRecord& record, bool restored, bool wrongBackup) {
        Row& row = Find(record.Step, record.Erased);
        ++row.Positions;
        ++row.Codes[record.Result.Outcome == RunOutcome::kSucceeded ? -1 : record.Result.Code];
        row.Restored += restored ? 1 : 0;
        row.WrongBackups += wrongBackup ? 1 : 0;
    }

    std::string Print(const std::string& title) const {
        std::ostringstream out;
        out << title << "\n"
            << std::left << std::setw(36) << "  step reached" << std::setw(8) << "erase"
            << std::setw(11) << "positions" << std::setw(26) << "outcome" << std::setw(17)
            << "backup restored"
            << "wrong backup\n";
        for (const Row& row : rows_) {
            std::string outcome;
            for (const auto& [code, count] : row.Codes) {
                outcome += (outcome.empty() ? "" : ", ") +
                           (code < 0 ? std::string("ok") : "code " + std::to_string(code)) + " x" +
                           std::to_string(count);
            }
            out << "  " << std::setw(34) << row.Step << std::setw(8)
                << (row.Erased ? "after" : "before") << std::setw(11) << row.Positions
                << std::setw(26) << outcome << std::setw(17)
                << (row.Erased && row.Codes.count(-1) == 0 ? std::to_string(row.Restored) : "-")
                << (row.Erased && row.Codes.count(-1) == 0 ? std::to_string(row.WrongBackups) : "-")
                << "\n";
        }
        return out.str();
    }

  private:
    struct Row {
        std::string Step;
        bool Erased = false;
        int Positions = 0;
        std::map<int32_t, int> Codes;
        int Restored = 0;
        int WrongBackups = 0;  // the backup holds other bytes than the chip had
    };

    Row& Find(const std::string& step, bool erased) {
        for (Row& row : rows_) {
            if (row.Step == step && row.Erased == erased) {
                return row;
            }
        }
        rows_.push_back(Row{step, erased, 0, {}, 0, 0});
        return rows_.back();
    }

    std::vector<Row> rows_;  // in the order the run reaches the steps
};

struct SweepCase {
    const char* Chip;
    LineFaultCase Case;
    // Every position when empty; otherwise this range and every Stride-th position elsewhere.
    int32_t DenseFrom = -1;
    int32_t DenseTo = -1;
    uint64_t Stride = 1;
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, every_position_ends_with_its_error_and_the_eeprom_kept) {
    const SweepCase& sweep = GetParam();
    const std::string chip = sweep.Chip;
    FaultedUpdate update({chip, chip == "ATmega2560" ? FirmwareAcross128KiB()
                                                     : FirmwareOf(static_cast<std::size_t>(
                                                           FindChipByName(chip)->FlashSize))});
    const uint64_t total = update.HealthyBytes();
    const uint64_t denseFrom = sweep.DenseFrom < 0 ? 0 : update.BytesBeforeFlashAt(sweep.DenseFrom);
    const uint64_t denseTo = sweep.DenseTo < 0 ? total : update.BytesBeforeFlashAt(sweep.DenseTo);
    ASSERT_GT(total, 1000u);
    ASSERT_LT(denseFrom, denseTo);

    PhaseTable table;
    int positions = 0;
    // Stray bytes need a received byte to follow, so their sweep starts after the first one.
    // The last position is past the whole exchange: that run must succeed.
    const uint64_t first = sweep.Case.Fault == LineFault::kStrayBytes ? 1 : 0;
    for (uint64_t position = first; position <= total; ++position) {
        const bool dense = position >= denseFrom && position < denseTo;
        if (!dense && position % sweep.Stride != 0 && position != total) {
            continue;
        }
        ++positions;
        update.PrepareChip();
        Apply(update.Programmer().Fault(), sweep.Case.Fault, position);
        const RunRecord record = update.Run();
        SCOPED_TRACE(std::string(sweep.Case.Name) + " after byte " + std::to_string(position) +
                     ", step " + record.Step);

        ASSERT_TRUE(record.PortClosed);
        if (position == total) {
            ASSERT_EQ(record.Result.Outcome, RunOutcome::kSucceeded);
            EXPECT_TRUE(update.ChipUpdated());
            table.Count(record, false, false);
            continue;
        }
        ASSERT_EQ(record.Result.Outcome, RunOutcome::kProgError);
        const int32_t code = ExpectedCode(sweep.Case, record);
        ASSERT_EQ(record.Result.Code, code);
        EXPECT_EQ(record.Result.Message, TextOf(code));
        EXPECT_EQ(ErrorText(code), TextOf(code));

        // A healthy run's waits, plus at most one read left to run out its time-out.
        if (sweep.Case.Fault == LineFault::kCut) {
            EXPECT_EQ(record.ShortReads, 1);
            EXPECT_LE(record.ElapsedUs,
                      update.HealthyElapsedUs() + ReadTimeoutUs(record.ShortReadAsked));
            EXPECT_GE(record.ElapsedUs, ReadTimeoutUs(record.ShortReadAsked));
        } else {
            EXPECT_EQ(record.ShortReads, 0);
            EXPECT_LE(record.ElapsedUs, update.HealthyElapsedUs());
        }

        bool restored = false;
        bool wrongBackup = false;
        if (record.Erased) {
            ASSERT_TRUE(record.Backup.has_value());
            ASSERT_GE(record.Log.size(), 2u);
            EXPECT_EQ(record.Log[record.Log.size() - 2],
                      "eeprom backup kept in " + record.Backup->string());
            EXPECT_THAT(record.Log.back(), HasSubstr("--eeprom-from " + record.Backup->string()));
            // Only reads that agree go into a backup: stray bytes cannot shift it any more.
            wrongBackup = update.BackupContents(*record.Backup) != update.EepromBefore();
            EXPECT_FALSE(wrongBackup);
            restored = update.RestoreAndCompare(*record.Backup);
            EXPECT_TRUE(restored);
        } else {
            EXPECT_FALSE(record.Backup.has_value());
            EXPECT_TRUE(update.ChipUntouched());
            EXPECT_EQ(record.Log.back(), "programming interrupted: " + TextOf(code));
        }
        table.Count(record, restored, wrongBackup);
        if (HasFatalFailure()) {
            return;
        }
    }
    std::cout << table.Print(chip + ", " + sweep.Case.Name + ": " + std::to_string(positions) +
                             " positions of " + std::to_string(total + 1));
}

// The ATmega2560 sample: every position of the pages on both sides of 0x20000, and every
// 97th byte elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Positions, FaultSweep,
    ::testing::Values(SweepCase{"ATtiny13", kCut}, SweepCase{"ATtiny13", kWrongEcho},
                      SweepCase{"ATtiny13", kStrayBytes}, SweepCase{"AT90S2313", kCut},
                      SweepCase{"AT90S2313", kWrongEcho}, SweepCase{"AT90S2313", kStrayBytes},
                      SweepCase{"ATmega2560", kCut, 0x1FF80, 0x20080, 97},
                      SweepCase{"ATmega2560", kWrongEcho, 0x1FF80, 0x20080, 97},
                      SweepCase{"ATmega2560", kStrayBytes, 0x1FF80, 0x20080, 97}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
        std::string name = std::string(info.param.Chip) + "_" + info.param.Case.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace ostra::test
