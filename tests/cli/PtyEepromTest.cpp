// The board's EEPROM end to end: ostra-cli through the operating system's serial stack to
// ostra-sim on a pseudo-terminal, with the simulator spoiling the EEPROM reads, lines dying
// after the erase, runs side by side, restores and retries.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "programmer/FirmwareLoader.h"
#include "programmer/HexWriter.h"
#include "support/ChildExec.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

// POSIX leaves the declaration of environ to the program; it has to stand at global scope to name
// the C library's variable.
extern char** environ;

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// ostra-cli started without waiting for it, so that several run side by side.
class BackgroundCli {
  public:
    // Starts the program and returns while it runs. The outputs folder must exist already, since
    // the child's two files are created in it, and runs side by side need one each or they would
    // overwrite each other's output.
    BackgroundCli(const std::vector<std::string>& args, const std::filesystem::path& home,
                  const std::filesystem::path& outputs)
        : out_(outputs / "out"), err_(outputs / "err") {
        // The child gets the test's folders in place of the user's. The old entries are left out
        // below, since with a name listed twice it is open which one the child would see.
        std::vector<std::string> env = {"XDG_DATA_HOME=" + (home / "data").string(),
                                        "XDG_STATE_HOME=" + (home / "state").string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("XDG_STATE_HOME=", 0) != 0) {
                env.push_back(text);
            }
        }
        std::vector<std::string> argv = {OSTRA_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // No input, so a child that reads from it meets the end at once and cannot wait for the
        // terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Files and not pipes: nothing reads while the child runs, and a full pipe would block it.
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The two pointer arrays are temporaries that last until the call returns; the strings
        // they point into belong to argv and env, which outlive it. Errors come back as the return
        // value, not through errno.
        const int failed = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr,
                                       Pointers(argv).data(), Pointers(env).data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start ostra-cli");
        }
    }

    ProcessResult Wait() {
        // Values in braces are evaluated from left to right, so the files are read after the child
        // has ended and hold its whole output.
        return {test::WaitForExitCode(pid_), ReadFileText(out_), ReadFileText(err_)};
    }

  private:
    // Gives the null-terminated array that posix_spawn expects. The pointers lead into texts,
    // which must stay alive and unchanged while they are in use.
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t pid_ = -1;
    std::filesystem::path out_;
    std::filesystem::path err_;
};

// One board behind its own simulator, with its own user folders.
struct Board {
    std::filesystem::path Folder;  // the simulator's files and the run's outputs
    std::filesystem::path Home;    // the user folders of the runs
    // What the simulator started with; empty stands for a blank EEPROM.
    std::vector<uint8_t> Eeprom;
    std::unique_ptr<SimProcess> Sim;
    // Filled by RunAtOnce.
    ProcessResult Run;

    // The EEPROM the simulator held when it stopped.
    std::vector<uint8_t> EepromAfter() {
        // The simulator writes after.bin as it stops, so it has to be stopped before the file is
        // read. No further run can use this board afterwards.
        Sim->Stop();
        const std::string bytes = ReadFileText(Folder / "after.bin");
        return {bytes.begin(), bytes.end()};
    }
};

std::vector<uint8_t> EepromOf(std::size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The step of 11 is odd, so up to 256 bytes none repeats, and a doubled or shifted byte
        // changes the contents. Seed 0 starts 5, 16, 27 and seed 1 starts 34, 45, 56, so the two
        // differ at every position.
        bytes[i] = static_cast<uint8_t>(i * 11 + seed * 29 + 5);
    }
    return bytes;
}

std::vector<uint8_t> BackupContents(const std::string& file, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    LoadHexFile(file, bytes.data(), static_cast<int32_t>(size));
    return bytes;
}

// The backups a log names after a failure after the erase.
std::vector<std::string> NamedBackups(const std::string& out) {
    // The rest of the line is the path, blanks included. An empty result means that the log named
    // no backup.
    const std::string kept = "eeprom backup kept in ";
    std::vector<std::string> named;
    for (const std::string& line : OutputLines(out)) {
        if (line.rfind(kept, 0) == 0) {
            named.push_back(line.substr(kept.size()));
        }
    }
    return named;
}

