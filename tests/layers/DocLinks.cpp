/*
 * Finds links in Markdown text that lead nowhere. A regular expression takes the target out of
 * each link; what stands before "#" is looked for on disk from the linking file's folder, and what
 * stands after it must be among the anchors of the linked file's headings. Headings are turned
 * into anchors by HeadingAnchor, so its spelling decides which links count as good.
 */
#include "layers/DocLinks.h"

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace ostra::layers {

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> AnchorsOf(const fs::path& markdown) {
    std::set<std::string> anchors;
    std::istringstream lines(FileText(markdown));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of('#');
        // At least one "#" and then a blank: "## Ending a run" gives position 2, while "#tag", a
        // row of "#" alone and plain text are passed over.
        if (text != 0 && text != std::string::npos && line[text] == ' ') {
            anchors.insert(HeadingAnchor(line.substr(text + 1)));
        }
    }
    return anchors;
}

}  // namespace

std::string HeadingAnchor(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for bytes from 0x80 up, such as those of UTF-8 letters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            anchor += '-';
        } else if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
            anchor += static_cast<char>(std::tolower(byte));
        }
    }
    return anchor;
}

std::vector<BrokenLink> FindBrokenLinks(const fs::path& projectRoot,
                                        const std::vector<std::string>& markdownFiles) {
    static const std::regex link(R"(\]\(([^)\s]+)\))");
    std::vector<BrokenLink> broken;
    for (const std::string& file : markdownFiles) {
        const fs::path source = projectRoot / file;
        const std::string text = FileText(source);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), link);
             match != std::sregex_iterator(); ++match) {
            const std::string target = (*match)[1].str();
            if (target.find("://") != std::string::npos || target.starts_with("mailto:")) {
                continue;
            }
            const std::size_t hash = target.find('#');
            const std::string path = target.substr(0, hash);
            // A target such as "#read-me" has no path and means the linking file itself.
            const fs::path linked = path.empty() ? source : source.parent_path() / path;
            if (!fs::exists(linked)) {
                broken.push_back({file, target, "no such file"});
            } else if (hash != std::string::npos &&
                       !AnchorsOf(linked).contains(target.substr(hash + 1))) {
                broken.push_back({file, target, "no such heading"});
            }
        }
    }
    return broken;
}

}  // namespace ostra::layers
