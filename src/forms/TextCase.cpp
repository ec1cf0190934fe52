#include "forms/TextCase.h"

#include <locale>
#include <stdexcept>

#include "catalog/CatalogText.h"

namespace ostra::forms {

namespace {

const std::locale& UserLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();  // the environment names a locale this machine lacks
        }
    }();
    return locale;
}

// The code point of the UTF-8 sequence at text[at], and its length; length 0 for a byte that
// starts no valid sequence.
char32_t Decode(const std::string& text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t count = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        point = lead & 0x07;
    } else {
        length = 0;
        return 0;
    }
    if (at + count > text.size()) {
        length = 0;
        return 0;
    }
    for (std::size_t i = 1; i < count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 0;
            return 0;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[count] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        length = 0;
        return 0;
    }
    length = count;
    return point;
}

}  // namespace

std::string LocaleUpper(const std::string& text) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(UserLocale());
    std::string upper;
    upper.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const char32_t point = Decode(text, at, length);
        if (length == 0) {
            upper += text[at++];
            continue;
        }
        // wchar_t holds the basic plane everywhere; beyond it a character stays as it is.
        char32_t result = point;
        if (point <= 0xFFFF) {
            result = static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(point)));
        }
        catalog::AppendUtf8(upper, result);
        at += length;
    }
    return upper;
}

}  // namespace ostra::forms
