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

    // Where things stand in the file, for whoever has to mend it. Lines count from 1; a CR LF
    // pair ends one line, as does a lone CR or LF.
    struct SectionLine {
        std::string Name;
        int Line = 0;
    };
    struct KeyLine {
        std::string Name;
        int Line = 0;
        bool HasValue = false;  // false: a line without "=", which only hides later ones
    };
    // Every section line in file order, a repeated name as often as it stands there.
    std::vector<SectionLine> SectionLines() const;
    // The lines of the section that lookups read (the first of the name), in file order.
    std::vector<KeyLine> KeyLines(std::string_view section) const;
    // The line of the section that lookups read, and of the key's line they read; 0 for none.
    int SectionLineOf(std::string_view section) const;
    int KeyLineOf(std::string_view section, std::string_view key) const;

  private:
    struct Line {
        std::string Name;
        std::optional<std::string> Value;  // none: a line without "="
        int Number = 0;
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
        int Number = 0;  // 0: the lines before the first section, which no lookup reaches
    };

    const Line* FindLine(std::string_view section, std::string_view key) const;

    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
};

}  // namespace ostra::catalog
