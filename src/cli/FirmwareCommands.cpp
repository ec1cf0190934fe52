/*
 * Loads firmware files without a programmer attached and prints either their size and digest or
 * the version text found in them. Parsing fills an options struct, then the subcommand's callback
 * runs the matching job and stores its exit code in the context. Both jobs run inside
 * WithLoadErrorsReported, so a failure in either becomes a message on stderr and a failing exit
 * code.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "platform/DurableFile.h"
#include "platform/FileDigest.h"
#include "platform/Utf8Path.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
#include "programming/RunChecks.h"
#include "programming/VersionSearch.h"

namespace ostra::cli {

namespace {

struct ImageOptions {
    std::string File;
    std::string Output;
};

struct VersionOptions {
    std::string File;
    std::string Pattern;
};

// Runs a firmware job, printing why a file does not load: a malformed record with its line.
template <typename Job>
int WithLoadErrorsReported(const std::string& fileName, Job job) {
    // The first handler that fits wins, so std::exception has to stay last: placed earlier, it
    // would take the errors derived from it and their more exact text would be lost.
    try {
        return job();
    } catch (const HexRecordError& error) {
        std::cerr << DescribeHexError(fileName, error) << '\n';
    } catch (const EProgError& error) {
        std::cerr << ErrorText(error.Code) << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
    }
    return kExitFailure;
}

int RunImage(const ImageOptions& options) {
    return WithLoadErrorsReported(options.File, [&options] {
        // One read: the digest is of the very bytes that were loaded.
        const std::string bytes = ReadFirmwareFile(options.File);
        auto link = std::make_unique<TRavaRava>();
        const int32_t size = link->LoadFlashBytes(options.File, bytes);
        // It can stop the job only by throwing. Standing ahead of the write, it then keeps an
        // image file from being made and the size and digest from being printed.
        CheckFirmwareHasData(options.File, size);
        if (!options.Output.empty()) {
            WriteFileDurably(PathFromUtf8(options.Output),
                             std::string(link->FlashImage().begin(), link->FlashImage().end()));
        }
        // The second line goes into the catalog's item as it stands.
        std::cout << size << '\n' << "SHA256=" << Sha256Text(bytes) << '\n';
        return kExitOk;
    });
}

int RunVersion(const VersionOptions& options) {
    return WithLoadErrorsReported(options.File, [&options] {
        // No fitting text is an answer too: an empty line.
        std::cout << LoadFirmwareVersion(options.File, options.Pattern) << '\n';
        return kExitOk;
    });
}

}  // namespace

void AddFirmwareCommands(CLI::App& app, CliContext& context) {
    // Shared, because this function returns before the command line is parsed: the callback's copy
    // of the pointer keeps alive the strings that the options write into.
    auto image = std::make_shared<ImageOptions>();
    CLI::App* imageCommand = app.add_subcommand(
        "image",
        "Load a firmware file as a programming run would; print its loaded size, then its "
        "SHA-256 as the catalog's SHA256 line");
    imageCommand->add_option("FILE", image->File, "Intel HEX file, or raw binary (.bin)")
        ->required();
    imageCommand->add_option("-o,--output", image->Output,
                             "Write the whole 262144-byte flash image here as binary");
    imageCommand->callback([image, &context] { context.ExitCode = RunImage(*image); });

    auto version = std::make_shared<VersionOptions>();
    CLI::App* versionCommand =
        app.add_subcommand("version", "Print the version text in a firmware file");
    versionCommand->add_option("FILE", version->File, "Intel HEX file, or raw binary (.bin)")
        ->required();
    versionCommand
        ->add_option("PATTERN", version->Pattern,
                     "Five characters; the fourth is \"*\" for a bootloader's version")
        ->required();
    // The context is held by reference, so it must outlive the parse that runs this callback.
    versionCommand->callback([version, &context] { context.ExitCode = RunVersion(*version); });
}

}  // namespace ostra::cli