class PtyEepromTest : public ::testing::Test {
  protected:
    // 1000 bytes fit the ATtiny13's 1024 of flash, and the remainder keeps them below 251, so none
    // looks erased.
    PtyEepromTest() {
        std::string firmware(1000, '\0');
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<char>((i * 13 + 1) % 251);
        }
        WriteFileText(dir / "fw.bin", firmware);
    }

    // A board whose simulator starts with its EEPROM (none: blank) and the options given.
    std::unique_ptr<Board> StartBoard(const std::string& name, std::vector<uint8_t> eeprom,
                                      std::vector<std::string> options,
                                      const std::filesystem::path& home = {}) {
        auto board = std::make_unique<Board>();
        board->Folder = dir / name;
        // By default a board is a user of its own, with its own backups and records; a shared home
        // makes several boards belong to one user.
        board->Home = home.empty() ? board->Folder : home;
        std::filesystem::create_directories(board->Folder);
        board->Eeprom = std::move(eeprom);
        std::vector<std::string> simOptions = {"--chip", "ATtiny13", "--save-eeprom",
                                               (dir / name / "after.bin").string()};
        if (!board->Eeprom.empty()) {
            WriteFileText(dir / name / "eeprom.bin",
                          std::string(board->Eeprom.begin(), board->Eeprom.end()));
            simOptions.insert(simOptions.end(), {"--eeprom", (dir / name / "eeprom.bin").string()});
        }
        simOptions.insert(simOptions.end(), options.begin(), options.end());
        board->Sim = std::make_unique<SimProcess>(simOptions);
        return board;
    }

    std::vector<std::string> Program(const Board& board, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"program", "--port", board.Sim->Path(), "--firmware",
                                         (dir / "fw.bin").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Runs ostra-cli for each board at once, each with its arguments and its own folders.
    void RunAtOnce(std::vector<std::unique_ptr<Board>>& boards,
                   const std::function<std::vector<std::string>(const Board&)>& args) {
        // The runs are all started before the first is waited for; waiting in the same loop would
        // run them one after another.
        std::vector<std::unique_ptr<BackgroundCli>> runs;
        for (const auto& board : boards) {
            runs.push_back(
                std::make_unique<BackgroundCli>(args(*board), board->Home, board->Folder));
        }
        for (std::size_t i = 0; i < boards.size(); ++i) {
            boards[i]->Run = runs[i]->Wait();
        }
    }

    TempDir dir;
};

// Every EEPROM byte of both reads before the erase, spoiled in turn: a bit flipped, or the byte
// sent twice. Eight boards at a time, as the runs mostly wait on the line.
TEST_F(PtyEepromTest, a_spoiled_read_never_ends_done_with_another_eeprom_nor_names_a_wrong_backup) {
    constexpr std::size_t kEeprom = 64;  // an ATtiny13's
    // Has to divide the 128 positions (two reads of 64 bytes), or the last batch would spoil
    // positions past the second read and the count at the end would be off.
    constexpr std::size_t kAtOnce = 8;
    const std::vector<uint8_t> eeprom = EepromOf(kEeprom, 0);
    for (const char* fault : {"--flip-eeprom-read", "--repeat-eeprom-read"}) {
        int done = 0;
        for (std::size_t first = 0; first < 2 * kEeprom; first += kAtOnce) {
            std::vector<std::unique_ptr<Board>> boards;
            for (std::size_t position = first; position < first + kAtOnce; ++position) {
                // fault + 2 steps over the two dashes, which gives folder names such as
                // flip-eeprom-read17.
                boards.push_back(StartBoard(std::string(fault + 2) + std::to_string(position),
                                            eeprom, {fault, std::to_string(position)}));
            }
            RunAtOnce(boards, [this](const Board& board) { return Program(board); });
            for (std::size_t i = 0; i < boards.size(); ++i) {
                Board& board = *boards[i];
                SCOPED_TRACE(std::string(fault) + " " + std::to_string(first + i) + "\n" +
                             board.Run.Out + board.Run.Err);
                const std::vector<std::string> log = OutputLines(board.Run.Out);
                ASSERT_FALSE(log.empty());
                const std::vector<uint8_t> after = board.EepromAfter();
                // A run may fail on a spoiled read; what it may not do is report success over
                // changed contents.
                if (board.Run.ExitCode == 0) {
                    ++done;
                    EXPECT_EQ(log.back(), "done without any problem.");
                    EXPECT_EQ(after, eeprom) << "done, with an EEPROM that is not the board's";
                }
                const std::vector<std::string> named = NamedBackups(board.Run.Out);
                // With no backup named, the run either succeeded or gave up before the erase, so
                // the board must still hold its own contents.
                if (named.empty()) {
                    EXPECT_EQ(after, eeprom);
                }
                for (const std::string& backup : named) {
                    EXPECT_EQ(BackupContents(backup, kEeprom), eeprom) << backup;
                }
                // No backup at all is written from reads that did not agree.
                for (const std::filesystem::path& backup :
                     test::FilesIn(board.Home / "data/ostra/eeprom-backups")) {
                    EXPECT_EQ(BackupContents(backup, kEeprom), eeprom) << backup;
                }
            }
            // Ends the test at the first batch with a failure instead of going through all 16
            // batches of each fault.
            ASSERT_FALSE(HasFailure());
        }
        // A flipped bit is read again and outvoted; a doubled byte throws the exchange out of
        // step, which the next echo shows.
        EXPECT_EQ(done, std::string(fault) == "--flip-eeprom-read" ? 2 * kEeprom : 0) << fault;
    }
}

