#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostra::layers {

struct LiteralInstruction {
    std::string File;  // relative to the source folder, with "/"
    int Line = 0;
    std::string Call;  // the call's text, from SendInstruction to its closing parenthesis
};

// Every call of SendInstruction in a source file outside programmer/ whose arguments hold a
// number: instruction bytes are spelled once, in programmer/Instructions.h.
std::vector<LiteralInstruction> FindLiteralInstructions(const std::filesystem::path& sourceRoot);

}  // namespace ostra::layers
