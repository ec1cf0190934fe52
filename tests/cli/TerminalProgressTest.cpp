// The status line of the tool: a long silence of the line shows beside the phase.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/TerminalProgress.h"
#include "support/TestSupport.h"

namespace ostra::cli {
namespace {

using test::ReadFileText;
using test::TempDir;

// What the status line wrote, each redraw on a line of its own.
class DrawnLines {
  public:
    // The file is opened inside dir_, so dir_ has to be declared, and with that built, before
    // file_.
    DrawnLines() : file_(std::fopen((dir_ / "status").string().c_str(), "wb")) {}
    ~DrawnLines() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    std::FILE* File() { return file_; }
    std::vector<std::string> Lines() {
        // Writes through file_ may still sit in the stdio buffer, while the text is read back by
        // path.
        std::fflush(file_);
        std::vector<std::string> lines;
        for (const std::string& part : Split(ReadFileText(dir_ / "status"))) {
            // Text that starts with a redraw leaves an empty first part, and a line end followed
            // by a redraw leaves another; neither is something drawn.
            if (!part.empty()) {
                lines.push_back(part);
            }
        }
        return lines;
    }

  private:
    // Cut where a redraw begins ("\r\033[K") or a line ends.
    static std::vector<std::string> Split(const std::string& text) {
        // One part exists from the start, so back() is valid for text ahead of the first redraw.
        std::vector<std::string> parts(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 4, "\r\033[K") == 0) {
                parts.emplace_back();
                // Together with the loop's own step this passes the four bytes of the sequence.
                i += 3;
            } else if (text[i] == '\n') {
                parts.emplace_back();
            } else {
                parts.back() += text[i];
            }
        }
        return parts;
    }

    TempDir dir_;
    std::FILE* file_;
};

// 256 of 1024 bytes is 25%; a quarter of the 30-cell bar is 7.5 cells, drawn as 7.
constexpr const char* kPhase =
    "Programming/Verifying flash... 25% [#######.......................]";

TEST(TerminalProgressTest, a_silence_of_more_than_a_second_shows_beside_the_phase_until_it_ends) {
    DrawnLines drawn;
    {
        // The inner scope destroys progress before the file is read, so output from its destructor
        // would be compared too.
        TerminalProgress progress(drawn.File(), true);
        progress.Show(256, 1024, kFlashProgramRunning);
        // 50 ms draws nothing, and 1000 and 1500 together give a single "1 s" line. A redraw comes
        // when the whole second changes, as at 2000, or when Show reports the phase again and
        // drops the wait text.
        progress.ShowWait(50);
        progress.ShowWait(1000);
        progress.ShowWait(1500);
        progress.ShowWait(1550);  // still 1 s: nothing new to draw
        progress.ShowWait(2000);
        progress.Show(256, 1024, kFlashProgramRunning);  // the line answers again
    }
    EXPECT_THAT(
        drawn.Lines(),
        ::testing::ElementsAre(kPhase, std::string(kPhase) + "  waiting for the programmer: 1 s",
                               std::string(kPhase) + "  waiting for the programmer: 2 s", kPhase));
}

TEST(TerminalProgressTest, a_silence_before_any_transfer_shows_on_its_own) {
    DrawnLines drawn;
    {
        TerminalProgress progress(drawn.File(), true);
        progress.Show(1, 1, kEepromReadEnded);
        progress.Finish();  // a log line came
        // After Finish there is no open phase to stand beside, so the wait text is drawn alone;
        // 3200 ms is cut to 3 s.
        progress.ShowWait(3200);
    }
    EXPECT_THAT(drawn.Lines(),
                ::testing::ElementsAre("Reading EEProm ok. [##############################]",
                                       "waiting for the programmer: 3 s"));
}

TEST(TerminalProgressTest, nothing_is_drawn_where_there_is_no_terminal) {
    DrawnLines drawn;
    {
        TerminalProgress progress(drawn.File(), false);
        progress.Show(256, 1024, kFlashProgramRunning);
        // Even a five-second silence, far above the limit for a terminal, leaves the file empty.
        progress.ShowWait(5000);
    }
    EXPECT_TRUE(drawn.Lines().empty());
}

}  // namespace
}  // namespace ostra::cli
