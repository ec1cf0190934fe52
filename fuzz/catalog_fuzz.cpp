// Any catalog bytes parse, and every lookup keeps to the value limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto document = ostra::catalog::IniDocument::Parse(
        std::string_view(reinterpret_cast<const char*>(data), size));
    // Each section meets each key, 4 * 5 = 20 pairs per input, with names in differing case and
    // empty ones among them.
    for (const char* section : {"ITEM_1", "item_1", "VERSION", ""}) {
        for (const char* key : {"NAME", "name", "Info_1", "Processor_1", ""}) {
            // Exactly 2047 characters still pass; one more aborts, which a fuzzer records as a
            // crash.
            if (document.Read(section, key).size() > 2047) {
                std::abort();
            }
            (void)document.Present(section, key);
        }
    }
    return 0;
}
