#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InstanceMessage.h"

namespace ostra {

// The single-instance channel: where the running program listens, and how another process
// hands it one message. One implementation per platform; the messages are shared.

// The channel's address. On POSIX a local socket in $XDG_RUNTIME_DIR, or else in a folder of
// this user's own under the temporary folder, which is created with mode 0700 and refused when
// anyone else could reach it. Empty, with the reason in error, when no such place can be had.
std::string InstanceSocketPath(std::string& error);

enum class SendStatus {
    kAnswered,
    kNoInstance,  // nothing listens there (no socket, or one left by a program that ended)
    kNoAnswer,    // a program took the connection but did not answer in time
    kFailed,      // the channel could not be used at all
};

struct SendResult {
    SendStatus Status = SendStatus::kFailed;
    int32_t Answer = 0;
    std::string Error;
};

// Sends one message and waits up to timeoutMs for the answer.
SendResult SendInstanceMessage(const std::string& socketPath, const std::vector<uint8_t>& message,
                               int timeoutMs);

// Hands one message to this user's running program through the platform's channel and waits
// up to timeoutMs for its answer.
SendResult SendToRunningProgram(const std::vector<uint8_t>& message, int timeoutMs);

inline SendResult SendInstanceMessage(const std::string& socketPath, uint32_t kind,
                                      std::string_view bytes, int timeoutMs) {
    return SendInstanceMessage(socketPath, EncodeInstanceMessage(kind, bytes), timeoutMs);
}

}  // namespace ostra
