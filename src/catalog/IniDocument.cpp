#include "catalog/IniDocument.h"

#include <algorithm>

#include "catalog/CatalogText.h"

namespace ostra::catalog {

// What Windows does where the file is not plain, learnt from Wine's profile functions
// (kernel32 profile.c) and their conformance tests:
// - a UTF-8 byte-order mark is skipped; UTF-16 files with a mark are read as UTF-16;
// - a line ends at CR or LF, so CR LF and lone CR files read alike;
// - blanks (tab, LF, VT, FF, CR, ^Z, space) around lines, names and values are dropped;
// - a section name runs from "[" to the last "]" on its line; a "[" line without "]"
//   is an ordinary key line;
// - lines before the first section belong to a nameless section that no lookup reaches;
// - only the first section of a name is searched: a repeated section is never read;
// - within it the first line of a key wins, and a line without "=" counts for the
//   lookup too: it reads as missing and hides a later line of that key from reads;
// - such lines, and key names beginning with ";", are not listed as keys of the section,
//   so they are not present; ";" lines are otherwise ordinary keys, never comments;
// - a zero byte ends the name or value it stands in.

namespace {

bool IsBlank(char c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == ' ';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string UpToZeroByte(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNames(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// Line ends between two lines: CR LF counts once, a lone CR or LF once each.
int LineEndsIn(std::string_view breaks) {
    int count = 0;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        if (breaks[i] == '\n' || i + 1 == breaks.size() || breaks[i + 1] != '\n') {
            ++count;
        }
    }
    return count;
}

std::string TextOfFile(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::string(bytes.substr(3));
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        return Utf16ToUtf8(bytes.substr(2), false);
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        return Utf16ToUtf8(bytes.substr(2), true);
    }
    return std::string(bytes);
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view fileBytes) {
    const std::string text = TextOfFile(fileBytes);
    const std::string_view all(text);

    IniDocument document;
    document.sections_.push_back(Section{});
    std::size_t next = 0;
    int lineNumber = 1;
    while (next < all.size()) {
        const std::size_t end = std::min(all.find_first_of("\r\n", next), all.size());
        const std::string_view line = Trim(all.substr(next, end - next));
        const int number = lineNumber;
        next = std::min(all.find_first_not_of("\r\n", end), all.size());
        lineNumber += LineEndsIn(all.substr(end, next - end));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                document.sections_.push_back(
                    Section{UpToZeroByte(Trim(line.substr(1, close - 1))), {}, number});
                continue;
            }
        }
        Line entry;
        entry.Number = number;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.Name = UpToZeroByte(line);
        } else {
            entry.Name = UpToZeroByte(Trim(line.substr(0, equals)));
            entry.Value = UpToZeroByte(Trim(line.substr(equals + 1)));
        }
        document.sections_.back().Lines.push_back(std::move(entry));
    }
    return document;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    name = Trim(name);
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& s) { return EqualNames(s.Name, name); });
    return found == sections_.end() ? nullptr : &*found;
}

const IniDocument::Line* IniDocument::FindLine(std::string_view section,
                                               std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    key = Trim(key);
    const auto line = std::find_if(found->Lines.begin(), found->Lines.end(),
                                   [&](const Line& l) { return EqualNames(l.Name, key); });
    return line == found->Lines.end() ? nullptr : &*line;
}

std::string IniDocument::Read(std::string_view section, std::string_view key) const {
    const Line* line = FindLine(section, key);
    if (line == nullptr || !line->Value) {
        return {};
    }
    std::string_view value = *line->Value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kMaxValueLength));
}

bool IniDocument::Present(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr || (!key.empty() && key.front() == ';')) {
        return false;
    }
    return std::any_of(found->Lines.begin(), found->Lines.end(), [&](const Line& l) {
        return l.Value.has_value() && EqualNames(l.Name, key);
    });
}

std::vector<IniDocument::SectionLine> IniDocument::SectionLines() const {
    std::vector<SectionLine> lines;
    for (const Section& section : sections_) {
        if (section.Number != 0) {
            lines.push_back({section.Name, section.Number});
        }
    }
    return lines;
}

std::vector<IniDocument::KeyLine> IniDocument::KeyLines(std::string_view section) const {
    std::vector<KeyLine> lines;
    if (const Section* found = FindSection(section)) {
        for (const Line& line : found->Lines) {
            lines.push_back({line.Name, line.Number, line.Value.has_value()});
        }
    }
    return lines;
}

int IniDocument::SectionLineOf(std::string_view section) const {
    const Section* found = FindSection(section);
    return found == nullptr ? 0 : found->Number;
}

int IniDocument::KeyLineOf(std::string_view section, std::string_view key) const {
    const Line* line = FindLine(section, key);
    return line == nullptr ? 0 : line->Number;
}

}  // namespace ostra::catalog
