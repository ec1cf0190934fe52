/*
 * Applies the search for literal instruction bytes to the real sources, where each finding is a
 * failure, and then to single calls written into a temporary source tree. The second test shows
 * that the first can fail at all, and that names with digits do not set it off.
 */
#include "layers/InstructionLiterals.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace ostra::layers {
namespace {

TEST(InstructionLiterals, no_source_outside_the_link_spells_instruction_bytes) {
    for (const LiteralInstruction& call : FindLiteralInstructions(OSTRA_SOURCE_DIR)) {
        ADD_FAILURE() << call.File << ":" << call.Line << ": " << call.Call
                      << ": name the instruction in programmer/Instructions.h";
    }
}

TEST(InstructionLiterals, a_number_in_the_arguments_is_found_and_a_named_one_is_not) {
    // The third call has its number on the line after the parenthesis; the last has digits only
    // inside uint8_t and v2.
    const struct {
        const char* Call;
        bool Found;
    } cases[] = {
        {"link.SendInstruction(0xAC, 0x80, 0x00, 0x00, 0);", true},
        {"link->SendInstruction(WriteFuseInstruction(FuseByte::kLow, 226));", true},
        {"link.SendInstruction(\n    ReadSignatureByte(2));", true},
        {"link.SendInstruction(kChipErase);", false},
        {"link.SendInstruction(ReadSignatureByte(address));", false},
        {"link.SendInstruction(WriteFuseInstruction(fuse.Byte, static_cast<uint8_t>(v2)));", false},
    };
    for (const auto& c : cases) {
        test::TempDir source;
        std::filesystem::create_directories(source / "programming");
        std::filesystem::create_directories(source / "programmer");
        test::WriteFileText(source / "programming" / "Job.cpp",
                            std::string("void F() {\n") + c.Call + "\n}\n");
        // The link itself spells the bytes.
        test::WriteFileText(source / "programmer" / "Link.cpp", c.Call);
        const auto found = FindLiteralInstructions(source.path());
        // The same call is in both files, so a count of one also proves that programmer/ was
        // skipped.
        ASSERT_EQ(found.size(), c.Found ? 1u : 0u) << c.Call;
        if (c.Found) {
            EXPECT_EQ(found[0].File, "programming/Job.cpp");
            EXPECT_EQ(found[0].Line, 2);
        }
    }
}

}  // namespace
}  // namespace ostra::layers
