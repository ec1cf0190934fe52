#include "catalog/CatalogReader.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/Utf8Path.h"

namespace ostra::catalog {

CatalogReader::CatalogReader(std::string path) : path_(std::move(path)) {}

const IniDocument& CatalogReader::Current() const {
    const FileStamp stamp = StampOf(path_);
    if (stamp_.Exists && stamp == stamp_ && !MayChangeUnseen(stamp)) {
        return document_;
    }
    // A file that cannot be read counts as missing, as it does for the platform's reader.
    std::string bytes;
    if (stamp.Exists) {
        std::ifstream file(PathFromUtf8(path_), std::ios::binary);
        if (file) {
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    document_ = IniDocument::Parse(bytes);
    // Taken before the read: an edit during the read gives a new stamp, and the next
    // read parses again.
    stamp_ = stamp;
    return document_;
}

std::string CatalogReader::Read(std::string_view section, std::string_view key) const {
    return Current().Read(section, key);
}

bool CatalogReader::Present(std::string_view section, std::string_view key) const {
    return Current().Present(section, key);
}

}  // namespace ostra::catalog
