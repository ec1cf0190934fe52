// Loading a full 256 KiB firmware file, as the programming run and every version search do.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "programming/VersionSearch.h"

namespace {

// A full image in 16-byte records as compilers' objcopy writes them: about 720 KB of text.
constexpr std::size_t kObjcopyRecordLength = 16;

// Writes one image in both formats, Intel HEX and raw binary, so that the benchmarks load the same
// content and differ only in the parsing. The library calls SetUp and TearDown around each run of
// a benchmark, outside the timed loop.
class FirmwareFiles : public benchmark::Fixture {
  public:
    void SetUp(const benchmark::State&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostra-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;

        // The fixed seed gives the same image in every run, so timings can be compared.
        std::mt19937 generator(1);
        std::vector<uint8_t> image(ostra::kFlashImageSize);
        for (uint8_t& b : image) {
            // No zero bytes: the version text below ends at the one zero that follows it.
            b = static_cast<uint8_t>(generator() % 255 + 1);
        }
        const std::string version = "KDF1-2.05";
        // The nine characters fill 0x3F000 to 0x3F008 and the zero goes to 0x3F009, in the last 4
        // KiB of a 256 KiB image. The image must reach past that offset.
        std::copy(version.begin(), version.end(), image.begin() + 0x3F000);
        image[0x3F000 + version.size()] = 0;

        HexFile = (folder_ / "fw.hex").string();
        BinFile = (folder_ / "fw.bin").string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a benchmark opens it.
        std::ofstream(HexFile, std::ios::binary)
            << ostra::FormatIntelHex(image.data(), image.size(), 0, kObjcopyRecordLength);
        std::ofstream(BinFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }

    void TearDown(const benchmark::State&) override { std::filesystem::remove_all(folder_); }

    std::string HexFile;
    std::string BinFile;

  private:
    std::filesystem::path folder_;
};

BENCHMARK_DEFINE_F(FirmwareFiles, LoadHex256KiB)(benchmark::State& state) {
    // Made once, outside the loop, so that its construction is not timed and each pass loads into
    // the same object.
    auto link = std::make_unique<ostra::TRavaRava>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(link->LoadFlashFile(HexFile));
    }
    // The rate counts the characters of the HEX text, not the bytes they decode to. For equal load
    // times it would show about 2.7 times the binary benchmark's rate, so compare the times
    // instead.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(HexFile)));
}

BENCHMARK_DEFINE_F(FirmwareFiles, LoadBin256KiB)(benchmark::State& state) {
    auto link = std::make_unique<ostra::TRavaRava>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(link->LoadFlashFile(BinFile));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ostra::kFlashImageSize);
}

// Passes only the path, so each pass pays for whatever the search does with the file, and no link
// object is kept between passes.
BENCHMARK_DEFINE_F(FirmwareFiles, LoadAndSearchHex256KiB)(benchmark::State& state) {
    for (auto _ : state) {
        const std::string version = ostra::GetFirmwareVersion(HexFile, "KDF+-");
        // Checks the answer on each pass, so that a search that misses the text ends as an error
        // and not as a fast time. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (version != "KDF1-2.05") {
            state.SkipWithError("version text not found");
            break;
        }
        benchmark::DoNotOptimize(version);
    }
}

BENCHMARK_REGISTER_F(FirmwareFiles, LoadHex256KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(FirmwareFiles, LoadBin256KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(FirmwareFiles, LoadAndSearchHex256KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
