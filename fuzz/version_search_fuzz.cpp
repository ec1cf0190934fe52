// The version search over any image and any pattern: it reads nothing outside the image (the
// image is an exact heap block, so AddressSanitizer sees every stray read) and finds what a
// plain reading of the rule finds, also through a firmware file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "programmer/RavaRava.h"
#include "programming/VersionSearch.h"

namespace {

// The rule, read literally: every position in turn, the last fitting one wins.
std::string ExpectedVersion(const std::vector<uint8_t>& image, int32_t size,
                            const std::string& pattern) {
    uint8_t p[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 5 && i < pattern.size(); ++i) {
        p[i] = static_cast<uint8_t>(pattern[i]);
    }
    std::string result;
    for (int64_t i = 0; i < size && static_cast<std::size_t>(i) + 5 <= image.size(); ++i) {
        const uint8_t* c = image.data() + i;
        const bool marker = c[3] == '*' || p[3] == '*';
        if (c[0] == p[0] && c[1] == p[1] && c[2] == p[2] && c[4] == p[4] &&
            (!marker || (c[3] == '*' && p[3] == '*'))) {
            auto end = std::find(image.begin() + i, image.end(), uint8_t{0});
            result.assign(image.begin() + i, end);
        }
    }
    return result;
}

const std::filesystem::path& ScratchFile() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto folder =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return folder / ("ostra-version-fuzz-" + std::to_string(getpid()) + ".bin");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ostra::fuzz::FuzzInput input(data, size);
    const std::string pattern = input.Text(7);
    // Candidate count: the image's own size, or any other, negative and too large included.
    const bool ownSize = input.Flag();
    const auto otherSize = static_cast<int32_t>(input.Long());
    const std::vector<uint8_t> bytes = input.Rest();
    const int32_t candidates = ownSize ? static_cast<int32_t>(bytes.size()) : otherSize;

    auto* image = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), image);
    const std::string found = ostra::FindVersion(image, bytes.size(), candidates, pattern);
    delete[] image;
    if (found != ExpectedVersion(bytes, candidates, pattern)) {
        std::abort();
    }

    // Through a file the image is padded with 0xFF to the flash image's size.
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> padded(ostra::kFlashImageSize, 0xFF);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), padded.size()), padded.begin());
    const int32_t loaded =
        static_cast<int32_t>(std::min<std::size_t>(bytes.size(), ostra::kFlashImageSize));
    if (ostra::GetFirmwareVersion(ScratchFile().string(), pattern) !=
        ExpectedVersion(padded, loaded, pattern)) {
        std::abort();
    }
    std::filesystem::remove(ScratchFile());
    return 0;
}
