// ostra-sim: the simulated programmer on a real pseudo-terminal, for trying the tools and for
// tests that go through the operating system's serial stack.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "emulator/CoreChips.h"
#include "platform/BuildVersion.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
#include "sim/BoardLine.h"
#include "sim/ProgrammerSim.h"
#include "simtool/BoardCompanion.h"
#include "simtool/ConsoleLink.h"
#include "simtool/PtyServer.h"

namespace {

// Carries the stop request from the signal handler to ServePseudoTerminal, which checks it once
// per round of its loop.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag, because little else is allowed inside a signal handler. The
// clean-up runs in main once the server loop has seen the flag and returned.
void OnSignal(int) {
    g_stop = true;
}

// The values here are what stays in force when an option is not given, so some of them double as
// "not asked for": an empty string or vector, 0 boards, baud 0 for answers without pacing.
struct Options {
    std::string Chip = "ATmega644P";
    std::string Link;
    std::vector<std::string> Signature;
    std::string ProgrammerVersion;
    int SyncAfter = 0;
    bool NeverSync = false;
    bool Silent = false;
    bool BadEcho = false;
    bool FuseWriteFails = false;
    // Signed so that -1 can mean no limit; 0 is a limit a user may ask for.
    int64_t DeadAfter = -1;
    std::string Flash;
    std::string Eeprom;
    std::vector<std::string> Fuses;
    unsigned Baud = 0;
    std::vector<uint64_t> FlipEepromRead;
    std::vector<uint64_t> RepeatEepromRead;
    bool EepromKeptByErase = false;
    std::string SaveEeprom;
    int Boards = 0;
    unsigned SwapGapMs = 1000;
    unsigned BoardStaysMs = 500;
    bool DistinctBoards = false;
    std::string BoardsFrom;
    std::vector<std::string> BoardDeadAfter;
    std::vector<int> MuteBoards;
    bool Run = false;
    std::string Console;
    uint32_t ClockHertz = 16'000'000;
};

// "K:N" of --board-dead-after: board K goes dead after N bytes.
std::pair<int, uint64_t> ParseBoardBytes(const std::string& text) {
    int board = 0;
    unsigned long long bytes = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "2:3000" converts two fields and passes, "2:3000x"
    // converts three and "2" only one, so both are refused. Boards count from 1, hence the check
    // for board 0.
    if (std::sscanf(text.c_str(), "%d:%llu%c", &board, &bytes, &extra) != 2 || board < 1) {
        throw std::invalid_argument("--board-dead-after takes BOARD:BYTES, e.g. 2:3000: " + text);
    }
    return {board, bytes};
}

// std::stoul itself throws when there are no digits or the number is too large; the callers in
// main catch that together with the exception thrown here.
uint8_t ParseHexByte(const std::string& text) {
    std::size_t used = 0;
    unsigned long value = std::stoul(text, &used, 16);
    // stoul stops at the first character that is not a hexadecimal digit, so the used count must
    // cover the whole text: "1G" uses 1 of 2 characters and is refused. "1FF" is read in full but
    // is 511, above 0xFF.
    if (used != text.size() || value > 0xFF) {
        throw std::invalid_argument("not a hexadecimal byte: " + text);
    }
    return static_cast<uint8_t>(value);
}

// Loads a memory's starting contents with the same loaders as the firmware files.
void LoadMemory(const std::string& file, std::vector<uint8_t>& memory) {
    // A temporary programmer object serves only as the file loader; it is freed on return, after
    // its image has been copied out.
    auto link = std::make_unique<ostra::TRavaRava>();
    try {
        // The EEPROM file goes through this flash loader too. The loader's error holds just a
        // code, so it is turned into a runtime_error with the file name, which main prints.
        link->LoadFlashFile(file);
    } catch (const ostra::EProgError& error) {
        throw std::runtime_error(file + ": " + ostra::ErrorText(error.Code));
    }
    // Fills the memory from the start of the image and keeps its size. copy_n checks no bounds, so
    // the image must be at least as long as the memory.
    std::copy_n(link->FlashImage().begin(), memory.size(), memory.begin());
}

// Returns the master side and puts the path for the host to open in slavePath, or returns -1, upon
// which main prints errno. The slave cannot be opened before grantpt and unlockpt have succeeded.
int OpenPseudoTerminal(std::string& slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    const char* name = ptsname(master);
    if (name == nullptr) {
        return -1;
    }
    // ptsname may return a static buffer that a later call overwrites, such as the one in
    // ConsoleLink, so the name is copied at once.
    slavePath = name;
    return master;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Simulated BRELO programmer with an AVR target, served on a pseudo-terminal",
                 "ostra-sim"};
    app.add_option("--chip", options.Chip, "Chip behind the programmer (a name of the chip table)");
    app.add_option("--link", options.Link, "Make this symlink point at the pseudo-terminal");
    // The fixed count of two lets the code below index both bytes without checking the size;
    // --fuses does the same with three.
    app.add_option("--signature", options.Signature, "Signature bytes 1 and 2, in hexadecimal")
        ->expected(2);
    app.add_option("--programmer-version", options.ProgrammerVersion, "Reported version, M.N");
    auto* syncAfter = app.add_option("--sync-after", options.SyncAfter,
                                     "Programming-enable tries that fail first");
    app.add_flag("--never-sync", options.NeverSync, "The target never enters programming mode")
        ->excludes(syncAfter);
    app.add_flag("--silent", options.Silent, "Answer nothing at all");
    app.add_flag("--bad-echo", options.BadEcho, "Echo every command byte wrongly");
    app.add_option("--dead-after", options.DeadAfter, "Go dead after receiving N bytes");
    app.add_option("--flash", options.Flash, "Flash contents at start (Intel HEX or .bin)");
    app.add_option("--eeprom", options.Eeprom, "EEPROM contents at start (Intel HEX or .bin)");
    app.add_option("--fuses", options.Fuses, "Low, high and extended fuse, hexadecimal")
        ->expected(3);
    app.add_option("--baud", options.Baud, "Pace every byte at this serial rate");
    app.add_flag("--fuse-write-fails", options.FuseWriteFails,
                 "Fuse writes do not take: reading them back gives the old values");
    // With take_all a repeated option adds to the list: giving 3 and then 7 flips both of these
    // bytes.
    app.add_option("--flip-eeprom-read", options.FlipEepromRead,
                   "Flip one bit of the Nth EEPROM byte answered to reads (from 0, over all reads)")
        ->take_all();
    app.add_option("--repeat-eeprom-read", options.RepeatEepromRead,
                   "Send the Nth EEPROM byte answered to reads twice (from 0, over all reads)")
        ->take_all();
    app.add_flag("--eesave", options.EepromKeptByErase,
                 "The chip erase keeps the EEPROM, as with the EESAVE fuse programmed");
    app.add_option("--save-eeprom", options.SaveEeprom,
                   "Write the EEPROM to FILE (binary) when the simulator stops");
    // The pointer is kept so that the options below can name it in needs(): using one of them
    // without --boards is then a parse error instead of being silently ignored.
    auto* boards = app.add_option(
        "--boards", options.Boards,
        "Serve this many boards one after another, as on a production line: a board stays "
        "until the host is done with it (its chip left programming mode after more than "
        "signature reads; else the host's next programming-mode try or its closing of the "
        "line), then --board-stays longer; then the next one arrives, out of programming mode");
    // Keeps 0 free to mean that no board line was asked for, which is what the test of
    // options.Boards further down relies on.
    boards->check(CLI::PositiveNumber);
    app.add_option("--swap-gap", options.SwapGapMs,
                   "Milliseconds without a board between two boards (default 1000; 0: the next "
                   "board is put on as the last is taken off)")
        ->needs(boards);
    app.add_option("--board-stays", options.BoardStaysMs,
                   "Milliseconds a board stays once the host is done with it, or once the host "
                   "tried a board whose chip never answers or whose line went dead (default 500)")
        ->needs(boards);
    app.add_flag("--distinct-boards", options.DistinctBoards,
                 "Boards differ: the last two EEPROM bytes of each hold its number (from 1, low "
                 "byte first); otherwise every board starts with the same memories")
        ->needs(boards);
    app.add_option("--boards-from", options.BoardsFrom,
                   "Keep each board's memories in DIR (board-N.bin), across the host's runs and "
                   "this simulator's own: the same board line started again finds them")
        ->needs(boards);
    app.add_option("--board-dead-after", options.BoardDeadAfter,
                   "K:N: board K goes dead after receiving N bytes, as if pulled")
        ->needs(boards);
    app.add_option("--mute-board", options.MuteBoards, "Board K's chip never answers")
        ->needs(boards);
    auto* run = app.add_flag(
        "--run", options.Run,
        "Run the board: while the chip is out of programming mode, an emulated core of its "
        "chip runs its flash and EEPROM, paced to the wall clock, from where its fuses say and "
        "at the clock they select; its serial console goes to standard output");
    app.add_option("--console", options.Console,
                   "Also put the board's serial console on a pseudo-terminal and make this "
                   "symlink point at it")
        ->needs(run);
    app.add_option("--clock", options.ClockHertz,
                   "The board's crystal or external clock in Hz, where the fuses select one "
                   "(default 16000000)")
        ->check(CLI::PositiveNumber)
        ->needs(run);
    app.set_version_flag("--version", ostra::BuildVersionText());
    // This macro returns from main on a parse error and also after --help or --version, so nothing
    // that needs undoing may be set up before it.
    CLI11_PARSE(app, argc, argv);

