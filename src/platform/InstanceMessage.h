#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

// The running program is found by its title: the channel to it is named after it.
inline constexpr const char* kApplicationTitle = "BRELO Ostra";

// A message to the running program: kind (32 bits), byte count (32 bits), both little-endian,
// then that many bytes. Every complete message is answered with the 32-bit value 1.
inline constexpr uint32_t kVersionCodeMessage = 0;            // the bytes: a version code, then 0
inline constexpr uint32_t kBringToFrontMessage = 0x52414953;  // no bytes
inline constexpr int32_t kMessageAnswer = 1;
inline constexpr std::size_t kMessageHeaderSize = 8;
// Anything larger is no version code; the connection is dropped unanswered.
inline constexpr uint32_t kMaxMessageBytes = 4096;

std::vector<uint8_t> EncodeInstanceMessage(uint32_t kind, std::string_view bytes);
// A version code as its message: the code's bytes followed by a zero byte.
std::vector<uint8_t> EncodeVersionCode(std::string_view code);
// A little-endian 32-bit value, as the header and the answer carry it.
uint32_t DecodeU32(const uint8_t* bytes);

// Reassembles one message from the bytes of a connection as they arrive.
class InstanceMessageReader {
  public:
    enum class State { kIncomplete, kComplete, kInvalid };

    State Feed(const uint8_t* data, std::size_t size);
    State Current() const { return state_; }
    uint32_t Kind() const { return kind_; }
    // The message's bytes up to the first zero byte, never more than its count.
    std::string Text() const;

  private:
    std::vector<uint8_t> header_;
    std::vector<uint8_t> bytes_;
    uint32_t kind_ = 0;
    uint32_t count_ = 0;
    State state_ = State::kIncomplete;
};

}  // namespace ostra
