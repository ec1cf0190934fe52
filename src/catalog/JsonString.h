#pragma once

#include <string>
#include <string_view>

namespace ostra::catalog {

// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonQuoted(std::string_view utf8);

}  // namespace ostra::catalog
