#include "database/SocketProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace ostra::test {

namespace {

int ConnectUnix(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Copies what one side has to the other; false when either side is gone.
bool Pump(int from, int to) {
    char buffer[16384];
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t put = write(to, buffer + sent, static_cast<size_t>(got - sent));
        if (put <= 0) {
            return false;
        }
        sent += put;
    }
    return true;
}

}  // namespace

SocketProxy::SocketProxy(const std::filesystem::path& serverFolder, int port)
    : server_(serverFolder / (".s.PGSQL." + std::to_string(port))), port_(port) {
    char pattern[] = "/tmp/ostra-proxy-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make the proxy's folder");
    }
    folder_ = pattern;
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder_ / (".s.PGSQL." + std::to_string(port))).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || pipe(wake_) != 0) {
        throw std::runtime_error("cannot start the proxy");
    }
    thread_ = std::thread([this] { Serve(); });
}

SocketProxy::~SocketProxy() {
    stop_ = true;
    [[maybe_unused]] const ssize_t woken = write(wake_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SocketProxy::Cut() {
    open_ = false;
    ++cuts_;
    [[maybe_unused]] const ssize_t woken = write(wake_[1], "x", 1);
}

void SocketProxy::Hold() {
    hold_ = true;
}

void SocketProxy::Open() {
    hold_ = false;
    open_ = true;
    [[maybe_unused]] const ssize_t woken = write(wake_[1], "x", 1);
}

std::string SocketProxy::Uri(const std::string& database, const std::string& user) const {
    return "postgresql:///" + database + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_) + "&user=" + user;
}

void SocketProxy::Serve() {
    std::vector<std::pair<int, int>> links;  // client, server
    std::vector<int> waiting;                // held clients, not read from
    int seenCuts = 0;
    while (!stop_) {
        if (!hold_) {
            for (const int client : waiting) {
                const int server = open_ ? ConnectUnix(server_) : -1;
                if (server < 0) {
                    close(client);
                } else {
                    links.emplace_back(client, server);
                }
            }
            waiting.clear();
        }
        if (seenCuts != cuts_) {
            seenCuts = cuts_;
            for (const auto& [client, server] : links) {
                close(client);
                close(server);
            }
            links.clear();
        }
        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const auto& [client, server] : links) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            char drained[16];
            [[maybe_unused]] const ssize_t got = read(wake_[0], drained, sizeof drained);
        }
        std::vector<std::pair<int, int>> kept;
        for (size_t i = 0; i < links.size(); ++i) {
            const auto [client, server] = links[i];
            bool alive = true;
            if (fds[2 + 2 * i].revents != 0) {
                alive = Pump(client, server);
            }
            if (alive && fds[3 + 2 * i].revents != 0) {
                alive = Pump(server, client);
            }
            if (alive) {
                kept.emplace_back(client, server);
            } else {
                close(client);
                close(server);
            }
        }
        links = std::move(kept);
        if (fds[0].revents != 0) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            if (hold_) {
                waiting.push_back(client);
                ++held_;
                continue;
            }
            const int server = open_ ? ConnectUnix(server_) : -1;
            if (server < 0) {
                close(client);  // a database that does not answer
                ++turnedAway_;
                continue;
            }
            links.emplace_back(client, server);
        }
    }
    for (const auto& [client, server] : links) {
        close(client);
        close(server);
    }
    for (const int client : waiting) {
        close(client);
    }
}

}  // namespace ostra::test
