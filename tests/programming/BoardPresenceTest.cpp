// The watch of a programmed board, on a simulated line of boards and virtual time.
#include "programming/BoardPresence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "sim/BoardLine.h"
#include "support/SimOpener.h"

namespace ostra {
namespace {

using std::chrono::milliseconds;

// A board of a line, just programmed: its session has ended with the leave of programming
// mode, the line still open as the run left it. Returns when the session ended (ms).
struct ProgrammedBoard {
    // Runs a full session on the first board before the watch starts. The line of boards is set up
    // before the link connects, and the end time is taken right after programming mode is left,
    // because the tests measure the board's stay from there. Clearing the log last leaves only the
    // watch's own traffic in it.
    ProgrammedBoard(milliseconds stays, milliseconds gap) {
        sim::BoardLineOptions options;
        // The board just programmed and the one that takes its place after SwapGap.
        options.Boards = 2;
        options.BoardStays = stays;
        options.SwapGap = gap;
        line = std::make_unique<sim::BoardLine>(*ports.Programmer, options);
        auto link = std::make_unique<TRavaRava>(&held);
        ConnectLink(*link, "SIM");
        link->ReadEeprom();
        link->LeaveProgrammingMode();
        ended = Now();
        link.reset();
        ports.Programmer->Log().Clear();
    }
    // Milliseconds of virtual time, rounded down.
    uint64_t Now() const { return ports.Clock->Microseconds / 1000; }

    // Lends the one open port to each link, as a station's kept port does.
    struct HeldPort : PortOpener {
        explicit HeldPort(test::SimOpener& ports) : ports_(ports) {}
        OpenResult Open(const std::string& name) override {
            // Only the first call opens the simulated port; later calls reuse it, whatever name
            // they pass.
            if (!port_) {
                port_ = std::move(ports_.Open(name).Port);
            }
            // Forwards to the held port without owning it. When a link drops its Lent the real
            // port stays open, so the next link finds the line as it was left.
            struct Lent : SerialPort {
                explicit Lent(SerialPort& port) : port_(port) {}
                bool SetLineSettings(const LineSettings& s) override {
                    return port_.SetLineSettings(s);
                }
                bool SetReadTimeouts(const ReadTimeouts& t) override {
                    return port_.SetReadTimeouts(t);
                }
                bool SetDtr(bool on) override { return port_.SetDtr(on); }
                void PurgeReceive() override { port_.PurgeReceive(); }
                void PurgeTransmit() override { port_.PurgeTransmit(); }
                bool Write(const uint8_t* d, std::size_t n) override { return port_.Write(d, n); }
                long Read(uint8_t* b, std::size_t n) override { return port_.Read(b, n); }
                void Sleep(unsigned ms) override { port_.Sleep(ms); }
                uint32_t LastError() const override { return 0; }
                SerialPort& port_;
            };
            return {std::make_unique<Lent>(*port_), OpenFailure::kNone, 0};
        }
        test::SimOpener& ports_;
        std::unique_ptr<SerialPort> port_;
    };

    // Has to come before held and line, which refer to it or its programmer and are destroyed
    // before it.
    test::SimOpener ports{"ATmega48"};
    HeldPort held{ports};
    std::unique_ptr<sim::BoardLine> line;
    uint64_t ended = 0;
};

int Count(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

TEST(BoardPresenceTest, a_board_taken_off_or_swapped_shows_within_300_ms_of_the_line) {
    const struct {
        milliseconds Stays;
        milliseconds Gap;
    } cases[] = {
        {milliseconds(500), milliseconds(1000)},  // taken off, the place left empty
        {milliseconds(500), milliseconds(0)},     // swapped at once: the new one is not in step
        {milliseconds(2000), milliseconds(0)},
        {milliseconds(730), milliseconds(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Stays.count()) + " ms on, gap " +
                     std::to_string(c.Gap.count()));
        ProgrammedBoard board(c.Stays, c.Gap);
        // The watch looks many times but must announce the board once, so calls are counted and
        // the time of the last is kept.
        int seen = 0;
        uint64_t seenAt = 0;
        const BoardDeparture departure =
            WatchUntilBoardGone(board.held, "SIM", *FindChipByName("ATmega48"),
                                [&] {
                                    ++seen;
                                    seenAt = board.Now();
                                },
                                {});
        EXPECT_EQ(departure, BoardDeparture::kGone);
        EXPECT_EQ(seen, 1);
        // A board with a stay of 500 ms leaves 500 ms after the session's end. It must be seen
        // before that moment, and its departure found no earlier than then and at most 300 ms
        // later.
        const uint64_t left = board.ended + static_cast<uint64_t>(c.Stays.count());
        EXPECT_LT(seenAt, left);
        EXPECT_GE(board.Now(), left);
        EXPECT_LE(board.Now(), left + 300);
        // Kept in programming mode by one instruction per look, without the adapter's reset.
        const std::string& commands = board.ports.Log().Commands();
        // One look costs one 'I', so the count should match the elapsed time divided by the look
        // interval. The tolerance of 2 covers the partial intervals at both ends.
        const int looks = Count(commands, 'I') - 1;  // less the programming-enable
        // Even at its end the watch does not send the command that leaves programming mode.
        EXPECT_EQ(commands.find('D'), std::string::npos);
        EXPECT_NEAR(looks, (board.Now() - board.ended) / kBoardLookIntervalMs, 2) << commands;
        // A reset of the adapter pulses DTR, so a single DTR event would give it away.
        for (const sim::LineEvent& event : board.ports.Log().Events()) {
            EXPECT_NE(event.Type, sim::LineEvent::Kind::kDtr) << "the adapter was reset";
        }
    }
}

TEST(BoardPresenceTest, a_board_gone_before_the_watch_is_gone_without_being_seen) {
    // A stay of 0 ms takes the board away as the session ends, and the 5000 ms gap keeps the
    // second board from turning up during the first looks.
    ProgrammedBoard board(milliseconds(0), milliseconds(5000));
    int seen = 0;
    EXPECT_EQ(
        WatchUntilBoardGone(board.held, "SIM", *FindChipByName("ATmega48"), [&] { ++seen; }, {}),
        BoardDeparture::kGone);
    EXPECT_EQ(seen, 0);
}

TEST(BoardPresenceTest, another_chip_in_step_is_not_the_board) {
    // Same maker and family byte, another signature byte: a different board.
    ProgrammedBoard board(milliseconds(100000), milliseconds(0));
    // Changed after the session, which still found an ATmega48. The board would stay for 100
    // seconds, so the result can only come from the signature.
    board.ports.Target().SetSignature(0x92, 0x0A);
    int seen = 0;
    EXPECT_EQ(
        WatchUntilBoardGone(board.held, "SIM", *FindChipByName("ATmega48"), [&] { ++seen; }, {}),
        BoardDeparture::kGone);
    EXPECT_EQ(seen, 0);
    EXPECT_LE(board.Now() - board.ended, 500u);
}

TEST(BoardPresenceTest, a_stop_ends_the_watch_of_a_board_that_stays) {
    ProgrammedBoard board(milliseconds(100000), milliseconds(0));
    const uint64_t until = board.ended + 2000;
    // The callback for a seen board may be left empty. The stop condition turns true 2000 ms after
    // the session, and the watch has to return within another 200 ms.
    EXPECT_EQ(WatchUntilBoardGone(board.held, "SIM", *FindChipByName("ATmega48"), {},
                                  [&] { return board.Now() >= until; }),
              BoardDeparture::kStopped);
    EXPECT_LT(board.Now(), until + 200);
}

}  // namespace
}  // namespace ostra
