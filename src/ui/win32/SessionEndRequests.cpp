/*
 * Lets the session end unless Hear is in force; then it refuses, notes the request and shows a
 * reason until Ignore.
 */
#include "ui/win32/SessionEndRequests.h"

namespace ostra::ui {

void SessionEndRequests::Hear() {
    hearing_ = true;
}

void SessionEndRequests::Ignore() {
    hearing_ = false;
    if (blocked_ != nullptr) {
        ::ShutdownBlockReasonDestroy(blocked_);
        blocked_ = nullptr;
    }
}

bool SessionEndRequests::Requested() const {
    return requested_;
}

bool SessionEndRequests::MayEndSession(HWND window) {
    if (!hearing_) {
        return true;
    }
    // Ignore leaves this set, so the request can still be read after the run.
    requested_ = true;
    // One reason at a time: Ignore must remove it from the same window.
    if (blocked_ == nullptr && window != nullptr &&
        ::ShutdownBlockReasonCreate(
            window, L"A firmware update is stopping; its run record is being written.") != FALSE) {
        blocked_ = window;
    }
    return false;
}

}  // namespace ostra::ui
