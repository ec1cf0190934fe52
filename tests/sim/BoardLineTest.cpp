// When the simulated boards of a production line leave the programmer and when the next ones
// arrive, on the line's virtual clock.
#include "sim/BoardLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "programmer/Instructions.h"
#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "sim/SimSerialPort.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra::sim {
namespace {

// The two times differ, so a line that mixed them up would miss the marks: a board done with at 0
// ms leaves at 500 ms and the next one arrives at 800 ms.
constexpr auto kStays = std::chrono::milliseconds(500);
constexpr auto kGap = std::chrono::milliseconds(300);

// Options for a line of this many boards; Change sets the rest.
BoardLineOptions Line(int boards, const std::function<void(BoardLineOptions&)>& change = {}) {
    BoardLineOptions options;
    options.Boards = boards;
    if (change) {
        change(options);
    }
    return options;
}

// A line of boards behind one programmer on virtual time, and a host link to it.
class BoardLineFixture {
  public:
    explicit BoardLineFixture(BoardLineOptions options, const std::string& chip = "ATmega48")
        : ports(chip) {
        // These overwrite whatever the caller set, so a test that needs another stay or gap has to
        // build its own BoardLine afterwards.
        options.BoardStays = kStays;
        options.SwapGap = kGap;
        line = std::make_unique<BoardLine>(*ports.Programmer, std::move(options));
    }

    // The host's link, made at the first use since it was closed; ConnectLink opens it.
    TRavaRava& Link() {
        if (!link) {
            link = std::make_unique<TRavaRava>(&ports);
        }
        return *link;
    }
    void CloseLink() { link.reset(); }

    HostWatch::Time Now() const { return HostWatch::Time(ports.Clock->Microseconds); }
    // Time passes on the line with nothing sent.
    void Pass(std::chrono::microseconds time) {
        // The clock moves first, because Tick passes on what Now() reads. The whole span is one
        // step with one Tick, and a negative time would turn into a huge one in the cast.
        ports.Clock->Advance(static_cast<uint64_t>(time.count()));
        ports.Programmer->Tick(Now());
    }
    void PassUntil(HostWatch::Time when) {
        // A mark already reached is left alone; the difference would be negative, which Pass
        // cannot take.
        if (when > Now()) {
            Pass(when - Now());
        }
    }