TEST_F(PtyEepromTest, four_runs_at_once_that_die_after_the_erase_each_keep_their_own_board) {
    std::vector<std::unique_ptr<Board>> boards;
    for (unsigned i = 0; i < 4; ++i) {
        // One user: one backup folder for all four.
        boards.push_back(StartBoard("board" + std::to_string(i), EepromOf(64, i),
                                    {"--dead-after", "1500"}, dir / "home"));
    }
    RunAtOnce(boards, [this](const Board& board) { return Program(board); });
    std::set<std::string> backups;
    for (auto& board : boards) {
        SCOPED_TRACE(board->Run.Out + board->Run.Err);
        EXPECT_EQ(board->Run.ExitCode, 1);
        // One shared folder, one chip type and nearly the same moment: each log must still name
        // one file that holds that board's own bytes. The set of names and the count of files show
        // that no run overwrote another's backup.
        const std::vector<std::string> named = NamedBackups(board->Run.Out);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(BackupContents(named[0], 64), board->Eeprom);
        backups.insert(named[0]);
    }
    EXPECT_EQ(backups.size(), 4u);
    EXPECT_EQ(test::FilesIn(dir / "home/data/ostra/eeprom-backups").size(), 4u);
}

TEST_F(PtyEepromTest, restore_writes_blank_blocks_and_refuses_a_backup_with_a_gap_by_name) {
    // The first half is data and the second half is blank, 0xFF. The file whole spells out all 64
    // bytes; gap stops after 32, so its second half is missing and not blank. The chip is told by
    // the start of the file name.
    std::vector<uint8_t> backup(64, 0xFF);
    std::fill_n(backup.begin(), 32, uint8_t{0x21});
    const std::string whole = (dir / "ATtiny13-whole.eep.hex").string();
    WriteFileText(whole, FormatIntelHex(backup.data(), backup.size()));
    const std::string gap = (dir / "ATtiny13-gap.eep.hex").string();
    WriteFileText(gap, FormatIntelHex(backup.data(), 32));

    // Old contents that are neither data nor blank: a restore that passed over the 0xFF blocks
    // would leave 0x0F in bytes 32 to 63.
    const std::vector<uint8_t> old(64, 0x0F);
    auto board = StartBoard("restore", old, {});
    const auto env = UserFoldersIn(dir / "home").Environment;
    const ProcessResult refused =
        RunProcess({OSTRA_CLI_PATH, "restore-eeprom", "--port", board->Sim->Path(), gap}, env);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, gap +
                               " does not hold the ATtiny13's whole EEPROM: 32 bytes of 64, "
                               "nothing for 0x0020 to 0x003F\n");
    const ProcessResult missing = RunProcess(
        {OSTRA_CLI_PATH, "restore-eeprom", "--port", board->Sim->Path(), gap + ".none"}, env);
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_THAT(missing.Err, StartsWith("Cannot open EEPROM backup " + gap + ".none: "));

    const ProcessResult restored =
        RunProcess({OSTRA_CLI_PATH, "restore-eeprom", "--port", board->Sim->Path(), whole}, env);
    EXPECT_EQ(restored.ExitCode, 0) << restored.Err;
    EXPECT_EQ(restored.Out, "eeprom of the ATtiny13 restored from " + whole + "\n");
    EXPECT_EQ(board->EepromAfter(), backup);

    // Each restore is on record, the good one as a backup put back.
    const std::vector<std::string> records =
        OutputLines(ReadFileText(dir / "home/state/ostra/runs.jsonl"));
    // Three attempts make three records: the refusal of the gap comes first and the good restore
    // last. Refused restores are recorded as well.
    ASSERT_EQ(records.size(), 3u);
    const nlohmann::json last = nlohmann::json::parse(records.back());
    EXPECT_EQ(last["kind"], "restore_eeprom");
    EXPECT_EQ(last["outcome"], "ok");
    EXPECT_EQ(last["eeprom_backup"], whole);
    EXPECT_EQ(last["chip"], "ATtiny13");
    EXPECT_EQ(nlohmann::json::parse(records[0])["outcome"], "failure");
}

