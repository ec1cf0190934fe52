/*
 * Packs messages into bytes and rebuilds them from pieces of any length. The encoders write the
 * kind and count low byte first, and the reader decodes that same header before it collects the
 * payload. Its state leaves kIncomplete once and stays there, so each message needs a fresh
 * reader.
 */
#include "platform/InstanceMessage.h"

namespace ostra {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

}  // namespace

uint32_t DecodeU32(const uint8_t* bytes) {
    // Each byte is widened before the shift, since a promoted int could overflow at << 24.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

std::vector<uint8_t> EncodeInstanceMessage(uint32_t kind, std::string_view bytes) {
    std::vector<uint8_t> message;
    message.reserve(kMessageHeaderSize + bytes.size());
    PutU32(message, kind);
    PutU32(message, static_cast<uint32_t>(bytes.size()));
    message.insert(message.end(), bytes.begin(), bytes.end());
    return message;
}

std::vector<uint8_t> EncodeVersionCode(std::string_view code) {
    std::string bytes(code);
    // The zero byte is part of the count: a three-character code gives count 4 and a 12-byte
    // message.
    bytes.push_back('\0');
    return EncodeInstanceMessage(kVersionCodeMessage, bytes);
}

InstanceMessageReader::State InstanceMessageReader::Feed(const uint8_t* data, std::size_t size) {
    // Bytes after the end of a complete or invalid message are ignored.
    for (std::size_t i = 0; i < size && state_ == State::kIncomplete; ++i) {
        if (header_.size() < kMessageHeaderSize) {
            header_.push_back(data[i]);
            if (header_.size() == kMessageHeaderSize) {
                kind_ = DecodeU32(header_.data());
                count_ = DecodeU32(header_.data() + 4);
                if (count_ > kMaxMessageBytes) {
                    // Checked before any payload is stored, so bytes_ never outgrows
                    // kMaxMessageBytes.
                    state_ = State::kInvalid;
                } else if (count_ == 0) {
                    // An empty message must complete here, as no payload byte will follow to
                    // trigger the test below.
                    state_ = State::kComplete;
                }
            }
            continue;
        }
        bytes_.push_back(data[i]);
        if (bytes_.size() == count_) {
            state_ = State::kComplete;
        }
    }
    return state_;
}

std::string InstanceMessageReader::Text() const {
    std::string text;
    for (const uint8_t byte : bytes_) {
        if (byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

}  // namespace ostra