    // Members are destroyed in reverse order: the link, which was given the address of ports, then
    // the line, which was given its programmer, and ports last. Keep ports declared first.
    test::SimOpener ports;
    std::unique_ptr<BoardLine> line;
    std::unique_ptr<TRavaRava> link;
};

// Throws away the link error a host act may end with: the line's reaction is what counts.
void Try(const std::function<void()>& act) {
    try {
        act();
    } catch (const EProgError&) {
    }
}

TEST(BoardLineTest, a_board_leaves_a_while_after_the_host_is_done_with_it_and_the_next_arrives) {
    const struct {
        const char* Case;
        BoardLineOptions Options;
        // What the host does first, with the board left where it was.
        std::function<void(BoardLineFixture&)> Before;
        // The host's act that ends its business with the board; the board leaves kStays after.
        std::function<void(BoardLineFixture&)> End;
    } cases[] = {
        {"a leave of programming mode after an EEPROM read", Line(2),
         [](BoardLineFixture& f) {
             ConnectLink(f.Link(), "SIM");
             // The EEPROM read makes this count as business with the board: a session that reads
             // just the signature and leaves does not send it away, as the next test checks.
             f.Link().ReadEeprom();
         },
         [](BoardLineFixture& f) { f.Link().LeaveProgrammingMode(); }},
        {"the next programming-mode entry after a session that never left", Line(2),
         [](BoardLineFixture& f) {
             ConnectLink(f.Link(), "SIM");
             f.Link().SendInstruction(kReadLockBits);
         },
         [](BoardLineFixture& f) { f.Link().EnterProgrammingMode(); }},
        {"the adapter's reset after a session that never left", Line(2),
         [](BoardLineFixture& f) {
             ConnectLink(f.Link(), "SIM");
             f.Link().ReadFlashBlock(0);
         },
         [](BoardLineFixture& f) {
             // The pulse is given on the port itself, with no command sent, so the reset alone has
             // to tell the line that the host is done.
             f.Link().PortHandle->SetDtr(true);
             f.Link().PortHandle->SetDtr(false);
         }},
        {"the line closed after a session that never left", Line(2),
         [](BoardLineFixture& f) {
             ConnectLink(f.Link(), "SIM");
             f.Link().ReadEeprom();
         },
         [](BoardLineFixture& f) { f.CloseLink(); }},
        {"a try on a chip that never answers", Line(2, [](BoardLineOptions& o) { o.Mute = {1}; }),
         [](BoardLineFixture& f) {
             f.Link().OpenPort("SIM");
             f.Link().ResetProgrammer();
         },
         [](BoardLineFixture& f) { f.Link().SendInstruction(kProgrammingEnable); }},
        // Dead in the middle of the first programming-enable instruction.
        {"the host's next try on a line gone dead",
         Line(2,
              [](BoardLineOptions& o) {
                  o.DeadAfter = {{1, 10}};
              }),
         [](BoardLineFixture& f) {
             Try([&] { ConnectLink(f.Link(), "SIM"); });
             // Dead, but nobody has tried since: the board is still on.
             f.Pass(std::chrono::seconds(5));
         },
         [](BoardLineFixture& f) {
             f.Link().PortHandle->SetDtr(true);
             f.Link().PortHandle->SetDtr(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        BoardLineFixture f(c.Options);
        c.Before(f);
        // The marks below need this: Before must not have sent the board away already.
        ASSERT_EQ(f.line->Board(), 1);
        // Read before End runs, so the stay is counted from the start of the act and not from its
        // return.
        const HostWatch::Time ended = f.Now();
        Try([&] { c.End(f); });
        // Each mark is tried one millisecond early and then exactly: board 1 at 499 ms, none at
        // 500 and 799, board 2 at 800.
        f.PassUntil(ended + kStays - std::chrono::milliseconds(1));
        EXPECT_EQ(f.line->Board(), 1) << "left too early";
        f.PassUntil(ended + kStays);
        EXPECT_EQ(f.line->Board(), 0) << "still there";
        f.PassUntil(ended + kStays + kGap - std::chrono::milliseconds(1));
        EXPECT_EQ(f.line->Board(), 0) << "the next one came too early";
        f.PassUntil(ended + kStays + kGap);
        EXPECT_EQ(f.line->Board(), 2);
        EXPECT_FALSE(f.ports.Target().InProgrammingMode()) << "arrived in programming mode";
    }
}

TEST(BoardLineTest, signature_reads_and_their_leave_keep_the_board_on) {
    BoardLineFixture f(Line(2));
    for (int look = 0; look < 3; ++look) {
        ConnectLink(f.Link(), "SIM");
        f.Link().SendInstruction(ReadSignatureByte(2));
        f.Link().LeaveProgrammingMode();
        f.CloseLink();
        // Twenty times kStays goes by with the link closed, so a departure started by this session
        // would show at the end.
        f.Pass(std::chrono::seconds(10));
    }
    f.Pass(std::chrono::seconds(10));
    EXPECT_EQ(f.line->Board(), 1);
}

TEST(BoardLineTest, an_arriving_board_needs_the_whole_entry_and_answers_nothing_before) {
    BoardLineFixture f(Line(2));
    ConnectLink(f.Link(), "SIM");
    f.Link().ReadEeprom();
    f.Link().LeaveProgrammingMode();
    // The host stays in programming mode, reading the signature, as a station does.
    f.Link().EnterProgrammingMode();
    // A single Tick covers all 800 ms, so the line has to carry out both the departure and the
    // arrival in that one step.
    f.Pass(kStays + kGap);
    ASSERT_EQ(f.line->Board(), 2);
    f.Link().SendInstruction(ReadSignatureByte(2));
    // The host's entry was made with board 1 on. Board 2 has not been enabled, so the data byte of
    // the answer, its fourth, stays 0xFF.
    EXPECT_EQ(f.Link().InBuffer[3], 0xFF);
    f.Link().EnterProgrammingMode();
    EXPECT_EQ(f.Link().ReadChipType(), "ATmega48");
}

TEST(BoardLineTest, a_zero_gap_puts_the_next_board_on_as_the_last_goes_and_none_after_the_last) {
    BoardLineOptions options = Line(2);
    BoardLineFixture f(options);
    // The fixture's line goes before another is built on the same programmer. Assigning the new
    // one straight away would construct it while the old one still existed. The rebuild is needed
    // because the fixture forces kGap.
    f.line = nullptr;
    options.SwapGap = std::chrono::milliseconds(0);
    options.BoardStays = kStays;
    f.line = std::make_unique<BoardLine>(*f.ports.Programmer, options);
    for (int board = 1; board <= 2; ++board) {
        ConnectLink(f.Link(), "SIM");
        f.Link().ReadEeprom();
        f.Link().LeaveProgrammingMode();
        f.CloseLink();
        f.Pass(kStays);
        // With no gap, one Tick at 500 ms takes board 1 off and puts board 2 on. After board 2 the
        // line is empty, which Board() gives as 0.
        EXPECT_EQ(f.line->Board(), board == 1 ? 2 : 0);
    }
    f.Pass(std::chrono::hours(1));
    EXPECT_EQ(f.line->Board(), 0);
}

TEST(BoardLineTest, each_board_has_its_erases_counted) {
    BoardLineFixture f(Line(3));
    // Erases for boards 1, 2 and 3 in turn. The EEPROM read in each round gives even the board
    // without an erase a session that ends its stay.
    for (int erases : {1, 2, 0}) {
        ConnectLink(f.Link(), "SIM");
        f.Link().ReadEeprom();
        for (int i = 0; i < erases; ++i) {
            f.Link().EraseChip();
        }
        f.Link().LeaveProgrammingMode();
        f.CloseLink();
        f.Pass(kStays + kGap);
    }
    // Board 3 was never erased and has no entry at all, not one with a count of 0.
    EXPECT_EQ(f.line->Erases(), (std::map<int, int>{{1, 1}, {2, 2}}));
}

TEST(BoardLineTest, distinct_boards_carry_their_number_in_the_eeprom_and_alike_ones_do_not) {
    for (bool distinct : {false, true}) {
        BoardLineFixture f(Line(2, [&](BoardLineOptions& o) { o.Distinct = distinct; }));
        // Taken once and read again after the swap, so this counts on the same vector being
        // refilled for the next board, not replaced.
        const std::vector<uint8_t>& eeprom = f.ports.Target().Eeprom();
        for (int board = 1; board <= 2; ++board) {
            ASSERT_EQ(f.line->Board(), board);
            // The number takes the last two bytes, low byte first: board 2 gives 2 and then 0.
            // Alike boards are blank there.
            EXPECT_EQ(eeprom[eeprom.size() - 2], distinct ? board : 0xFF);
            EXPECT_EQ(eeprom[eeprom.size() - 1], distinct ? 0 : 0xFF);
            ConnectLink(f.Link(), "SIM");
            f.Link().ReadEeprom();
            f.Link().LeaveProgrammingMode();
            f.CloseLink();
            f.Pass(kStays + kGap);
        }
    }
}

TEST(BoardLineTest, kept_boards_come_back_as_they_left_when_the_line_starts_again) {
    test::TempDir dir;
    const BoardLineOptions options =
        Line(2, [&](BoardLineOptions& o) { o.KeptIn = dir / "boards"; });
    {
        BoardLineFixture f(options);
        for (uint8_t mark : {0x11, 0x22}) {
            ConnectLink(f.Link(), "SIM");
            f.Link().ReadEeprom();
            f.ports.Target().Eeprom()[5] = mark;
            f.ports.Target().Flash()[7] = mark;
            f.Link().LeaveProgrammingMode();
            f.CloseLink();
            f.Pass(kStays + kGap);
        }
    }
    {
        BoardLineFixture again(options);
        EXPECT_EQ(again.ports.Target().Eeprom()[5], 0x11);
        EXPECT_EQ(again.ports.Target().Flash()[7], 0x11);
        ConnectLink(again.Link(), "SIM");
        again.Link().ReadEeprom();
        again.ports.Target().Eeprom()[6] = 0x33;
        again.Link().LeaveProgrammingMode();
        again.CloseLink();
        again.Pass(kStays + kGap);
        EXPECT_EQ(again.ports.Target().Eeprom()[5], 0x22);
        // The board on the line when the line stops is kept too.
        again.ports.Target().Eeprom()[6] = 0x44;
    }
    BoardLineFixture third(options);
    // Board 1 left the second run by a normal departure, while board 2 was still on when that line
    // was destroyed. The 0x33 here and the 0x44 below cover these two ways of being kept.
    EXPECT_EQ(third.ports.Target().Eeprom()[6], 0x33);
    ConnectLink(third.Link(), "SIM");
    third.Link().ReadEeprom();
    third.Link().LeaveProgrammingMode();
    third.CloseLink();
    third.Pass(kStays + kGap);
    EXPECT_EQ(third.ports.Target().Eeprom()[6], 0x44);
}

}  // namespace
}  // namespace ostra::sim
