#include "platform/windows/SerialPort.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/ReadDeadline.h"
#include "platform/Utf8Path.h"

namespace ostra {

namespace {

// A device that stops taking bytes for this long counts as a failed write.
constexpr long long kWriteStallMs = 5000;

OpenFailure FailureOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return OpenFailure::kInUse;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenFailure::kNotFound;
        default:
            return OpenFailure::kOther;
    }
}

// The read waits at most waitMs for the first byte and then returns whatever has come, so
// that the port itself keeps the time-outs; writes give up after one poll interval so that a
// stalled line is looked at again.
// A wait of 0 is a read that returns at once.
COMMTIMEOUTS SliceTimeouts(unsigned waitMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = waitMs > 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutConstant = waitMs;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = SerialPort::kStopPollMs;
    return timeouts;
}

}  // namespace

OpenResult Win32SerialPort::Open(const std::string& devicePath) {
    std::wstring wide;
    try {
        wide = PathFromUtf8(devicePath).wstring();
    } catch (const std::exception&) {
        return {nullptr, OpenFailure::kNotFound, ERROR_INVALID_NAME};
    }
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return {nullptr, FailureOf(error), static_cast<uint32_t>(error)};
    }
    DCB state{};
    state.DCBlength = sizeof state;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &state)) {
        ::CloseHandle(handle);
        return {nullptr, OpenFailure::kOther, ERROR_BAD_DEVICE};
    }
    std::unique_ptr<Win32SerialPort> port(new Win32SerialPort(handle));
    // Until the time-outs are set, a read returns at once and a write gives up on a stall.
    port->SetSlice(0);
    return {std::move(port), OpenFailure::kNone, 0};
}

Win32SerialPort::~Win32SerialPort() {
    ::CloseHandle(handle_);
}

bool Win32SerialPort::Fail() {
    lastError_ = static_cast<uint32_t>(::GetLastError());
    return false;
}

bool Win32SerialPort::SetLineSettings(const LineSettings& settings) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(handle_, &state)) {
        return Fail();
    }
    // The mode form names speed, parity, data and stop bits; everything else stays as it was,
    // apart from flow control, which the mode form turns off.
    const std::wstring mode =
        std::to_wstring(settings.Baud) + L"," + static_cast<wchar_t>(settings.Parity) + L"," +
        std::to_wstring(settings.DataBits) + L"," + std::to_wstring(settings.StopBits);
    if (!::BuildCommDCBW(mode.c_str(), &state)) {
        return Fail();
    }
    state.fBinary = TRUE;
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    return ::SetCommState(handle_, &state) || Fail();
}

bool Win32SerialPort::SetSlice(unsigned waitMs) {
    if (waitMs == sliceMs_) {
        return true;
    }
    COMMTIMEOUTS slices = SliceTimeouts(waitMs);
    if (!::SetCommTimeouts(handle_, &slices)) {
        sliceMs_ = kUnknownSlice;
        return Fail();
    }
    sliceMs_ = waitMs;
    return true;
}

bool Win32SerialPort::SetReadTimeouts(const ReadTimeouts& timeouts) {
    timeouts_ = timeouts;
    return SetSlice(kStopPollMs);
}

bool Win32SerialPort::SetDtr(bool asserted) {
    if (::EscapeCommFunction(handle_, asserted ? SETDTR : CLRDTR)) {
        return true;
    }
    // A device without modem lines (a virtual port) takes the change as done.
    if (::GetLastError() == ERROR_NOT_SUPPORTED) {
        return true;
    }
    return Fail();
}

void Win32SerialPort::PurgeReceive() {
    ::PurgeComm(handle_, PURGE_RXCLEAR);
}

void Win32SerialPort::PurgeTransmit() {
    ::PurgeComm(handle_, PURGE_TXCLEAR);
}

bool Win32SerialPort::Write(const uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    LineClock::time_point progress = LineClock::now();
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(handle_, data + done, chunk, &written, nullptr) &&
            ::GetLastError() != ERROR_TIMEOUT) {
            return Fail();
        }
        if (written > 0) {
            done += written;
            progress = LineClock::now();
            continue;
        }
        if (ShouldStopWaiting(MillisecondsSince(progress))) {
            lastError_ = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (MillisecondsSince(progress) >= kWriteStallMs) {
            lastError_ = ERROR_TIMEOUT;
            return false;
        }
    }
    return true;
}

long Win32SerialPort::ReadSlice(uint8_t* buffer, std::size_t count, unsigned waitMs) {
    if (!SetSlice(waitMs)) {
        return -1;
    }
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
    if (!::ReadFile(handle_, buffer, chunk, &got, nullptr) && ::GetLastError() != ERROR_TIMEOUT) {
        Fail();
        return -1;
    }
    return static_cast<long>(got);
}

long Win32SerialPort::Read(uint8_t* buffer, std::size_t count) {
    ReadDeadline deadline(timeouts_, count);
    std::size_t got = 0;
    while (got < count) {
        const long long wait = deadline.WaitLeftMs();
        if (wait <= 0 || ShouldStop()) {
            break;
        }
        const long n = ReadSlice(buffer + got, count - got,
                                 static_cast<unsigned>(std::min<long long>(wait, kStopPollMs)));
        if (n < 0) {
            return -1;
        }
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            deadline.BytesArrived();
        } else if (ShouldStopWaiting(deadline.SilentMs())) {
            break;
        }
    }
    return static_cast<long>(got);
}

void Win32SerialPort::Sleep(unsigned milliseconds) {
    const LineClock::time_point start = LineClock::now();
    for (long long left = milliseconds; left > 0 && !ShouldStop();
         left = milliseconds - MillisecondsSince(start)) {
        ::Sleep(static_cast<DWORD>(std::min<long long>(left, kStopPollMs)));
    }
}

}  // namespace ostra
