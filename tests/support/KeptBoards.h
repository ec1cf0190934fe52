#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/SimProcess.h"

namespace ostra::test {

// A board that ostra-sim's board line keeps in a folder of its own: its memories live there
// between runs and simulators. KillAt: where its first run is killed.
struct KeptBoard {
    std::filesystem::path Folder;
    std::string KillAt;
};

// One board's simulator, on the board's kept memories.
inline std::unique_ptr<SimProcess> ServeKeptBoard(const KeptBoard& board, const std::string& chip,
                                                  std::vector<std::string> more = {}) {
    std::vector<std::string> options = {
        "--chip", chip, "--boards", "1", "--boards-from", board.Folder.string()};
    options.insert(options.end(), more.begin(), more.end());
    return std::make_unique<SimProcess>(options);
}

// The board's memories as kept: flash, then EEPROM.
inline std::vector<uint8_t> KeptBoardBytes(const KeptBoard& board) {
    std::ifstream in(board.Folder / "board-1.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CRC-16/MCRF4XX, worked out here rather than taken from the code under test.
inline uint16_t Crc16(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The number in four binary bytes (low first) and their CRC at EEPROM address, if the layout
// reads as one. kept: the board's memories as KeptBoardBytes gives them.
inline std::optional<uint64_t> NumberInEeprom(const std::vector<uint8_t>& kept,
                                              std::size_t flashSize, uint32_t address) {
    if (kept.size() < flashSize + address + 6) {
        return std::nullopt;
    }
    const uint8_t* layout = kept.data() + flashSize + address;
    const uint16_t check = static_cast<uint16_t>(layout[4] | (layout[5] << 8));
    if (Crc16(layout, 4) != check) {
        return std::nullopt;
    }
    return uint64_t{layout[0]} | (uint64_t{layout[1]} << 8) | (uint64_t{layout[2]} << 16) |
           (uint64_t{layout[3]} << 24);
}

// Kill points at `count` byte counts of a run `wholeRun` bytes long on the wire, one inside each
// count-th of it, drawn from the seed.
inline std::vector<std::string> ByteKillPoints(uint64_t wholeRun, uint64_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::string> points;
    for (uint64_t slice = 0; slice < count; ++slice) {
        std::uniform_int_distribution<uint64_t> within(slice * wholeRun / count + 1,
                                                       (slice + 1) * wholeRun / count - 1);
        points.push_back("bytes:" + std::to_string(within(random)));
    }
    return points;
}

}  // namespace ostra::test
