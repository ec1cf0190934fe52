#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ostra {

// Hands the lines of the run log to visit from the last to the first, without their line ends,
// until visit returns false. Reads from the end in blocks, so that a question about the latest
// runs costs no more than those lines. A missing file, or one that is not a regular file, has no
// lines; a line longer than any record could be is passed over.
void ForEachRunLogLineNewestFirst(const std::filesystem::path& file,
                                  const std::function<bool(std::string_view line)>& visit);

}  // namespace ostra
