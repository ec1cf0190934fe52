#include "programming/FlashVerify.h"

#include <memory>
#include <stdexcept>

#include "programmer/RavaRava.h"

namespace ostra {

FlashComparison VerifyFlash(PortOpener& ports, const std::string& portName,
                            const std::string& firmwareFile, const ChipJobReport& report) {
    auto file = std::make_unique<TRavaRava>();
    FlashComparison comparison;
    comparison.ImageSize = file->LoadFlashFile(firmwareFile);
    if (comparison.ImageSize == 0) {
        throw std::runtime_error(firmwareFile + " holds no data to compare with");
    }

    std::unique_ptr<TRavaRava> link = ConnectToChip(ports, portName, report);
    comparison.Chip = link->Chip.Name;
    comparison.FlashSize = link->Chip.FlashSize;
    if (comparison.ImageSize > comparison.FlashSize) {
        throw std::runtime_error(firmwareFile + " holds " + std::to_string(comparison.ImageSize) +
                                 " bytes, more than the " + std::to_string(comparison.FlashSize) +
                                 " bytes of flash of the " + comparison.Chip);
    }
    link->ReadFlash();
    link->LeaveProgrammingMode();

    const uint8_t* image = file->FlashImage.data();
    const uint8_t* chip = link->FlashImage.data();
    for (int32_t block = 0; block < comparison.FlashSize; block += kBlockSize) {
        int32_t differing = 0;
        for (int32_t i = block; i < block + kBlockSize; ++i) {
            differing += image[i] != chip[i] ? 1 : 0;
        }
        if (differing == 0) {
            continue;
        }
        comparison.DifferingBytes += differing;
        if (comparison.DifferingBlocks.size() < kShownDifferingBlocks) {
            comparison.DifferingBlocks.push_back(block);
            link->DumpMismatch(image + block, chip + block, block, kBlockSize);
            comparison.Dump.insert(comparison.Dump.end(), link->MismatchLog.begin(),
                                   link->MismatchLog.end());
        }
    }
    return comparison;
}

}  // namespace ostra
