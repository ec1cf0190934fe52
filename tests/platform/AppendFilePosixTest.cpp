// Appending on POSIX: FIFOs and devices are refused without waiting, and a write cut short
// names the system's reason.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "platform/AppendFile.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;
using ::testing::HasSubstr;
using ::testing::Not;

std::string AppendFailure(const std::filesystem::path& path, const std::string& bytes) {
    try {
        AppendDurably(path, bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(AppendFilePosixTest, a_fifo_is_refused_at_once_with_or_without_a_reader) {
    TempDir dir;
    const std::filesystem::path fifo = dir / "runs.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader an open for writing would wait for one: the call must come back.
    EXPECT_THAT(AppendFailure(fifo, "{}\n"), HasSubstr("it is not a regular file"));

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_THAT(AppendFailure(fifo, "{}\n"), HasSubstr("it is not a regular file"));
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "bytes went into the FIFO";
    close(reader);
}

TEST(AppendFilePosixTest, a_device_is_refused) {
    EXPECT_THAT(AppendFailure("/dev/null", "{}\n"), HasSubstr("it is not a regular file"));
}

TEST(AppendFilePosixTest, a_write_cut_short_names_the_reason_and_the_next_append_starts_afresh) {
    // A file size limit cuts the write short as a full disk does: part of the line is written,
    // and only the next write says why.
    TempDir dir;
    const std::filesystem::path file = dir / "runs.jsonl";
    WriteFileText(file, "{\"start\":1}\n");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20, 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = AppendFailure(file, "{\"start\":2,\"long\":true}\n");
        if (write(fds[1], message.data(), message.size()) < 0) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);

    EXPECT_THAT(message, HasSubstr(std::strerror(EFBIG)));
    EXPECT_THAT(message, Not(HasSubstr(std::strerror(EIO))));
    EXPECT_EQ(ReadFileText(file), "{\"start\":1}\n{\"start\"") << "the limit cuts it at 20 bytes";

    AppendDurably(file, "{\"start\":3}\n");
    EXPECT_EQ(ReadFileText(file), "{\"start\":1}\n{\"start\"\n{\"start\":3}\n");
}

}  // namespace
}  // namespace ostra
