/*
 * Reads the chip's fuse and identity bytes over a port and prints them as an aligned table or as
 * JSON events. ReadFuses gets the whole reading first and only then hands it to PrintReading or
 * ReadingFields, so a failed read never leaves half a result on stdout. Values the reading lacks
 * show as "none" in the table and as null in JSON.
 */
#include <iomanip>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/JsonEvents.h"
#include "programming/FuseReading.h"

namespace ostra::cli {

namespace {

struct FuseOptions {
    std::string Port;
    bool Verbose = false;
    bool Json = false;
};

std::string HexOrNone(const std::optional<uint8_t>& value) {
    return value ? HexByte(*value) : "none";
}

std::string HexList(const uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The blank goes before each byte but the first, so three bytes get two blanks and none
        // trails; a count of 0 gives empty text.
        text += (i == 0 ? "" : " ") + HexByte(bytes[i]);
    }
    return text;
}

JsonFields ReadingFields(const FuseReading& reading) {
    // A default-made JSON value is null, so a fuse without a value keeps its key and the set of
    // keys is the same for each reading.
    auto hexOrNull = [](const std::optional<uint8_t>& value) {
        return value ? JsonFields("0x" + HexByte(*value)) : JsonFields();
    };
    // Made an array explicitly: a default value would print as null, not as [], when there are no
    // calibration bytes.
    JsonFields calibration = JsonFields::array();
    for (const uint8_t byte : reading.Calibration) {
        calibration.push_back("0x" + HexByte(byte));
    }
    JsonFields signature = JsonFields::array();
    for (const uint8_t byte : reading.Signature) {
        signature.push_back("0x" + HexByte(byte));
    }
    return {{"chip", reading.Chip},
            {"low", hexOrNull(reading.Low)},
            {"high", hexOrNull(reading.High)},
            {"extended", hexOrNull(reading.Extended)},
            {"lock", hexOrNull(reading.Lock)},
            {"signature", signature},
            {"calibration", calibration}};
}

void PrintReading(const FuseReading& reading) {
    const auto row = [](const char* name, const std::string& value) {
        // The width holds for the next output only, which is the name. The longest name, "extended
        // fuse", has 13 characters, so at least two blanks stand before the value.
        std::cout << std::left << std::setw(15) << name << value << '\n';
    };
    row("chip", reading.Chip);
    row("low fuse", HexOrNone(reading.Low));
    row("high fuse", HexOrNone(reading.High));
    row("extended fuse", HexOrNone(reading.Extended));
    row("lock bits", HexOrNone(reading.Lock));
    row("signature", HexList(reading.Signature.data(), reading.Signature.size()));
    row("calibration", reading.Calibration.empty()
                           ? "none"
                           : HexList(reading.Calibration.data(), reading.Calibration.size()));
}

int ReadFuses(PortOpener& ports, const FuseOptions& options) {
    // Made even without --json, which is harmless to the table: it writes nothing until an event
    // is sent.
    JsonEvents events(std::cout);
    try {
        const FuseReading reading = ReadChipFuses(ports, options.Port);
        if (options.Json) {
            events.Chip(reading.Chip);
            events.End(JsonEnd::Success(), kExitOk, ReadingFields(reading));
        } else {
            PrintReading(reading);
        }
        return kExitOk;
    } catch (const EProgError& error) {
        // With --json the failure travels in the end event on stdout, and no text goes to stderr.
        // Other exception types are not caught here and pass to the caller.
        if (options.Json) {
            events.End(JsonEnd::LinkError(error), kExitFailure);
        } else {
            ReportLinkError(error, options.Port, options.Verbose);
        }
    }
    return kExitFailure;
}

}  // namespace

void AddFuseCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<FuseOptions>();
    CLI::App* fuses = app.add_subcommand(
        "fuses", "Print the chip's fuses, lock bits, signature and calibration bytes in hex");
    AddPortOption(fuses, options->Port);
    fuses->add_flag("--verbose,-v", options->Verbose,
                    "Also print the system's reason for an error");
    fuses->add_flag("--json", options->Json, "Print JSON Lines events");
    fuses->callback(
        [&context, options]() { context.ExitCode = ReadFuses(context.Ports, *options); });
}

}  // namespace ostra::cli
