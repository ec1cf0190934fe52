/*
 * Reads the EEPROM into the link's own buffer until one read equals the one directly before it,
 * and throws when the last allowed read still differs. Only neighbours are compared, so reads A,
 * B, A do not count as agreement. On a normal return the link's buffer holds the confirmed
 * content.
 */
#include "programming/EepromReads.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "programmer/RavaRava.h"

namespace ostra {

namespace {

// "in 1 byte, the first at 0x0010"
std::string DifferenceText(const std::vector<uint8_t>& before, const uint8_t* now) {
    std::size_t count = 0;
    // The size stands for no difference found; this is called only after two reads differed, so a
    // real address replaces it.
    std::size_t first = before.size();
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != now[i]) {
            first = std::min(first, i);
            ++count;
        }
    }
    char at[24];
    std::snprintf(at, sizeof at, "0x%04X", static_cast<unsigned>(first));
    return "in " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + ", the first at " +
           at;
}

}  // namespace

void ReadEepromUntilAgreed(TRavaRava& link, const std::function<void(const std::string&)>& log) {
    const auto size = static_cast<std::size_t>(link.Chip().EepromSize);
    // ReadEeprom fills this buffer anew, so the earlier read has to be kept as a copy.
    const uint8_t* image = link.EepromImage().data();
    link.ReadEeprom();
    std::vector<uint8_t> previous(image, image + size);
    // The first read is already done, so the count starts at 2: four reads give at most three
    // comparisons.
    for (int read = 2; read <= kMaxEepromReads; ++read) {
        link.ReadEeprom();
        if (std::equal(previous.begin(), previous.end(), image)) {
            return;
        }
        log("eeprom read " + std::to_string(read) + " differs from read " +
            std::to_string(read - 1) + " " + DifferenceText(previous, image) +
            (read < kMaxEepromReads ? "; reading again" : ""));
        // The newer read becomes the one that the next is measured against.
        previous.assign(image, image + size);
    }
    const std::string reads = std::to_string(kMaxEepromReads);
    log("eeprom reads never agreed twice in a row (" + reads +
        " reads): stopped before the erase, nothing was erased");
    throw EepromReadsDisagree("The EEPROM read back differently each time in " + reads +
                              " reads: the line to the programmer is unreliable. Stopped before "
                              "the erase; nothing was erased.");
}

}  // namespace ostra
