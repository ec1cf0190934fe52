#pragma once

#include <filesystem>
#include <string>

namespace ostra::test {

// A throw-away PostgreSQL cluster in a temporary folder: a Unix socket there and a loopback
// port with TLS, whose server certificate a test authority of its own signed for "localhost"
// alone. Every local and loopback login is trusted: the tests choose their users by name. As
// root the server runs as user postgres. Stopped and removed with the object.
class TestCluster {
  public:
    TestCluster();
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    // A new empty database, for one test.
    std::string NewDatabase();
    // Over the Unix socket, as user.
    std::string SocketUri(const std::string& database, const std::string& user) const;
    // Over TCP to host (e.g. "localhost"), as user, trusting the test authority; sslmode is
    // left to the program.
    std::string TcpUri(const std::string& host, const std::string& database,
                       const std::string& user) const;
    // Runs SQL as the superuser on a database.
    void Run(const std::string& database, const std::string& sql) const;

    // The server goes down as an administrator takes it down (pg_ctl stop -m fast: every
    // session is cut off at once), and comes up again on the same folder, socket and port.
    void Stop();
    void Start();

    const std::filesystem::path& Folder() const { return folder_; }
    int Port() const { return port_; }

  private:
    std::filesystem::path folder_;
    int port_ = 0;
    int databases_ = 0;
    bool started_ = false;
};

// The cluster of this test program: started at the first call, stopped at the program's end.
TestCluster& SharedCluster();

}  // namespace ostra::test
