#include "programming/InstalledVersion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "catalog/ItemInfo.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "programming/SerialNumbers.h"
#include "programming/VersionSearch.h"

namespace ostra {

namespace {

// Where each part of the version text (the application's, the bootloader's) lies in the
// firmware file's image, and what it says there.
struct FileVersion {
    bool Loaded = false;
    std::vector<std::optional<std::size_t>> Positions;
    std::vector<std::string> Texts;
};

FileVersion SearchFile(const std::string& fileName, const std::vector<std::string>& patterns) {
    FileVersion file;
    auto image = std::make_unique<TRavaRava>();
    int32_t size = 0;
    try {
        size = image->LoadFlashFile(fileName);
    } catch (const EProgError&) {
        return file;  // the main window shows no version for such a file either
    } catch (const FirmwareFileError&) {
        return file;
    }
    file.Loaded = true;
    const uint8_t* data = image->FlashImage().data();
    for (const std::string& pattern : patterns) {
        const auto position = FindVersionPosition(data, kFlashImageSize, size, pattern);
        file.Positions.push_back(position);
        file.Texts.push_back(position ? VersionTextAt(data, kFlashImageSize, *position) : "");
    }
    return file;
}

// The chip's flash in the link's image, read block by block as far as it is needed.
class ChipFlash {
  public:
    ChipFlash(TRavaRava& link, ProgressHook progress)
        : link_(link),
          progress_(progress),
          read_(static_cast<std::size_t>(link.Chip().FlashSize / kBlockSize), false) {}

    int32_t Size() const { return link_.Chip().FlashSize; }
    const uint8_t* Data() const { return link_.FlashImage().data(); }
    int32_t BytesRead() const { return bytesRead_; }

    // Reads the blocks of [from, to) that have not been read yet; planned is how many bytes the
    // fast path means to read in all, for the progress report.
    void ReadRange(int32_t from, int32_t to, int32_t planned) {
        for (int32_t block = from / kBlockSize * kBlockSize; block < std::min(to, Size());
             block += kBlockSize) {
            const auto index = static_cast<std::size_t>(block / kBlockSize);
            if (read_[index]) {
                continue;
            }
            if (progress_.Callback != nullptr &&
                progress_.Callback(progress_.UserData, fastBytes_,
                                   std::max(planned, fastBytes_ + kBlockSize), kFlashReadRunning)) {
                throw EProgError{kAborted, 0};
            }
            link_.ReadFlashBlock(block);
            read_[index] = true;
            fastBytes_ += kBlockSize;
            bytesRead_ += kBlockSize;
        }
    }

    void FinishFastPath() {
        if (progress_.Callback != nullptr) {
            progress_.Callback(progress_.UserData, 1, 1, kFlashReadEnded);
        }
    }

    // The whole flash, with progress and abort as every flash read; the blocks the fast path
    // has read already are not read again.
    void ReadAll() {
        for (int32_t block = 0; block < Size(); block += kBlockSize) {
            if (progress_.Callback != nullptr &&
                progress_.Callback(progress_.UserData, block, Size(), kFlashReadRunning)) {
                throw EProgError{kAborted, 0};
            }
            const auto index = static_cast<std::size_t>(block / kBlockSize);
            if (!read_[index]) {
                link_.ReadFlashBlock(block);
                read_[index] = true;
                bytesRead_ += kBlockSize;
            }
        }
        if (progress_.Callback != nullptr) {
            progress_.Callback(progress_.UserData, 1, 1, kFlashReadEnded);
        }
    }