// A shell's reading of a printed command, enough for one without quotes.
std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST_F(PtyEepromTest, a_board_left_erased_gets_its_eeprom_back_by_the_command_the_log_gives) {
    const std::vector<uint8_t> eeprom = EepromOf(64, 3);
    // A fixed name that the simulators started below take over in turn through --link. The hint
    // about an unrestored backup names the port, so the port has to stay the same from run to run.
    const std::string port = (dir / "ttyBOARD").string();
    const auto env = UserFoldersIn(dir / "home").Environment;

    // The update dies after the erase; the log says where the EEPROM is and what to run.
    auto first = StartBoard("first", eeprom, {"--link", port, "--dead-after", "1500"});
    const ProcessResult failed =
        RunProcess({OSTRA_CLI_PATH, "program", "--port", port, "--firmware",
                    (dir / "fw.bin").string(), "--fuse-lo", "0x6A"},
                   env);
    // Frees the name for the next simulator; the run has ended by now.
    first->Sim->Stop();
    ASSERT_EQ(failed.ExitCode, 1);
    const std::vector<std::string> log = OutputLines(failed.Out);
    ASSERT_GE(log.size(), 2u);
    const std::vector<std::string> named = NamedBackups(failed.Out);
    ASSERT_EQ(named.size(), 1u);
    // The advice is the last line of the log. It splits at the words in run: the state of the
    // board before them, the command to type after them.
    const std::string advice = log.back();
    const std::string run = "; to finish the update, run: ";
    EXPECT_EQ(
        advice.substr(0, advice.find(run)),
        "the board is erased and its update did not finish; its EEPROM is kept in " + named[0]);
    const std::string command = advice.substr(advice.find(run) + run.size());
    // The command repeats the options of the failed run, --fuse-lo included, and adds
    // --eeprom-from with the backup.
    EXPECT_EQ(command, "ostra-cli program --port " + port + " --firmware " +
                           (dir / "fw.bin").string() + " --fuse-lo 0x6A --eeprom-from " + named[0]);

    // The same board again, its EEPROM blank: a plain run points at the backup and goes on.
    auto blank = StartBoard("blank", {}, {"--link", port});
    // The blank EEPROM draws a hint on the error stream, but the run still ends with 0.
    const ProcessResult plain = RunProcess(
        {OSTRA_CLI_PATH, "program", "--port", port, "--firmware", (dir / "fw.bin").string()}, env);
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_THAT(plain.Err, HasSubstr("The board's EEPROM reads blank. If this is the board whose "
                                     "update on " +
                                     port + " stopped at "));
    // This command is built from the present run's options, so it has no --fuse-lo.
    EXPECT_THAT(plain.Err, HasSubstr("update it again with: ostra-cli program --port " + port +
                                     " --firmware " + (dir / "fw.bin").string() +
                                     " --eeprom-from " + named[0] + "\n"));
    // The plain run did not restore the backup, so the offer comes again, here as an event of its
    // own among the JSON lines.
    const ProcessResult json = RunProcess({OSTRA_CLI_PATH, "program", "--port", port, "--firmware",
                                           (dir / "fw.bin").string(), "--json"},
                                          env);
    EXPECT_EQ(json.ExitCode, 0);
    std::vector<nlohmann::json> events;
    for (const std::string& line : OutputLines(json.Out)) {
        events.push_back(nlohmann::json::parse(line));
    }
    const auto offer = std::find_if(events.begin(), events.end(), [](const nlohmann::json& e) {
        return e["event"] == "unrestored_backup";
    });
    ASSERT_NE(offer, events.end()) << json.Out;
    EXPECT_EQ((*offer)["eeprom_backup"], named[0]);
    EXPECT_EQ((*offer)["port"], port);
    EXPECT_THAT((*offer)["command"].get<std::string>(), HasSubstr(" --eeprom-from " + named[0]));
    // The run erased the chip but took no EEPROM from a backup, so the backup still counts as
    // unrestored for the next run.
    EXPECT_EQ(events.back()["erased"], true);
    EXPECT_EQ(events.back()["eeprom_from_backup"], false);

    // Still blank, and still unrestored: a caller that swaps boards can keep the hint off.
    const ProcessResult quiet = RunProcess({OSTRA_CLI_PATH, "program", "--port", port, "--firmware",
                                            (dir / "fw.bin").string(), "--no-eeprom-hint"},
                                           env);
    blank->Sim->Stop();
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Err, "");

    // The command from the log, run as it stands, puts the EEPROM back.
    auto retry = StartBoard("retry", {}, {"--link", port});
    std::vector<std::string> words = Words(command);
    // The printed name relies on the shell's search path; the test puts the built program in its
    // place.
    words[0] = OSTRA_CLI_PATH;
    const ProcessResult finished = RunProcess(words, env);
    EXPECT_EQ(finished.ExitCode, 0) << finished.Err;
    EXPECT_EQ(OutputLines(finished.Out).back(), "done without any problem.");
    EXPECT_EQ(finished.Err, "");
    // Reading the EEPROM back also stops this simulator, which frees the port's name for the next
    // one.
    EXPECT_EQ(retry->EepromAfter(), eeprom);

    // Back on a board: another blank EEPROM on that port hears nothing of it.
    auto after = StartBoard("after", {}, {"--link", port});
    // The finished retry settled the backup, so the same blank start that drew the hint before
    // draws none now.
    const ProcessResult later = RunProcess(
        {OSTRA_CLI_PATH, "program", "--port", port, "--firmware", (dir / "fw.bin").string()}, env);
    EXPECT_EQ(later.ExitCode, 0);
    EXPECT_EQ(later.Err, "");
}

