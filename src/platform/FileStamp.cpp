#include "platform/FileStamp.h"

#include <algorithm>

namespace ostra {

namespace {

// File systems stamp times with a coarse clock (FAT even to two seconds).
constexpr std::int64_t kStampGranularityNs = 3'000'000'000;

}  // namespace

bool MayChangeUnseen(const FileStamp& stamp, std::int64_t nowNs) {
    const std::int64_t latest = std::max(stamp.ModifiedNs, stamp.ChangedNs);
    return nowNs - latest < kStampGranularityNs;
}

}  // namespace ostra
