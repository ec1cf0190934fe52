/*
 * Opens ledger files on this machine, after making sure the place can carry them. The public
 * openers meet in OpenSqliteLedger, which checks the folder, then makes or checks the file, and
 * only then constructs the SqliteLedger. That order matters: SqliteDatabase opens without the
 * create flag, so the file must exist by then, and a bad folder is reported in plain words before
 * SQLite touches it. OpenStationLedger wraps the same local ledger in a LeasedLedger, which takes
 * ownership of it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "ledger/posix/LeasedLedger.h"
#include "ledger/posix/SqliteLedger.h"
#include "platform/NetworkFileSystem.h"
#include "platform/SystemErrorText.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

namespace {

std::string HostName() {
    // The array starts zeroed and gethostname is told one byte less, so the last byte stays zero
    // even if a long name is cut without a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

// The folder must be there already: the package makes the machine's, for group ostra.
void CheckFolder(const std::filesystem::path& folder) {
    const std::string name = Utf8FromPath(folder);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw LedgerError("the ledger's folder " + name +
                          " is missing: the package makes it (or `make` run as root)");
    }
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        throw LedgerError("cannot write to the ledger's folder " + name +
                          ": users who program boards join group ostra (then log in again)");
    }
    std::optional<std::string> network;
    try {
        network = NetworkFileSystemName(folder);
    } catch (const std::runtime_error& error) {
        throw LedgerError(error.what());
    }
    if (network) {
        throw LedgerError("the ledger's folder " + name + " lies on a network file system (" +
                          *network +
                          "): its locks and writes are not safe there; keep the ledger on a "
                          "local disk");
    }
}

// A new file gets its folder's group access, so that every user of the group can write it
// (SQLite gives its journal files the same access); an existing one must be writable.
void MakeOrCheckFile(const std::filesystem::path& file) {
    struct stat folder {};
    stat(file.parent_path().c_str(), &folder);
    // O_EXCL makes creation a single step: of two processes starting together one makes the file,
    // and the other gets EEXIST and takes the check below. The empty file is a valid empty SQLite
    // database.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            // SQLite would open it read-only and fail at the first write, less clearly.
            if (access(file.c_str(), R_OK | W_OK) != 0) {
                throw LedgerError("cannot write the ledger " + Utf8FromPath(file) +
                                  ": users who program boards join group ostra (then log in "
                                  "again)");
            }
            return;
        }
        throw LedgerError("cannot make the ledger " + Utf8FromPath(file) + ": " +
                          SystemErrorText(static_cast<uint32_t>(errno)));
    }
    // fchmod is not subject to the umask, unlike the mode given to open. A folder of mode 0770
    // gives 0660, one of mode 0750 gives 0640.
    fchmod(fd, 0600 | (folder.st_mode & 0060));
    close(fd);
}

}  // namespace

namespace {

std::unique_ptr<SqliteLedger> OpenSqliteLedger(const std::filesystem::path& file) {
    // A bare file name has an empty parent path; made absolute, it has a folder to check.
    const std::filesystem::path absolute = std::filesystem::absolute(file);
    CheckFolder(absolute.parent_path());
    MakeOrCheckFile(absolute);
    return std::make_unique<SqliteLedger>(absolute, HostName());
}

}  // namespace

std::unique_ptr<SqliteLedger> OpenLedgerForImport(const std::filesystem::path& file) {
    // Checked first because OpenSqliteLedger would make a missing file, and an import from a
    // mistyped path would then find a new, empty ledger.
    if (!std::filesystem::exists(file)) {
        throw LedgerError("there is no ledger " + Utf8FromPath(file));
    }
    return OpenSqliteLedger(file);
}

std::unique_ptr<SerialLedger> OpenMachineLedger(const std::filesystem::path& file) {
    return OpenSqliteLedger(file);
}

std::unique_ptr<StationLedger> OpenStationLedger(const std::filesystem::path& file,
                                                 const std::string& uri, const std::string& station,
                                                 bool offlineLease) {
    return std::make_unique<LeasedLedger>(OpenSqliteLedger(file), uri, station, offlineLease);
}

}  // namespace ostra::ledger
