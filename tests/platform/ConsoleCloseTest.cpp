// A closed console window, a logoff or a shutdown stops the job as Ctrl-C does, and holds the
// process until the job ends it. Wine cannot close a console under a test, so the handler is
// called as the system would call it: on a thread of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <thread>

#include "platform/Interrupt.h"
#include "platform/windows/ConsoleControl.h"

namespace ostra {
namespace {

// In a child process (a death test): the stop is asked for, the handler does not return, and
// the process ends with the job's own exit code.
void CloseTheConsoleWith(DWORD event) {
    InstallInterruptHandler();
    if (InterruptRequested()) {
        std::_Exit(10);
    }
    std::thread([event] {
        OnConsoleControl(event);
        std::_Exit(11);  // the system would end the process here
    }).detach();
    while (!InterruptRequested()) {
        std::this_thread::yield();
    }
    std::exit(1);  // as the tool does after an aborted run, its record written
}

TEST(ConsoleCloseTest, a_closed_console_a_logoff_and_a_shutdown_stop_the_job_which_ends_itself) {
    EXPECT_EXIT(CloseTheConsoleWith(CTRL_CLOSE_EVENT), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(CloseTheConsoleWith(CTRL_LOGOFF_EVENT), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(CloseTheConsoleWith(CTRL_SHUTDOWN_EVENT), ::testing::ExitedWithCode(1), "");
}

TEST(ConsoleCloseTest, other_console_events_are_left_to_the_next_handler) {
    EXPECT_FALSE(OnConsoleControl(7));
}

}  // namespace
}  // namespace ostra
