/*
 * Finds the local socket of a running program and hands it one message. The socket lies in
 * XDG_RUNTIME_DIR or, failing that, in a private folder under the temporary one, and its name
 * derives from the application title. A send connects, writes the whole message and waits for a
 * four-byte answer. The result tells apart nobody listening, a listener that is busy or silent,
 * and a failure on this side.
 */
#include "platform/InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostra {

namespace {

// "BRELO Ostra" -> "brelo-ostra": the title compared without regard to case, as a file name.
std::string SocketFileName() {
    std::string name;
    for (const char c : std::string_view(kApplicationTitle)) {
        // tolower is undefined for a negative char, hence the cast to unsigned char.
        name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Makes or reuses a folder for this user alone, e.g. /tmp/ostra-1000 for user id 1000; on failure
// returns empty text with the reason in error.
std::string PrivateFolder(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const std::string folder = base + "/ostra-" + std::to_string(getuid());
    // EEXIST is no failure: the folder may stem from an earlier run, and the checks below decide
    // whether it will do.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return {};
    }
    struct stat info {};
    // lstat, not stat: a symbolic link under this name must be refused, not followed to a folder
    // that would pass.
    if (lstat(folder.c_str(), &info) != 0) {
        error = "cannot examine " + folder + ": " + std::strerror(errno);
        return {};
    }
    // A single bit for group or others disqualifies the folder: 0700 passes, 0750 does not.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        error = folder + " is not a folder that only this user can reach";
        return {};
    }
    return folder;
}

// Closes the socket on each early return of the send; a copy would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

SendResult Failure(SendStatus status, std::string error) {
    SendResult result;
    result.Status = status;
    result.Error = std::move(error);
    return result;
}

}  // namespace

std::string InstanceSocketPath(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is to be ignored, like an unset one.
    const std::string folder =
        runtime != nullptr && runtime[0] == '/' ? std::string(runtime) : PrivateFolder(error);
    if (folder.empty()) {
        return {};
    }
    const std::string path = folder + "/" + SocketFileName();
    // The ending zero needs room too: in an array of 108 bytes, at most 107 characters fit.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the socket path " + path + " is too long for a local socket";
        return {};
    }
    return path;
}

SendResult SendInstanceMessage(const std::string& socketPath, const std::vector<uint8_t>& message,
                               int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) {
        return Failure(SendStatus::kFailed, "unusable socket path: " + socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const Descriptor socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socketFd.Get() < 0) {
        return Failure(SendStatus::kFailed, std::string("socket: ") + std::strerror(errno));
    }
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    // tv_usec must stay below a million: 2500 ms becomes 2 s and 500000 µs. The limit holds for
    // each blocking call, not for the whole exchange, and zero means no limit.
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(socketFd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(socketFd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    if (connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int cause = errno;
        // Either no socket file exists, or one was left behind and nobody listens on it any more.
        if (cause == ENOENT || cause == ECONNREFUSED) {
            return Failure(SendStatus::kNoInstance, "no program listens at " + socketPath);
        }
        // On Linux, a connect that finds the listener's queue full waits for the send timeout and
        // then fails with EAGAIN.
        if (cause == EAGAIN || cause == EWOULDBLOCK || cause == EINPROGRESS) {
            return Failure(SendStatus::kNoAnswer, "the program at " + socketPath + " is busy");
        }
        return Failure(SendStatus::kFailed,
                       "cannot connect to " + socketPath + ": " + std::strerror(cause));
    }

    std::size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here; otherwise SIGPIPE could end the
        // program.
        const ssize_t n =
            send(socketFd.Get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Failure(SendStatus::kNoAnswer,
                           "the program at " + socketPath + " took no message");
        }
        sent += static_cast<std::size_t>(n);
    }

    uint8_t answer[4];
    std::size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = recv(socketFd.Get(), answer + got, sizeof answer - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the other side closed before all four bytes came; a timeout arrives as a
        // negative result.
        if (n <= 0) {
            return Failure(SendStatus::kNoAnswer,
                           "the program at " + socketPath + " did not answer");
        }
        got += static_cast<std::size_t>(n);
    }
    SendResult result;
    result.Status = SendStatus::kAnswered;
    result.Answer = static_cast<int32_t>(DecodeU32(answer));
    return result;
}

SendResult SendToRunningProgram(const std::vector<uint8_t>& message, int timeoutMs) {
    std::string error;
    const std::string socketPath = InstanceSocketPath(error);
    if (socketPath.empty()) {
        return {SendStatus::kFailed, 0, error};
    }
    return SendInstanceMessage(socketPath, message, timeoutMs);
}

}  // namespace ostra
