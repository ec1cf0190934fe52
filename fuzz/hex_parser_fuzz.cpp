// Any text given to the Intel HEX reader either loads or raises a link error, and nothing is
// written outside the image.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "programmer/IntelHexParser.h"
#include "programmer/ProgError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    constexpr int32_t kCapacity = 0x40000;
    constexpr std::size_t kGuard = 64;
    std::vector<uint8_t> image(kCapacity + 2 * kGuard, 0xA5);
    try {
        int32_t loaded =
            ostra::ParseIntelHex(std::string_view(reinterpret_cast<const char*>(data), size),
                                 image.data() + kGuard, kCapacity);
        if (loaded < 0 || loaded > kCapacity) {
            std::abort();
        }
    } catch (const ostra::EProgError& error) {
        if (error.Code != ostra::kAddressOutOfRange && error.Code != ostra::kBadChecksum) {
            std::abort();
        }
    }
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (image[i] != 0xA5 || image[kGuard + kCapacity + i] != 0xA5) {
            std::abort();
        }
    }
    return 0;
}
