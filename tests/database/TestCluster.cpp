/*
 * Builds a private PostgreSQL server for the tests and takes it down again. The constructor makes
 * the folder, picks the port, writes the certificates, runs initdb, adds its own settings and only
 * then calls Start(). Folder and port stay fixed from there, so a URI handed out earlier still
 * holds after Stop() and Start(). started_ tells the destructor whether a server is left to stop.
 */
#include "database/TestCluster.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "ledger/PgConnection.h"

namespace ostra::test {

namespace {

constexpr const char* kServerBin = "/usr/lib/postgresql/15/bin";

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the test cluster's command failed: " + command);
    }
}

// As root the server's programs run as postgres, who owns the folder.
std::string AsServerUser(const std::string& command) {
    return geteuid() == 0 ? "runuser -u postgres -- " + command : command;
}

// Binds to port 0, which the zeroed address leaves in sin_port, so the kernel picks an unused
// port; getsockname then reads back which one.
int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port for the test cluster");
    }
    // Closed so that the server can bind the port itself.
    close(s);
    return ntohs(address.sin_port);
}

// A test authority and a server certificate it signed, for "localhost" only.
void MakeCertificates(const std::filesystem::path& folder) {
    const std::string f = folder.string();
    // The && chain ends at the first command that fails, so Shell's one check covers every step.
    // -nodes leaves the keys without a passphrase, as nobody is there to type one, and PostgreSQL
    // refuses a private key that others may read, hence the chmod.
    Shell("cd " + f +
          " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ostra-test-ca "
          "-keyout ca.key -out ca.crt >/dev/null 2>&1"
          " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost "
          "-keyout server.key -out server.csr >/dev/null 2>&1"
          " && printf 'subjectAltName=DNS:localhost\\n' > server.ext"
          " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
          "-days 2 -extfile server.ext -out server.crt >/dev/null 2>&1"
          " && chmod 600 server.key");
}

}  // namespace

TestCluster::TestCluster() {
    char name[] = "/tmp/ostra-pg.XXXXXX";
    if (!mkdtemp(name)) {
        throw std::runtime_error("no temporary folder for the test cluster");
    }
    folder_ = name;
    port_ = FreeLoopbackPort();
    MakeCertificates(folder_);
    // After the certificates and before initdb: mkdtemp gives the folder to root with mode 0700,
    // and postgres must create data in it and read the key.
    if (geteuid() == 0) {
        Shell("chown -R postgres " + folder_.string());
    }
    const std::string data = (folder_ / "data").string();
    Shell(AsServerUser(std::string(kServerBin) + "/initdb -D " + data +
                       " -U postgres -A trust --no-sync >/dev/null"));
    {
        // Appended, because the last setting of a name wins in postgresql.conf and initdb's other
        // defaults stay. The block closes both files, so they are written out before Start().
        std::ofstream conf(folder_ / "data" / "postgresql.conf", std::ios::app);
        conf << "listen_addresses = '127.0.0.1'\nport = " << port_
             << "\nunix_socket_directories = '" << folder_.string()
             << "'\nssl = on\nssl_cert_file = '" << (folder_ / "server.crt").string()
             << "'\nssl_key_file = '" << (folder_ / "server.key").string()
             << "'\nfsync = off\nmax_connections = 40\n";
        // Truncated, because the first matching line of pg_hba.conf decides. With hostssl alone
        // for TCP, a connection without TLS matches no line and is refused.
        std::ofstream hba(folder_ / "data" / "pg_hba.conf", std::ios::trunc);
        hba << "local all all trust\nhostssl all all 127.0.0.1/32 trust\n";
    }
    Start();
}

// -w waits until the server is up, so callers may connect on return. When pg_ctl fails, Shell
// throws and started_ keeps its value.
void TestCluster::Start() {
    Shell(AsServerUser(std::string(kServerBin) + "/pg_ctl -D " + (folder_ / "data").string() +
                       " -l " + (folder_ / "server.log").string() + " -w start >/dev/null"));
    started_ = true;
}

void TestCluster::Stop() {
    Shell(AsServerUser(std::string(kServerBin) + "/pg_ctl -D " + (folder_ / "data").string() +
                       " -m fast -w stop >/dev/null"));
    started_ = false;
}

// Calls std::system directly, as Shell would throw out of a destructor. Immediate mode skips the
// shutdown checkpoint, which data about to be deleted doesn't need.
TestCluster::~TestCluster() {
    if (started_) {
        std::system(AsServerUser(std::string(kServerBin) + "/pg_ctl -D " +
                                 (folder_ / "data").string() + " -m immediate -w stop >/dev/null")
                        .c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string TestCluster::NewDatabase() {
    // Process 4711 gets test_4711_1, then test_4711_2.
    const std::string name =
        "test_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    Run("postgres", "CREATE DATABASE " + name);
    return name;
}

std::string TestCluster::SocketUri(const std::string& database, const std::string& user) const {
    // The URI names no host before the path; libpq takes a host parameter that starts with a slash
    // as the socket's folder.
    return "postgresql:///" + database + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_) + "&user=" + user;
}

std::string TestCluster::TcpUri(const std::string& host, const std::string& database,
                                const std::string& user) const {
    return "postgresql://" + user + "@" + host + ":" + std::to_string(port_) + "/" + database +
           "?sslrootcert=" + (folder_ / "ca.crt").string();
}

void TestCluster::Run(const std::string& database, const std::string& sql) const {
    ledger::PgConnection connection(SocketUri(database, "postgres"));
    connection.Execute(sql);
}

TestCluster& SharedCluster() {
    // If the constructor throws, the static stays uninitialised and the next call tries again.
    static const std::unique_ptr<TestCluster> cluster = std::make_unique<TestCluster>();
    return *cluster;
}

}  // namespace ostra::test
