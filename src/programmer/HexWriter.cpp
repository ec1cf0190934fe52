/*
 * Turns a block of memory into Intel HEX text and can store that text in a file. FormatIntelHex
 * cuts the data into records and hands each to AppendRecord, which adds the framing and checksum
 * to one growing string. WriteIntelHexFile builds the whole text before it opens the file, so
 * rejected arguments leave an existing file untouched.
 */
#include "programmer/HexWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "programmer/IntelHexRecords.h"

namespace ostra {

namespace {

constexpr uint64_t kSegmentSize = 0x10000;

void AppendByte(std::string& out, uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[value >> 4]);
    out.push_back(kDigits[value & 0x0F]);
}

// count must fit in one byte; data may be null when count is 0, as for the end record.
void AppendRecord(std::string& out, uint8_t type, uint16_t offset, const uint8_t* data,
                  std::size_t count) {
    const auto offsetHigh = static_cast<uint8_t>(offset >> 8);
    const auto offsetLow = static_cast<uint8_t>(offset & 0xFF);
    uint8_t sum = static_cast<uint8_t>(count + offsetHigh + offsetLow + type);
    out.push_back(':');
    AppendByte(out, static_cast<uint8_t>(count));
    AppendByte(out, offsetHigh);
    AppendByte(out, offsetLow);
    AppendByte(out, type);
    for (std::size_t i = 0; i < count; ++i) {
        AppendByte(out, data[i]);
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    // The two's complement makes all bytes of the record add up to 0 modulo 256: the end record
    // sums to 01, so its checksum is FF.
    AppendByte(out, static_cast<uint8_t>(-sum));
    out += "\r\n";
}

}  // namespace

std::string FormatIntelHex(const uint8_t* data, std::size_t size, uint32_t baseAddress,
                           std::size_t recordLength) {
    if (recordLength < 1 || recordLength > 255) {
        throw std::invalid_argument("Intel HEX records hold 1 to 255 bytes");
    }
    // Added in 64 bits, since a 32-bit sum could wrap and pass. Data ending exactly at 4 GiB is
    // accepted.
    if (baseAddress + static_cast<uint64_t>(size) > (uint64_t{1} << 32)) {
        throw std::invalid_argument("Intel HEX addresses end at 4 GiB");
    }

    std::string out;
    // A record takes 13 characters besides its data digits, and a base record 17. This is only a
    // reservation; the string still grows if more is needed.
    out.reserve((size / recordLength + 2) * (recordLength * 2 + 13) + size / kSegmentSize * 17);
    uint64_t upper = 0;  // the upper address bits a reader assumes before any base record
    std::size_t done = 0;
    while (done < size) {
        const uint64_t address = baseAddress + static_cast<uint64_t>(done);
        if (address / kSegmentSize != upper) {
            upper = address / kSegmentSize;
            const uint8_t value[2] = {static_cast<uint8_t>(upper >> 8),
                                      static_cast<uint8_t>(upper & 0xFF)};
            AppendRecord(out, hex::kExtendedLinearAddress, 0, value, 2);
        }
        // Other readers wrap the offset at 64 KiB, so no record may cross that boundary.
        const uint64_t toBoundary = kSegmentSize - address % kSegmentSize;
        // With 32-byte records, 32 bytes from 0xFFF0 become 16 at offset FFF0, a base record of
        // 0001, then 16 at offset 0000. toBoundary is at least 1, so the loop always advances.
        const auto count =
            static_cast<std::size_t>(std::min<uint64_t>({recordLength, size - done, toBoundary}));
        AppendRecord(out, hex::kDataRecord, static_cast<uint16_t>(address % kSegmentSize),
                     data + done, count);
        done += count;
    }
    AppendRecord(out, hex::kEndRecord, 0, nullptr, 0);
    return out;
}

void WriteIntelHexFile(const std::string& fileName, const uint8_t* data, std::size_t size,
                       uint32_t baseAddress) {
    const std::string text = FormatIntelHex(data, size, baseAddress);
    auto fail = [&fileName](int error) {
        throw std::runtime_error("Cannot write " + fileName + ": " + std::strerror(error));
    };
    // Binary mode keeps the CR LF endings as formatted. The pointer closes the file if a failed
    // write throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) {
        fail(errno);
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        fail(errno);
    }
    // Closing flushes buffered bytes, so a write error may first show here; release() prevents a
    // second close.
    if (std::fclose(file.release()) != 0) {
        fail(errno);
    }
}

}  // namespace ostra
