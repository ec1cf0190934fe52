#pragma once

#include <cstdio>
#include <streambuf>

namespace ostra::cli {

// stderr as the C library writes it, for the control sequences that redraw lines in place: the
// program's std::cerr escapes what is not text.
class RawStderr : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        return c == traits_type::eof() || std::fputc(c, stderr) != EOF ? traits_type::not_eof(c)
                                                                       : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<std::size_t>(count), stderr));
    }
    int sync() override { return std::fflush(stderr); }
};

}  // namespace ostra::cli
