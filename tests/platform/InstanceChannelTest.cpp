/*
 * Checks the messages a second start sends to a running program over a Unix socket: their bytes,
 * the socket's path, the sending and the select command. Encoded messages go through
 * InstanceMessageReader, either directly or inside FakeInstance, which plays the running program
 * on a thread of its own. Sender and fake meet at a socket path in a temporary folder. ScopedEnv
 * points the path lookup at such folders, and a test must wait for the fake before it looks at
 * what the fake has read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceChannel.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;
using testing::HasSubstr;
using State = InstanceMessageReader::State;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // A null value removes the variable. The name is kept as a pointer, so it must outlive the
    // object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty means the variable was unset, which is different from set to an empty text.
    std::optional<std::string> old_;
};

// Only binds the socket and does not listen; a caller that wants connections calls listen itself.
// The caller also owns the returned descriptor.
int ListeningSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // terminated; a longer one would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// A program at the other end: takes one message, answers it with answer unless silent.
struct FakeInstance {
    explicit FakeInstance(const std::string& path, bool silent = false) {
        fd = ListeningSocket(path);
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns: the connection waits in the queue until accept takes it.
        listen(fd, 1);
        thread = std::thread([this, silent] {
            const int client = accept(fd, nullptr, nullptr);
            uint8_t buffer[256];
            // Stops on a complete or an invalid message; a closed or failed connection ends it
            // through the break.
            while (reader.Current() == State::kIncomplete) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                reader.Feed(buffer, static_cast<std::size_t>(n));
            }
            if (!silent) {
                // The answer is four bytes, least significant first, so these read as 1.
                const uint8_t answer[4] = {1, 0, 0, 0};
                send(client, answer, sizeof answer, MSG_NOSIGNAL);
            } else {
                // Hold the connection until the sender gives up.
                while (recv(client, buffer, sizeof buffer, 0) > 0) {
                }
            }
            close(client);
        });
    }
    // The thread uses this object's members, so it must end before they go. It blocks in accept
    // until a client connects, so a test that never sends would hang here.
    ~FakeInstance() {
        Wait();
        close(fd);
    }
    // Until the message has been taken and answered.
    void Wait() {
        // A test may call Wait itself and the destructor calls it again; joining a thread twice
        // would throw.
        if (thread.joinable()) {
            thread.join();
        }
    }
    int fd = -1;
    // Written by the thread without a lock, so read it only after Wait.
    InstanceMessageReader reader;
    std::thread thread;
};

TEST(InstanceMessage, a_version_code_travels_with_kind_zero_and_its_zero_byte) {
    const std::vector<uint8_t> message = EncodeVersionCode("A51+V");
    // Four bytes of kind, four of count, both least significant first, then the text. The count is
    // 6: five characters and the zero byte.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 6, 0, 0, 0, 'A', '5', '1', '+', 'V', 0};
    EXPECT_EQ(message, expected);
}

TEST(InstanceMessage, arrives_whole_however_the_bytes_are_split) {
    const std::vector<uint8_t> message = EncodeVersionCode("A51xV");
    // Splits at both ends are included, so one of the two calls gets no bytes; an empty Feed after
    // a whole message must still report kComplete.
    for (std::size_t split = 0; split <= message.size(); ++split) {
        InstanceMessageReader reader;
        reader.Feed(message.data(), split);
        EXPECT_EQ(reader.Feed(message.data() + split, message.size() - split), State::kComplete)
            << split;
        EXPECT_EQ(reader.Kind(), kVersionCodeMessage);
        EXPECT_EQ(reader.Text(), "A51xV");
    }
}

TEST(InstanceMessage, text_ends_at_the_first_zero_byte_and_never_runs_past_the_count) {
    InstanceMessageReader withZero;
    // The explicit length 5 carries the zero byte and "CD" into the message; the reader must still
    // stop at "AB".
    const std::vector<uint8_t> a = EncodeInstanceMessage(0, std::string("AB\0CD", 5));
    EXPECT_EQ(withZero.Feed(a.data(), a.size()), State::kComplete);
    EXPECT_EQ(withZero.Text(), "AB");

    InstanceMessageReader withoutZero;
    std::vector<uint8_t> b = EncodeInstanceMessage(7, "XYZ");
    b.push_back('Q');  // beyond the count: not part of the message
    EXPECT_EQ(withoutZero.Feed(b.data(), b.size()), State::kComplete);
    EXPECT_EQ(withoutZero.Kind(), 7u);
    EXPECT_EQ(withoutZero.Text(), "XYZ");
}

TEST(InstanceMessage, a_count_beyond_the_limit_is_refused_before_any_byte_is_kept) {
    std::vector<uint8_t> header = EncodeInstanceMessage(0, "");
    header[4] = 0x01;
    // The count's low bytes 0x01 and 0x10 make 0x1001, which is 4096 + 1. No text follows the
    // header, so the refusal can come only from the count.
    header[5] = 0x10;  // 4097
    InstanceMessageReader reader;
    EXPECT_EQ(reader.Feed(header.data(), header.size()), State::kInvalid);
}

TEST(InstanceSocketPath, lies_in_the_runtime_folder_named_after_the_title) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::string error;
    EXPECT_EQ(InstanceSocketPath(error), (runtime / "brelo-ostra").string());
}

TEST(InstanceSocketPath, without_a_runtime_folder_uses_a_private_folder_of_the_user) {
    TempDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    // Moves the fallback into a fresh folder, so the private folder has to be created by the call
    // and the real temporary folder is not touched.
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    std::string error;
    const std::string path = InstanceSocketPath(error);
    const std::string folder = (tmp / ("ostra-" + std::to_string(getuid()))).string();
    EXPECT_EQ(path, folder + "/brelo-ostra") << error;
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(InstanceSocketPath, refuses_a_folder_that_others_can_enter) {
    TempDir tmp;
    const std::string folder = (tmp / ("ostra-" + std::to_string(getuid()))).string();
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask, so chmod is needed to make the folder really open to
    // others.
    chmod(folder.c_str(), 0755);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    std::string error;
    EXPECT_EQ(InstanceSocketPath(error), "");
    EXPECT_THAT(error, HasSubstr(folder));
}

TEST(SendInstanceMessage, finds_no_instance_where_no_socket_is) {
    TempDir dir;
    const SendResult result =
        SendInstanceMessage((dir / "brelo-ostra").string(), kBringToFrontMessage, "", 1000);
    EXPECT_EQ(result.Status, SendStatus::kNoInstance);
}

TEST(SendInstanceMessage, finds_no_instance_behind_a_socket_left_by_a_crashed_program) {
    TempDir dir;
    const std::string path = (dir / "brelo-ostra").string();
    // Closing a bound Unix socket does not remove its file, so the path exists but a connection to
    // it is refused.
    close(ListeningSocket(path));  // the file stays, nobody listens
    EXPECT_EQ(SendInstanceMessage(path, kBringToFrontMessage, "", 1000).Status,
              SendStatus::kNoInstance);
}

TEST(SendInstanceMessage, delivers_the_code_and_returns_the_answer) {
    TempDir dir;
    const std::string path = (dir / "brelo-ostra").string();
    SendResult result;
    {
        FakeInstance instance(path);
        result = SendInstanceMessage(path, EncodeVersionCode("D12-V"), 5000);
        // Joins the fake's thread before its reader is examined, as the answer alone does not mean
        // that the thread has finished.
        instance.Wait();
        EXPECT_EQ(instance.reader.Kind(), kVersionCodeMessage);
        EXPECT_EQ(instance.reader.Text(), "D12-V");
    }
    EXPECT_EQ(result.Status, SendStatus::kAnswered) << result.Error;
    EXPECT_EQ(result.Answer, 1);
}

TEST(SendInstanceMessage, gives_up_on_a_program_that_never_answers) {
    TempDir dir;
    const std::string path = (dir / "brelo-ostra").string();
    // The silent fake reads until the sender closes the connection; a sender that kept it open
    // would leave the fake's destructor waiting.
    FakeInstance instance(path, /*silent=*/true);
    const SendResult result = SendInstanceMessage(path, EncodeVersionCode("D12-V"), 200);
    EXPECT_EQ(result.Status, SendStatus::kNoAnswer);
    EXPECT_THAT(result.Error, HasSubstr(path));
}

TEST(SelectCommand, prints_the_answer_of_the_running_program) {
    TempDir runtime;
    const std::string path = (runtime / "brelo-ostra").string();
    FakeInstance instance(path);
    // The child process gets the runtime folder through its own environment, which leads it to the
    // socket the fake has just bound.
    const test::ProcessResult result = test::RunProcess(
        {OSTRA_CLI_PATH, "select", "A51xV"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    instance.Wait();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "1\n");
    EXPECT_EQ(instance.reader.Text(), "A51xV");
}

TEST(SelectCommand, says_so_and_fails_when_no_program_runs) {
    TempDir runtime;
    const test::ProcessResult result = test::RunProcess(
        {OSTRA_CLI_PATH, "select", "A51xV"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_THAT(result.Err, HasSubstr("not running"));
}

}  // namespace
}  // namespace ostra
