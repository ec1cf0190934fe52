#include "cli/TerminalText.h"

#include <iostream>
#include <streambuf>

#include "platform/Console.h"

namespace ostra::cli {

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7F;
}

void AppendEscaped(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Passes everything on to the stream's own buffer, control characters escaped. It keeps no
// buffer of its own, so what the program writes to stdout and stderr by other means stays in
// order with it, and a failed write shows on the stream at once.
class EscapingBuffer : public std::streambuf {
  public:
    explicit EscapingBuffer(std::streambuf* inner) : inner_(inner) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        if (!IsControl(byte)) {
            return inner_->sputc(byte);
        }
        std::string escaped;
        AppendEscaped(escaped, byte);
        const auto length = static_cast<std::streamsize>(escaped.size());
        return inner_->sputn(escaped.data(), length) == length ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::string escaped = EscapeControls(std::string_view(text, count));
        const auto length = static_cast<std::streamsize>(escaped.size());
        // Whole or nothing: the stream only needs to know whether the write went through.
        return inner_->sputn(escaped.data(), length) == length ? count : 0;
    }

    int sync() override { return inner_->pubsync(); }

  private:
    std::streambuf* inner_;
};

void EscapeOn(std::ostream& stream) {
    // Never freed: the streams are flushed at exit, after every other object is gone.
    stream.rdbuf(new EscapingBuffer(stream.rdbuf()));
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (IsControl(c)) {
            AppendEscaped(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

void EscapeControlsOnTerminals() {
    if (StdoutShowsOnTerminal()) {
        EscapeOn(std::cout);
    }
    if (StderrShowsOnTerminal()) {
        EscapeOn(std::cerr);
    }
}

}  // namespace ostra::cli
