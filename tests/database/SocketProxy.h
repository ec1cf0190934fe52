#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostra::test {

// A PostgreSQL Unix socket passed through a proxy the test controls: a program that connects
// to Folder() reaches the server behind it while the proxy is open. Cut() drops every live
// connection and turns new ones away, as a server that went down or a network that broke; Hold()
// keeps new ones waiting without an answer, as a server that hangs; Open() lets them through
// again, the held ones too.
class SocketProxy {
  public:
    // serverFolder and port: where the server's socket lies (its .s.PGSQL.<port> file).
    SocketProxy(const std::filesystem::path& serverFolder, int port);
    ~SocketProxy();
    SocketProxy(const SocketProxy&) = delete;
    SocketProxy& operator=(const SocketProxy&) = delete;

    void Cut();
    void Hold();
    void Open();
    // Connections turned away while cut, so far.
    int TurnedAway() const { return turnedAway_; }
    // Connections kept waiting while held, so far.
    int Held() const { return held_; }

    // Where a program connects instead of the server's folder.
    const std::filesystem::path& Folder() const { return folder_; }
    // The URI of a database through the proxy, as user.
    std::string Uri(const std::string& database, const std::string& user) const;

  private:
    void Serve();

    std::filesystem::path folder_;
    std::filesystem::path server_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> open_{true};
    std::atomic<bool> hold_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> cuts_{0};
    std::atomic<int> turnedAway_{0};
    std::atomic<int> held_{0};
    std::thread thread_;
};

}  // namespace ostra::test
