#pragma once

#include <string>

namespace ostra::forms {

// The text in upper case as the user's locale writes it, character by character; nothing is
// trimmed. UTF-8 in and out; bytes that are no UTF-8 stay as they are.
std::string LocaleUpper(const std::string& text);

}  // namespace ostra::forms
