#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostra::layers {

// The anchor a Markdown heading gets: lower case, blanks as "-", other punctuation dropped
// ("## Installing, and which catalog is shown" is "installing-and-which-catalog-is-shown").
std::string HeadingAnchor(const std::string& heading);

struct BrokenLink {
    std::string File;  // relative to the project, with "/"
    std::string Target;
    std::string Reason;
};

// Every link of the given Markdown files ("[text](target)" and "![text](target)") to a file of
// the project, or to a heading of one, that leads nowhere. Links to web addresses are left alone.
std::vector<BrokenLink> FindBrokenLinks(const std::filesystem::path& projectRoot,
                                        const std::vector<std::string>& markdownFiles);

}  // namespace ostra::layers
