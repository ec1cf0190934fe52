#pragma once

#include <string>
#include <string_view>

namespace ostra::cli {

// Texts from outside (a version text read from a board's flash, catalog names, file names, run
// records) may hold control characters that a terminal would act on instead of showing: an
// escape sequence, a bell, a carriage return that hides what came before. On a terminal each
// such byte (C0, 0x00 to 0x1F, but the line end; and DEL, 0x7F) is shown as \xHH, ESC as \x1b.
// Bytes from 0x80 up pass unchanged, so UTF-8 and code-page texts stay readable.

// The text as a terminal is to show it.
std::string EscapeControls(std::string_view text);

// Escapes everything written to std::cout and std::cerr where that stream is a terminal, for
// the rest of the program. Pipes and files, --json included, get the bytes as they are.
void EscapeControlsOnTerminals();

}  // namespace ostra::cli
