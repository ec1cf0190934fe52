#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostra::fuzz {

// Takes a fuzz input apart: numbers from its front, the rest as bytes. An input that runs out
// gives zeros, so every input is a valid case.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
    // High part first; the reads are sequenced so that every compiler takes inputs apart alike.
    uint16_t Word() {
        const unsigned high = Byte();
        return static_cast<uint16_t>((high << 8) | Byte());
    }
    uint32_t Long() {
        const uint32_t high = Word();
        return (high << 16) | Word();
    }
    bool Flag() { return (Byte() & 1) != 0; }

    // A text of up to maxLength bytes, its length taken from the input first.
    std::string Text(std::size_t maxLength) {
        const std::size_t length = Byte() % (maxLength + 1);
        std::string text;
        while (text.size() < length && next_ < size_) {
            text.push_back(static_cast<char>(data_[next_++]));
        }
        return text;
    }

    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> rest(data_ + next_, data_ + size_);
        next_ = size_;
        return rest;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

}  // namespace ostra::fuzz
