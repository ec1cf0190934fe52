#pragma once

#include <string>
#include <string_view>

#include "catalog/IniDocument.h"
#include "platform/FileStamp.h"

namespace ostra::catalog {

// Reads values from the catalog file. Every read sees the file as it is at that moment;
// the parsed copy is only reused while the file is unchanged. Not for use from several
// threads at once.
class CatalogReader {
  public:
    explicit CatalogReader(std::string path);

    const std::string& Path() const { return path_; }

    // The value, or the empty text when the file, the section or the key is missing.
    std::string Read(std::string_view section, std::string_view key) const;
    // Whether the key's line exists in the section, whatever its value.
    bool Present(std::string_view section, std::string_view key) const;
    // The file as it is now, parsed, with the lines where everything stands.
    const IniDocument& Document() const { return Current(); }

  private:
    const IniDocument& Current() const;

    std::string path_;
    mutable FileStamp stamp_;
    mutable IniDocument document_;
};

}  // namespace ostra::catalog
