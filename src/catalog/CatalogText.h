#pragma once

#include <string>
#include <string_view>

namespace ostra::catalog {

// Catalog texts are 8-bit: files written on the original platform are Windows-1252,
// newer ones may be UTF-8. These turn them into UTF-8 for people to read.

bool IsValidUtf8(std::string_view text);

// UTF-8 stays as it is; anything else is read as Windows-1252 (every byte maps to a
// character, the five bytes that code page leaves undefined to the C1 controls).
std::string DecodeCatalogText(std::string_view text);

void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 bytes (without their byte-order mark) as UTF-8; broken surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace ostra::catalog
