/*
 * Polls a board over a link of its own and turns the outcome into gone or stopped. Two misses in a
 * row and a link error end at the same return, but after an error the stop callback is asked
 * first.
 */
#include "programming/BoardPresence.h"

#include <memory>

#include "programmer/Instructions.h"
#include "programmer/RavaRava.h"

namespace ostra {

namespace {

// The signature byte that tells chips of one family apart.
constexpr uint8_t kSignatureAddress = 2;

}  // namespace

BoardDeparture WatchUntilBoardGone(PortOpener& line, const std::string& portName,
                                   const ChipInfo& chip, const std::function<void()>& seen,
                                   const std::function<bool()>& stop) {
    auto link = std::make_unique<TRavaRava>(&line);
    link->WaitStop = stop;
    bool told = false;
    try {
        link->OpenPort(portName);
        link->EnterProgrammingMode();
        // A good read resets the count, so a single bad answer is tolerated: miss, hit, miss goes
        // on, while miss, miss ends the watch.
        for (int misses = 0; misses < 2;) {
            link->SendInstruction(ReadSignatureByte(kSignatureAddress));
            if (link->InBuffer[3] == chip.Signature[1]) {
                misses = 0;
                if (!told && seen) {
                    seen();
                }
                told = true;
            } else {
                ++misses;
            }
            if (misses < 2) {
                link->PortHandle->Sleep(kBoardLookIntervalMs);
            }
            if (stop && stop()) {
                return BoardDeparture::kStopped;
            }
        }
    } catch (const EProgError&) {
        // An error raised while a stop is requested counts as a stop, not as a departed board.
        if (stop && stop()) {
            return BoardDeparture::kStopped;
        }
    }
    return BoardDeparture::kGone;
}

}  // namespace ostra
