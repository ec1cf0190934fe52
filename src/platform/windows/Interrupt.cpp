#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/Interrupt.h"
#include "platform/windows/ConsoleControl.h"

namespace ostra {

namespace {

// The console calls its handler on a thread of its own, so plain locking serves.
std::atomic<bool> g_interrupted{false};
std::mutex g_farewellLock;
std::string g_farewell;

void WriteTo(DWORD stream, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (g_interrupted.exchange(true)) {
                // The second Ctrl-C: the user will not wait for the line.
                {
                    const std::lock_guard<std::mutex> lock(g_farewellLock);
                    WriteTo(STD_OUTPUT_HANDLE, g_farewell);
                }
                ::ExitProcess(128 + 2);  // as a POSIX shell reports SIGINT
            }
            WriteTo(STD_ERROR_HANDLE, "\nstopping; Ctrl-C again quits at once\n");
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this returns, and gives it a few seconds
            // at most. The job stops at its next report or line wait, records the run and ends
            // the process itself with its own exit code; until then this thread holds on.
            g_interrupted = true;
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

void InstallInterruptHandler() {
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveInterruptHandler() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool InterruptRequested() {
    return g_interrupted.load();
}

void SetInterruptFarewell(const std::string& text) {
    const std::lock_guard<std::mutex> lock(g_farewellLock);
    g_farewell = text;
}

}  // namespace ostra
