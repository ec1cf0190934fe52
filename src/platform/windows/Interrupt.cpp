#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/Interrupt.h"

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

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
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
}

}  // namespace

void InstallInterruptHandler() {
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool InterruptRequested() {
    return g_interrupted.load();
}

void SetInterruptFarewell(const std::string& text) {
    const std::lock_guard<std::mutex> lock(g_farewellLock);
    g_farewell = text;
}

}  // namespace ostra
