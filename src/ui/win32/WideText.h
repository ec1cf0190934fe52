#pragma once

#include <string>
#include <string_view>

namespace ostra::ui {

// Every text is UTF-8 inside the program; the wide Win32 calls take and give UTF-16.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace ostra::ui