    const ostra::ChipInfo* chip = ostra::FindChipByName(options.Chip);
    if (chip == nullptr) {
        std::cerr << "unknown chip: " << options.Chip << '\n';
        return 2;
    }
    ostra::sim::ProgrammerSim programmer(*chip);
    // Exit code 2 stands for unusable option values, 1 for failures while setting up or saving. A
    // bad byte, version or memory file ends the program here, before a pseudo-terminal or link
    // exists.
    try {
        if (!options.Signature.empty()) {
            programmer.Target().SetSignature(ParseHexByte(options.Signature[0]),
                                             ParseHexByte(options.Signature[1]));
        }
        if (!options.Fuses.empty()) {
            for (int i = 0; i < 3; ++i) {
                programmer.Target().Fuses()[i] = ParseHexByte(options.Fuses[i]);
            }
        }
        if (!options.ProgrammerVersion.empty()) {
            unsigned major = 0, minor = 0;
            char extra = 0;
            // Same check for leftovers as in ParseBoardBytes: "2.10" gives major 2 and minor 10,
            // "2.10b" is refused. The limit of 255 matters because the casts below would turn 256
            // into 0.
            if (std::sscanf(options.ProgrammerVersion.c_str(), "%u.%u%c", &major, &minor, &extra) !=
                    2 ||
                major > 255 || minor > 255) {
                throw std::invalid_argument("programmer version must be M.N");
            }
            programmer.SetVersion(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
        }
        if (!options.Flash.empty()) {
            LoadMemory(options.Flash, programmer.Target().Flash());
        }
        if (!options.Eeprom.empty()) {
            LoadMemory(options.Eeprom, programmer.Target().Eeprom());
        }
    } catch (const std::exception& error) {
        std::cerr << "ostra-sim: " << error.what() << '\n';
        return 2;
    }
    programmer.Target().SetSyncAfter(options.SyncAfter);
    programmer.Target().SetNeverSync(options.NeverSync);
    programmer.Target().SetFuseWritesFail(options.FuseWriteFails);
    programmer.Target().SetEepromKeptByErase(options.EepromKeptByErase);
    programmer.Fault().FlipEepromRead = options.FlipEepromRead;
    programmer.Fault().RepeatEepromRead = options.RepeatEepromRead;
    programmer.Fault().Silent = options.Silent;
    programmer.Fault().BadEcho = options.BadEcho;
    // The test must come before the cast, which would turn -1 into a huge count.
    if (options.DeadAfter >= 0) {
        programmer.Fault().DeadAfter = static_cast<uint64_t>(options.DeadAfter);
    }

    // Declared after the programmer it refers to and before the companion that gets a pointer to
    // it. Locals are destroyed in reverse order, so the early returns below also take them down
    // safely in that order.
    std::unique_ptr<ostra::sim::BoardLine> boardLine;
    if (options.Boards > 0) {
        ostra::sim::BoardLineOptions line;
        line.Boards = options.Boards;
        line.SwapGap = std::chrono::milliseconds(options.SwapGapMs);
        line.BoardStays = std::chrono::milliseconds(options.BoardStaysMs);
        line.Distinct = options.DistinctBoards;
        line.KeptIn = options.BoardsFrom;
        line.Mute = {options.MuteBoards.begin(), options.MuteBoards.end()};
        try {
            for (const std::string& text : options.BoardDeadAfter) {
                // A map insert keeps the entry already there, so if a board is named twice, as in
                // 2:3000 and 2:5000, the first one counts.
                line.DeadAfter.insert(ParseBoardBytes(text));
            }
        } catch (const std::exception& error) {
            std::cerr << "ostra-sim: " << error.what() << '\n';
            return 2;
        }
        // The memories and fuses have to be in place by now, since the target as it stands here is
        // the model for the boards.
        boardLine = std::make_unique<ostra::sim::BoardLine>(programmer, line);
    }

    // Goes before the line of boards it watches.
    std::unique_ptr<ostra::sim::BoardCompanion> runningBoard;
    if (options.Run) {
        const ostra::emulator::CoreChip* core = ostra::emulator::FindCoreChip(chip->Name);
        // Having no core for the chip is not fatal: runningBoard stays null, which the server
        // accepts, and programming works as without --run. The console link is not made in that
        // case.
        if (core == nullptr) {
            std::cerr << "ostra-sim: no emulated core for the " << chip->Name
                      << ": its board is programmed but does not run\n";
        } else {
            std::unique_ptr<ostra::sim::ConsoleLink> console;
            try {
                if (!options.Console.empty()) {
                    console = std::make_unique<ostra::sim::ConsoleLink>(options.Console);
                    // Goes to standard error, since standard output carries the pseudo-terminal's
                    // path and the board's console.
                    std::cerr << "ostra-sim: the board's console is on " << console->Path() << '\n';
                }
            } catch (const std::exception& error) {
                std::cerr << "ostra-sim: " << error.what() << '\n';
                return 1;
            }
            // The companion takes over the console, which is null without --console. The board
            // line is only lent, and is null without --boards.
            runningBoard = std::make_unique<ostra::sim::BoardCompanion>(
                programmer.Target(), *core, options.ClockHertz, boardLine.get(),
                std::move(console));
        }
    }

    std::string slavePath;
    int master = OpenPseudoTerminal(slavePath);
    if (master < 0) {
        std::perror("ostra-sim: pseudo-terminal");
        return 1;
    }
    if (!options.Link.empty()) {
        std::error_code error;
        // Only a symlink, such as one left by an earlier run, is replaced. If an ordinary file has
        // the name, it is kept, create_symlink fails and the program ends with 1. A failed remove
        // shows up the same way.
        if (std::filesystem::is_symlink(options.Link, error)) {
            std::filesystem::remove(options.Link, error);
        }
        std::filesystem::create_symlink(slavePath, options.Link, error);
        if (error) {
            std::cerr << "ostra-sim: cannot link " << options.Link << ": " << error.message()
                      << '\n';
            return 1;
        }
    }
    // Installed before the path is printed, so that a script which reads the path and stops the
    // simulator right away still gets the link removed and the EEPROM saved.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // std::endl flushes, which a reader on a pipe needs: the next call does not return until the
    // simulator is stopped.
    std::cout << slavePath << std::endl;

    ostra::sim::ServePseudoTerminal(master, programmer, options.Baud, g_stop, runningBoard.get());
    // Must go before the board line, to which it holds a plain pointer.
    runningBoard.reset();
    // The board on the line now is kept with the others.
    boardLine.reset();

    if (!options.Link.empty()) {
        std::error_code ignored;
        std::filesystem::remove(options.Link, ignored);
    }
    close(master);
    // Read after the server has returned and the companion and board line are gone, so the file
    // gets the target's final contents.
    if (!options.SaveEeprom.empty()) {
        const std::vector<uint8_t>& eeprom = programmer.Target().Eeprom();
        std::ofstream out(options.SaveEeprom, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(eeprom.data()),
                  static_cast<std::streamsize>(eeprom.size()));
        // One check covers opening, writing and flushing, because a stream that has failed stays
        // failed through the later calls.
        if (!out.flush()) {
            std::cerr << "ostra-sim: cannot write " << options.SaveEeprom << '\n';
            return 1;
        }
    }
    return 0;
}
