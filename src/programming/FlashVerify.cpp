/*
 * Compares a chip's whole flash with a firmware file by means of two link objects: one without a
 * port that only holds the loaded file, and one connected to the chip that holds what was read.
 * With separate images, reading the chip cannot overwrite the file's data. Programming mode is
 * left before the comparison, which needs only memory.
 */
#include "programming/FlashVerify.h"

#include <memory>

#include "programmer/RavaRava.h"
#include "programming/RunChecks.h"

namespace ostra {

FlashComparison VerifyFlash(PortOpener& ports, const std::string& portName,
                            const std::string& firmwareFile, const ChipJobReport& report) {
    auto file = std::make_unique<TRavaRava>();
    FlashComparison comparison;
    comparison.ImageSize = file->LoadFlashFile(firmwareFile);
    CheckFirmwareHasData(firmwareFile, comparison.ImageSize);

    std::unique_ptr<TRavaRava> link = ConnectToChip(ports, portName, report);
    comparison.Chip = link->Chip().Name;
    comparison.FlashSize = link->Chip().FlashSize;
    // The flash size is known only once the chip is identified, so this check cannot come before
    // the connection.
    CheckFirmwareFits(comparison.ImageSize, link->Chip());
    link->ReadFlash();
    link->LeaveProgrammingMode();

    const uint8_t* image = file->FlashImage().data();
    const uint8_t* chip = link->FlashImage().data();
    // The inner loop takes whole blocks, so the flash size must be a multiple of kBlockSize.
    for (int32_t block = 0; block < comparison.FlashSize; block += kBlockSize) {
        int32_t differing = 0;
        for (int32_t i = block; i < block + kBlockSize; ++i) {
            differing += image[i] != chip[i] ? 1 : 0;
        }
        if (differing == 0) {
            continue;
        }
        comparison.DifferingBytes += differing;
        // Only the dump is limited: with six differing blocks four are shown, but the bytes of all
        // six are counted.
        if (comparison.DifferingBlocks.size() < kShownDifferingBlocks) {
            comparison.DifferingBlocks.push_back(block);
            link->DumpMismatch(image + block, chip + block, block, kBlockSize);
            comparison.Dump.insert(comparison.Dump.end(), link->MismatchLog().begin(),
                                   link->MismatchLog().end());
        }
    }
    return comparison;
}

}  // namespace ostra
