// Writes the demo's firmware files: small AVR-like images that carry their version texts where
// the catalog's patterns find them, as Intel HEX and as raw binary.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programmer/HexWriter.h"

namespace {

// Address is a byte address in flash, not a word address.
struct Region {
    uint32_t Address;
    std::vector<uint8_t> Bytes;
};

// CodeSize must leave room for the version text, which starts 64 bytes before the end: at most 63
// characters and the closing zero. A bootloader text has 48 bytes, so at most 47 characters.
struct DemoFirmware {
    const char* FileName;
    uint32_t Seed;
    uint32_t CodeSize;
    const char* Version;
    const char* Bootloader;  // nullptr: no bootloader section
};

// Flash words of a plausible program: a vector table of jumps, then code-like bytes.
std::vector<uint8_t> CodeImage(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> code(size);
    uint32_t state = seed;
    for (uint32_t i = 0; i < size; ++i) {
        // A linear congruential generator whose unsigned overflow simply wraps, so a seed gives
        // the same bytes on every run. Bits 16 to 23 are used because the lowest bits of such a
        // generator repeat after very few steps.
        state = state * 1103515245u + 12345u;
        code[i] = static_cast<uint8_t>(state >> 16);
    }
    // Each entry is a four-byte AVR jmp, low byte first. Entry 0 jumps to word 0x0070, which is
    // byte 0xE0 and so lies beyond the 28 * 4 = 112 bytes of the table. The second condition stops
    // the table early in a tiny image.
    for (uint32_t vector = 0; vector < 28 && vector * 4 + 3 < size; ++vector) {
        code[vector * 4] = 0x0C;
        code[vector * 4 + 1] = 0x94;
        code[vector * 4 + 2] = static_cast<uint8_t>(0x70 + vector);
        code[vector * 4 + 3] = 0x00;
    }
    return code;
}

// The loop runs one step past the text to write its closing zero. Nothing here grows the image, so
// it must already hold text.size() + 1 bytes from the given position.
void PutText(std::vector<uint8_t>& image, uint32_t at, const std::string& text) {
    for (std::size_t i = 0; i <= text.size(); ++i) {
        image[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
}

std::vector<Region> Regions(const DemoFirmware& firmware) {
    std::vector<Region> regions;
    std::vector<uint8_t> application = CodeImage(firmware.CodeSize, firmware.Seed);
    // For a CodeSize of 6144 the text starts at 6080, or 0x17C0. It goes in after the generated
    // bytes, which would otherwise overwrite it.
    PutText(application, firmware.CodeSize - 64, firmware.Version);
    regions.push_back({0, application});
    if (firmware.Bootloader != nullptr) {
        // The boot section at the top of a 64 KiB chip.
        std::vector<uint8_t> boot = CodeImage(1024, firmware.Seed ^ 0xB007u);
        // Offset 976 in the section becomes flash address 0xF3D0 once the region is placed at
        // 0xF000.
        PutText(boot, 1024 - 48, firmware.Bootloader);
        regions.push_back({0xF000, boot});
    }
    return regions;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool WriteHex(const std::filesystem::path& path, const std::vector<Region>& regions) {
    std::string text;
    const std::string endRecord = ":00000001FF\r\n";
    for (const Region& region : regions) {
        std::string part =
            ostra::FormatIntelHex(region.Bytes.data(), region.Bytes.size(), region.Address);
        // An end record closes the whole file, so one left between two regions would cut off the
        // bootloader. Each part loses its own, and a single one follows the last region.
        if (EndsWith(part, endRecord)) {
            part.resize(part.size() - endRecord.size());
        }
        text += part;
    }
    text += endRecord;
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing brings out write errors still hidden in the buffer. A file that couldn't be opened
    // also gives false here, as the stream stays failed.
    return static_cast<bool>(out.flush());
}

bool WriteBin(const std::filesystem::path& path, const std::vector<Region>& regions) {
    std::vector<uint8_t> image;
    for (const Region& region : regions) {
        // Gaps are filled with 0xFF, the value of erased flash. A 1024-byte region at 0xF000 makes
        // the image 62464 bytes long, however little lies below it.
        if (image.size() < region.Address + region.Bytes.size()) {
            image.resize(region.Address + region.Bytes.size(), 0xFF);
        }
        std::copy(region.Bytes.begin(), region.Bytes.end(), image.begin() + region.Address);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out.flush());
}

const DemoFirmware kFirmware[] = {
    {"kd7_main.hex", 0x4B443701, 6144, "K71-V 2.4.1 (2024-05-14)", "K71*V 1.2 boot"},
    // The previous release of the KD-7 main board, which no item names: a board to start
    // ostra-sim with when trying "Installed" and "update available".
    {"kd7_main-2.3.0.hex", 0x4B443700, 5632, "K71-V 2.3.0 (2023-11-02)", "K71*V 1.2 boot"},
    {"kd7_panel.bin", 0x4B443702, 3072, "K7P-V 1.08", nullptr},
    {"rt2_tuner.hex", 0x52543203, 8192, "RT2-V 3.0.2", nullptr},
    {"psu_monitor.hex", 0x50534D04, 2048, "PSM-V 0.9", nullptr},
    {"test_adapter.bin", 0x54414405, 1536, "TAD-V 1.0 production", nullptr},
    {"display.hex", 0x44535006, 4096, "DSP-V 1.3.0", nullptr},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const DemoFirmware& firmware : kFirmware) {
        const std::filesystem::path path = folder / firmware.FileName;
        // Names without the .bin ending are written as Intel HEX.
        const bool written = EndsWith(firmware.FileName, ".bin")
                                 ? WriteBin(path, Regions(firmware))
                                 : WriteHex(path, Regions(firmware));
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
