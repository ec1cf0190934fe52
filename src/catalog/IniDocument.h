#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra::catalog {

// The parsed form of an INI file, with the lookup rules of the Windows profile-string
// functions (as Wine's kernel32 implements them).
class IniDocument {
  public:
    // Values are cut to this many characters, the reading buffer of the original program.
    static constexpr std::size_t kMaxValueLength = 2047;

    IniDocument() = default;
    static IniDocument Parse(std::string_view fileBytes);

    // The value, without enclosing quotation marks, or the empty text when it is missing.
    std::string Read(std::string_view section, std::string_view key) const;
    // Whether the section has a "key=" line for the key, whatever its value.
    bool Present(std::string_view section, std::string_view key) const;

  private:
    struct Line {
        std::string Name;
        std::optional<std::string> Value;  // none: a line without "="
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
    };

    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
};

}  // namespace ostra::catalog
