#include "platform/InstanceChannel.h"

#include <windows.h>

#include "platform/windows/Win32ErrorText.h"

namespace ostra {

// On Windows the running program is its window titled kApplicationTitle: a version code
// reaches it as WM_COPYDATA (dwData 0, the code and a zero byte), which it answers with 1; a
// later start brings it to the front.
SendResult SendToRunningProgram(const std::vector<uint8_t>& message, int timeoutMs) {
    if (message.size() < kMessageHeaderSize) {
        return {SendStatus::kFailed, 0, "no message to send"};
    }
    const uint32_t kind = DecodeU32(message.data());
    HWND program = ::FindWindowA(nullptr, kApplicationTitle);
    if (program == nullptr) {
        return {SendStatus::kNoInstance, 0, {}};
    }
    if (kind == kBringToFrontMessage) {
        ::SetForegroundWindow(program);
        ::ShowWindow(program, SW_SHOW);
        return {SendStatus::kAnswered, kMessageAnswer, {}};
    }
    if (kind != kVersionCodeMessage) {
        return {SendStatus::kFailed, 0, "the running program takes no such message"};
    }
    const std::size_t count = message.size() - kMessageHeaderSize;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(count);
    data.lpData = const_cast<uint8_t*>(message.data() + kMessageHeaderSize);
    DWORD_PTR answer = 0;
    ::SetLastError(ERROR_SUCCESS);
    if (::SendMessageTimeoutW(program, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG, static_cast<UINT>(timeoutMs), &answer) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS) {
            return {SendStatus::kNoAnswer, 0, "ostra did not answer in time"};
        }
        return {SendStatus::kFailed, 0, "ostra could not be reached: " + Win32ErrorText(error)};
    }
    return {SendStatus::kAnswered, static_cast<int32_t>(answer), {}};
}

}  // namespace ostra