  private:
    TRavaRava& link_;
    ProgressHook progress_;
    std::vector<bool> read_;
    int32_t fastBytes_ = 0;
    int32_t bytesRead_ = 0;
};

constexpr int32_t kCompared = 5;

int32_t BlockStart(std::size_t address) {
    return static_cast<int32_t>(address) / kBlockSize * kBlockSize;
}

int32_t BlockEnd(std::size_t address) {
    return (static_cast<int32_t>(address) + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// The fast path: each part's text looked for in the blocks where the file keeps it. Nothing
// when one of them holds no fitting text there.
std::optional<std::vector<std::string>> ReadWhereFileHasIt(ChipFlash& flash,
                                                           const std::vector<std::string>& patterns,
                                                           const FileVersion& file) {
    struct Range {
        int32_t From, To;
    };
    std::vector<Range> ranges;
    int32_t planned = 0;
    for (std::size_t part = 0; part < patterns.size(); ++part) {
        const std::optional<std::size_t> at = file.Positions[part];
        if (!at || static_cast<int32_t>(*at) + kCompared > flash.Size()) {
            return std::nullopt;
        }
        // The text and the zero byte that ends it.
        const Range range{BlockStart(*at),
                          std::min(BlockEnd(*at + file.Texts[part].size() + 1), flash.Size())};
        ranges.push_back(range);
        planned += range.To - range.From;
    }

    std::vector<std::string> texts;
    for (std::size_t part = 0; part < patterns.size(); ++part) {
        const Range range = ranges[part];
        flash.ReadRange(range.From, range.To, planned);
        const std::optional<std::size_t> found = FindVersionPosition(
            flash.Data() + range.From, static_cast<std::size_t>(range.To - range.From),
            range.To - range.From, patterns[part]);
        if (!found) {
            return std::nullopt;
        }
        // A longer text than the file's runs on into the next blocks, up to its zero byte.
        const int32_t start = range.From + static_cast<int32_t>(*found);
        int32_t end = range.To;
        while (end < flash.Size() &&
               std::memchr(flash.Data() + start, 0, static_cast<std::size_t>(end - start)) ==
                   nullptr) {
            flash.ReadRange(end, end + kBlockSize, planned);
            end += kBlockSize;
        }
        texts.push_back(VersionTextAt(flash.Data(), static_cast<std::size_t>(end),
                                      static_cast<std::size_t>(start)));
    }
    flash.FinishFastPath();
    return texts;
}

}  // namespace

std::string VerdictText(InstalledVerdict verdict) {
    switch (verdict) {
        case InstalledVerdict::kUpToDate:
            return "up to date";
        case InstalledVerdict::kUpdateAvailable:
            return "update available";
        case InstalledVerdict::kNotRecognised:
            return "not recognised";
        case InstalledVerdict::kNoFirmwareFile:
            return "no firmware file";
    }
    return {};
}

std::string ReadPathText(FlashReadPath path) {
    return path == FlashReadPath::kFastPath ? "fast path" : "full read";
}

InstalledVersion ReadInstalledVersion(PortOpener& ports, const InstalledVersionQuery& query,
                                      const ChipJobReport& report) {
    const std::vector<std::string> patterns = catalog::VersionPartPatterns(query.Pattern);
    // The file first: nothing reaches the device before the input has been looked at.
    const FileVersion file = SearchFile(query.FirmwareFile, patterns);

    std::unique_ptr<TRavaRava> link = ConnectToChip(ports, query.PortName, report);
    InstalledVersion result;
    result.Chip = link->Chip().Name;
    ChipFlash flash(*link, report.Progress);

    std::optional<std::vector<std::string>> texts;
    bool recognised = false;
    if (file.Loaded) {
        texts = ReadWhereFileHasIt(flash, patterns, file);
    }
    if (texts) {
        result.Path = FlashReadPath::kFastPath;
        recognised = true;
    } else {
        result.Path = FlashReadPath::kFullRead;
        flash.ReadAll();
        texts.emplace();
        for (const std::string& pattern : patterns) {
            const auto size = static_cast<std::size_t>(flash.Size());
            const auto at = FindVersionPosition(flash.Data(), size, flash.Size(), pattern);
            if (texts->empty()) {
                recognised = at.has_value();  // the application's text names the firmware
            }
            texts->push_back(at ? VersionTextAt(flash.Data(), size, *at) : "");
        }
    }
    if (query.Serial) {
        link->ReadEeprom();
        result.Serial = SerialReadingText(
            *query.Serial, catalog::ReadSerial(*query.Serial, link->EepromImage().data(),
                                               static_cast<std::size_t>(link->Chip().EepromSize)));
    }
    link->LeaveProgrammingMode();
    result.BytesRead = flash.BytesRead();

    if (recognised) {
        result.Installed = catalog::JoinVersionParts(*texts);
    }
    if (file.Loaded) {
        result.Available = catalog::JoinVersionParts(file.Texts);
    }
    if (!recognised) {
        result.Verdict = InstalledVerdict::kNotRecognised;
    } else if (!file.Loaded) {
        result.Verdict = InstalledVerdict::kNoFirmwareFile;
    } else {
        result.Verdict = result.Installed == result.Available ? InstalledVerdict::kUpToDate
                                                              : InstalledVerdict::kUpdateAvailable;
    }
    return result;
}

}  // namespace ostra
