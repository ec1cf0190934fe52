// installed and verify: what the board holds, read without writing anything.
#include <cstdio>
#include <memory>
#include <optional>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "catalog/CatalogText.h"
#include "catalog/ItemInfo.h"
#include "cli/BoardOutput.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "programming/ErrorText.h"
#include "programming/FlashVerify.h"
#include "programming/InstalledVersion.h"
#include "programming/SerialNumbers.h"

namespace ostra::cli {

namespace {

struct InstalledOptions {
    std::string Port;
    int Item = 0;
    std::string Catalog;
    bool Json = false;
    bool Verbose = false;
};

// Firmware and Item are two ways to name the same thing, and the command line accepts only one of
// them. Item is optional so that "not given" differs from any number.
struct VerifyOptions {
    std::string Port;
    std::string Firmware;
    std::optional<int> Item;
    std::string Catalog;
    bool Json = false;
    bool Verbose = false;
    bool Quiet = false;
};

// The item's firmware as the catalog names it, and its serial layout; nothing when there is no
// such item or its layout cannot be used (the reason is then in message).
struct CatalogItem {
    catalog::ItemFirmware Firmware;
    // Empty when the item has no serial layout, which is not an error: the commands then just
    // leave the serial number out.
    std::optional<catalog::SerialLayout> Serial;
};
std::optional<CatalogItem> ItemFromCatalog(const std::string& named, int item,
                                           std::string& message) {
    const std::string path = ExistingCatalogPath(named, message);
    if (path.empty()) {
        return std::nullopt;
    }
    const catalog::CatalogReader reader(path);
    // The range is tested first, so a section name is only made for a number that can be an item.
    // A section without NAME counts as no item.
    if (item < 1 || item > catalog::kMaxItems ||
        !reader.Present(catalog::ItemSection(item), "NAME")) {
        message = "no item " + std::to_string(item);
        return std::nullopt;
    }
    // Both parts are read together, so an unusable serial layout fails the whole lookup, even for
    // a caller that mainly wants the firmware. Only this error becomes a message here; others pass
    // on to the caller.
    try {
        return CatalogItem{catalog::ReadItemFirmware(reader, catalog::FolderOf(path), item),
                           catalog::ReadSerialLayout(reader, item)};
    } catch (const catalog::SerialLayoutError& error) {
        message = error.what();
        return std::nullopt;
    }
}

// The board's number, read from its EEPROM, for an item with a serial layout.
std::optional<std::string> BoardSerial(PortOpener& ports, const std::string& port,
                                       const catalog::SerialLayout& layout,
                                       const ChipJobReport& report) {
    // Opens a connection of its own, so it must not be called while another one holds the port;
    // RunVerify calls it after VerifyFlash has returned.
    auto link = ConnectToChip(ports, port, report);
    // Has to come before EepromImage is used below. The chip's own EEPROM size goes along with the
    // image, so a layout reaching past it reads as damaged.
    link->ReadEeprom();
    const std::string text = SerialReadingText(
        layout, catalog::ReadSerial(layout, link->EepromImage().data(),
                                    static_cast<std::size_t>(link->Chip().EepromSize)));
    link->LeaveProgrammingMode();
    return text;
}

int RunInstalled(PortOpener& ports, const InstalledOptions& options) {
    BoardOutput output(options.Port, options.Json, options.Verbose);
    std::string message;
    const auto firmware = ItemFromCatalog(options.Catalog, options.Item, message);
    if (!firmware) {
        return output.Failure(kExitFailure, message);
    }
    InstalledVersion result;
    try {
        result = ReadInstalledVersion(
            ports,
            {options.Port, firmware->Firmware.Path, firmware->Firmware.Pattern, firmware->Serial},
            output.Report());
    } catch (const EProgError& error) {
        return output.LinkError(error);
    }
    const std::string verdict = VerdictText(result.Verdict);
    const std::string path = ReadPathText(result.Path);
    std::vector<std::string> lines = {
        "chip: " + result.Chip, "installed: " + catalog::DecodeCatalogText(result.Installed),
        "available: " + catalog::DecodeCatalogText(result.Available), "verdict: " + verdict,
        "path: " + path + " (" + std::to_string(result.BytesRead) + " bytes of flash read)"};
    JsonFields fields = {{"chip", result.Chip},
                         {"installed", catalog::DecodeCatalogText(result.Installed)},
                         {"available", catalog::DecodeCatalogText(result.Available)},
                         {"verdict", verdict},
                         {"path", path},
                         {"bytes_read", result.BytesRead}};
    if (result.Serial) {
        lines.push_back("serial: " + *result.Serial);
        fields["serial"] = *result.Serial;
    }
    return output.Done(kExitOk, lines, fields);
}

// Always at least eight digits: 0x1F80 becomes "0x00001F80". The longest result is 10 characters
// and the closing zero, which the buffer holds.
std::string HexAddress(int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
    return text;
}

int RunVerify(PortOpener& ports, const VerifyOptions& options) {
    BoardOutput output(options.Port, options.Json, options.Verbose, options.Quiet);
    std::string file = options.Firmware;
    std::optional<catalog::SerialLayout> serial;
    if (options.Item) {
        std::string message;
        const auto firmware = ItemFromCatalog(options.Catalog, *options.Item, message);
        if (!firmware) {
            return output.Failure(kExitFailure, message);
        }
        file = firmware->Firmware.Path;
        serial = firmware->Serial;
    }
    FlashComparison comparison;
    try {
        comparison = VerifyFlash(ports, options.Port, file, output.Report());
    } catch (const EProgError& error) {
        // Codes 0 and 1 come from the file, before the port is opened.
        if (error.Code == kAddressOutOfRange || error.Code == kBadChecksum) {
            return output.Failure(kExitFailure, file + ": " + ErrorText(error.Code));
        }
        return output.LinkError(error);
    } catch (const std::exception& error) {
        return output.Failure(kExitFailure, error.what());
    }

    std::optional<std::string> boardSerial;
    if (serial) {
        try {
            boardSerial = BoardSerial(ports, options.Port, *serial, output.Report());
        } catch (const EProgError& error) {
            return output.LinkError(error);
        }
    }

    JsonFields blocks = JsonFields::array();
    for (const int32_t block : comparison.DifferingBlocks) {
        blocks.push_back(HexAddress(block));
    }
    JsonFields fields = {
        {"chip", comparison.Chip},         {"file", catalog::DecodeCatalogText(file)},
        {"matches", comparison.Matches()}, {"differing_bytes", comparison.DifferingBytes},
        {"differing_blocks", blocks},      {"dump", comparison.Dump}};
    if (boardSerial) {
        fields["serial"] = *boardSerial;
    }

    if (comparison.Matches()) {
        std::vector<std::string> lines = {"flash matches " + file};
        if (boardSerial) {
            lines.push_back("serial: " + *boardSerial);
        }
        return output.Done(kExitOk, lines, fields);
    }
    std::vector<std::string> lines = {"flash differs from " + file + " in " +
                                      std::to_string(comparison.DifferingBytes) + " bytes"};
    if (boardSerial) {
        lines.push_back("serial: " + *boardSerial);
    }
    lines.insert(lines.end(), comparison.Dump.begin(), comparison.Dump.end());
    return output.Done(kExitFailure, lines, fields);
}

// The options are bound to the caller's variables and written when the command line is parsed, so
// these must still exist then.
void AddCommonOptions(CLI::App* command, std::string& port, bool& json, bool& verbose) {
    AddPortOption(command, port);
    command->add_flag("--json", json, "Print JSON Lines events instead of text");
    command->add_flag("--verbose,-v", verbose, "Also print the system's reason for an error");
}

}  // namespace

void AddBoardCommands(CLI::App& app, CliContext& context) {
    // Parsing happens after this function has returned. The copy of the pointer in the callback
    // keeps the options alive until then; context is captured by reference and must outlive the
    // parse as well.
    auto installed = std::make_shared<InstalledOptions>();
    CLI::App* installedCommand = app.add_subcommand(
        "installed", "Read which firmware version the board holds and compare it with the item's");
    AddCommonOptions(installedCommand, installed->Port, installed->Json, installed->Verbose);
    // The parser only insists that a number is given; its range is checked in ItemFromCatalog.
    installedCommand->add_option("--item,-i", installed->Item, "Catalog item, 1 to 99")->required();
    installedCommand->add_option("--catalog", installed->Catalog,
                                 "Catalog file (default: as for the catalog command)");
    installedCommand->callback(
        [&context, installed] { context.ExitCode = RunInstalled(context.Ports, *installed); });

    auto verify = std::make_shared<VerifyOptions>();
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Compare the whole flash with the image a run would write, writing nothing");
    AddCommonOptions(verifyCommand, verify->Port, verify->Json, verify->Verbose);
    auto* firmware = verifyCommand->add_option("--firmware,-f", verify->Firmware,
                                               "Firmware file (Intel HEX, or binary for *.bin)");
    auto* item = verifyCommand->add_option("--item,-i", verify->Item, "Catalog item's firmware");
    // Giving both is refused while parsing, so RunVerify never has to choose between them.
    firmware->excludes(item);
    // A catalog only serves to look up an item, so --catalog without --item is refused.
    verifyCommand
        ->add_option("--catalog", verify->Catalog,
                     "Catalog file (default: as for the catalog command)")
        ->needs(item);
    verifyCommand->add_flag("--quiet,-q", verify->Quiet,
                            "Print nothing when the flash matches, and no status line");
    verifyCommand->callback([&context, verify] {
        // The rule above stops both options together but not the lack of both, which is caught
        // here before a port is opened.
        if (verify->Firmware.empty() && !verify->Item) {
            std::fputs("verify: give --firmware FILE or --item N\n", stderr);
            context.ExitCode = kExitUsage;
            return;
        }
        context.ExitCode = RunVerify(context.Ports, *verify);
    });
}

}  // namespace ostra::cli
