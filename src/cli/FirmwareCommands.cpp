#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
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

bool WriteBinary(const std::string& fileName, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        std::cerr << "Cannot write " << fileName << ": " << std::strerror(errno) << '\n';
    }
    return written;
}

int RunImage(const ImageOptions& options) {
    auto link = std::make_unique<TRavaRava>();
    int32_t size = 0;
    try {
        size = link->LoadFlashFile(options.File);
    } catch (const EProgError& error) {
        std::cerr << ErrorText(error.Code) << '\n';
        return kExitFailure;
    } catch (const FirmwareFileError& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
    if (!options.Output.empty() &&
        !WriteBinary(options.Output, link->FlashImage.data(), link->FlashImage.size())) {
        return kExitFailure;
    }
    std::cout << size << '\n';
    return kExitOk;
}

}  // namespace

void AddFirmwareCommands(CLI::App& app, CliContext& context) {
    auto image = std::make_shared<ImageOptions>();
    CLI::App* imageCommand = app.add_subcommand(
        "image", "Load a firmware file as a programming run would and print its loaded size");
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
    versionCommand->callback([version, &context] {
        std::cout << GetFirmwareVersion(version->File, version->Pattern) << '\n';
        context.ExitCode = kExitOk;
    });
}

}  // namespace ostra::cli