TEST_F(PtyEepromTest, a_backup_for_another_chip_or_with_a_gap_is_refused_before_the_port_opens) {
    // 512 bytes are the whole EEPROM of an ATmega8, so the first file is complete and fails on its
    // chip alone; the second holds 40 of the ATtiny13's 64 bytes.
    std::vector<uint8_t> bytes(512, 0x00);
    const std::string other = (dir / "ATmega8-x.eep.hex").string();
    WriteFileText(other, FormatIntelHex(bytes.data(), bytes.size()));
    const std::string gap = (dir / "ATtiny13-x.eep.hex").string();
    WriteFileText(gap, FormatIntelHex(bytes.data(), 40));
    // A port that does not exist: a check that opened it would fail with the port's error.
    for (const auto& [file, says] :
         {std::pair{other,
                    other + " was made from an ATmega8, but the connected chip is an ATtiny13"},
          std::pair{gap, gap + " does not hold the ATtiny13's whole EEPROM"}}) {
        // The wrong chip shows only against a known one, so that file gets a simulated ATtiny13.
        // The gap can be told from the file and its name, so that case can do with the port that
        // is not there.
        const std::string port = file == other ? "SIM:ATtiny13" : (dir / "ttyNONE").string();
        const ProcessResult result =
            RunProcess({OSTRA_CLI_PATH, "program", "--port", port, "--firmware",
                        (dir / "fw.bin").string(), "--eeprom-from", file},
                       UserFoldersIn(dir / "home").Environment);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_THAT(result.Err, HasSubstr(says));
    }
}

}  // namespace
}  // namespace ostra::test
