/*
 * Wraps one libpq connection: the URI is parsed, checked for a password and given time limits and,
 * where the host is not a local socket, a strict TLS mode before connecting. Query and Execute
 * then send SQL, and Check lets a good result through or hands the reason and SQLSTATE to Fail,
 * which throws DatabaseError. Callers such as LeasedLedger::IsRefusal depend on that state being
 * passed on unchanged. Error texts name the database by shown_ instead of the raw URI.
 */
#include "ledger/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "ledger/ServiceFile.h"

namespace ostra::ledger {

namespace {

// Text, because libpq takes its parameters as strings; it counts seconds and holds for each host
// tried.
constexpr const char* kConnectTimeoutSeconds = "3";
// Without a unit the value is in milliseconds, so the server cancels a statement after 5 seconds
// with SQLSTATE 57014, which LeasedLedger counts as no answer.
constexpr const char* kStatementTimeout = "-c statement_timeout=5000";

// libpq's reasons end in a line break and may run over several lines: the first is the reason.
std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    // Without a line break find returns npos and substr keeps the whole text.
    line = line.substr(0, line.find('\n'));
    return line.empty() ? "no reason given" : line;
}

// A socket folder ("/run/postgresql") or an abstract socket ("@name"); no host means the
// default socket.
bool NamesLocalSocket(const std::map<std::string, std::string>& options) {
    // hostaddr gives a network address and takes precedence over host, so host need not be looked
    // at.
    if (options.contains("hostaddr")) {
        return false;
    }
    const auto host = options.find("host");
    if (host == options.end()) {
        return true;
    }
    // host may be a list, and libpq may end up at any entry: "/run/postgresql,db1" is not local
    // because of db1.
    std::istringstream hosts(host->second);
    for (std::string one; std::getline(hosts, one, ',');) {
        if (!one.starts_with('/') && !one.starts_with('@')) {
            return false;
        }
    }
    return true;
}

// What libpq will take besides the URI's own settings, for the choice of sslmode: the service
// the URI (else PGSERVICE) names, then the host of PGHOST or PGHOSTADDR. PGSSLMODE is not
// among them: verify-full stands unless the URI or its service says otherwise.
std::map<std::string, std::string> WithServiceAndHost(std::map<std::string, std::string> options) {
    const auto named = options.find("service");
    const char* serviceVariable = std::getenv("PGSERVICE");
    if (named != options.end() || serviceVariable != nullptr) {
        const std::string service = named != options.end() ? named->second : serviceVariable;
        if (const auto settings = ServiceSettings(service, ServiceFilesFromEnvironment())) {
            // insert leaves existing keys alone, so the URI's own settings win over the service's.
            options.insert(settings->begin(), settings->end());
        }
    }
    for (const auto& [keyword, variable] :
         {std::pair{"host", "PGHOST"}, std::pair{"hostaddr", "PGHOSTADDR"}}) {
        // Comes after the service, and try_emplace does not overwrite, so the environment only
        // fills what URI and service leave open. An empty variable counts as unset.
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            options.try_emplace(keyword, value);
        }
    }
    return options;
}

// The URI's settings, with the secure and bounded defaults added. Refuses a password.
std::map<std::string, std::string> ConnectionOptions(const std::string& uri,
                                                     const std::string& shown) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(uri.c_str(), &error), &PQconninfoFree);
    if (!parsed) {
        // The reason is copied out before the next line frees libpq's text.
        const std::string reason = FirstLine(error);
        PQfreemem(error);
        throw DatabaseError("the database setting " + shown + " is no PostgreSQL URI: " + reason);
    }
    std::map<std::string, std::string> options;
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        // The parsed array lists the keywords libpq knows, with a null val for those the URI does
        // not set; the entry with a null keyword ends it.
        if (option->val && *option->val) {
            options[option->keyword] = option->val;
        }
    }
    if (options.contains("password")) {
        throw DatabaseError("the database setting " + shown +
                            " carries a password: put the password in ~/.pgpass or a service "
                            "file");
    }
    // Used only to decide on sslmode. The service's and environment's settings are not copied into
    // options, since libpq reads them itself when connecting.
    const std::map<std::string, std::string> chosen = WithServiceAndHost(options);
    if (!chosen.contains("sslmode") && !NamesLocalSocket(chosen)) {
        options["sslmode"] = "verify-full";
    }
    // A value in the URI wins over these defaults, which in turn go to libpq as explicit
    // parameters and so win over a service file or the environment.
    options.try_emplace("connect_timeout", kConnectTimeoutSeconds);
    options.try_emplace("application_name", "ostra");
    std::string& serverOptions = options["options"];
    // Appended to the URI's own server options: "-c geqo=off" becomes "-c geqo=off -c
    // statement_timeout=5000".
    serverOptions += (serverOptions.empty() ? "" : " ") + std::string(kStatementTimeout);
    return options;
}

void IgnoreNotice(void* /*argument*/, const char* /*message*/) {}

}  // namespace

PgConnection::PgConnection(const std::string& uri) : shown_(UriForMessages(uri)) {
    const std::map<std::string, std::string> options = ConnectionOptions(uri, shown_);
    // These arrays only borrow the strings in options, which must live until PQconnectdbParams
    // returns; a null pointer ends each array.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : options) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection_) {
        throw DatabaseError("cannot reach the database at " + shown_ + ": out of memory");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message. The connection must be closed by hand
        // here, because the destructor does not run when a constructor throws.
        const std::string reason = FirstLine(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        throw DatabaseError("cannot reach the database at " + shown_ + ": " + reason);
    }
    // The server's notices ("already exists, skipping") are for people typing SQL.
    PQsetNoticeProcessor(connection_, &IgnoreNotice, nullptr);
}

PgConnection::~PgConnection() {
    if (connection_) {
        PQfinish(connection_);
    }
}

PgResult PgConnection::Query(const std::string& sql, const PgParams& params) {
    std::vector<const char*> values;
    for (const std::optional<std::string>& param : params) {
        // A null pointer stands for SQL NULL, so an empty optional differs from an empty string.
        // The pointers borrow from params.
        values.push_back(param ? param->c_str() : nullptr);
    }
    // No parameter types are given, so the server infers them from the SQL, and the final 0 asks
    // for results as text.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                     values.data(), nullptr, nullptr, 0),
        &PQclear);
    Check(result.get());
    PgResult values_out;
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    values_out.Rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        std::vector<std::optional<std::string>>& fields = values_out.Rows.emplace_back();
        for (int column = 0; column < columns; ++column) {
            // PQgetvalue returns an empty string for NULL, so the two can only be told apart by
            // asking first.
            if (PQgetisnull(result.get(), row, column)) {
                fields.emplace_back();
            } else {
                fields.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                                PQgetlength(result.get(), row, column)));
            }
        }
    }
    return values_out;
}

void PgConnection::Execute(const std::string& script) {
    // Unlike PQexecParams, PQexec takes several statements in one text; it stops at the first
    // failure, and the result checked is the last one produced.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection_, script.c_str()),
                                                         &PQclear);
    Check(result.get());
}

void PgConnection::Check(const pg_result* result) const {
    // libpq returns a null result when it runs out of memory or cannot send, so that counts as a
    // fatal error. An empty SQL text has a status of its own and fails below too.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        return;
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // A failure on the client's side has no server fields: the reason then comes from the
    // connection and the state stays empty.
    Fail(primary ? primary : FirstLine(PQerrorMessage(connection_)), state ? state : "");
}

void PgConnection::Fail(const std::string& reason, const std::string& sqlState) const {
    // The connection's status chooses the wording; the state goes along either way, since a server
    // shutting down may still send one.
    if (PQstatus(connection_) != CONNECTION_OK) {
        throw DatabaseError("lost the database at " + shown_ + ": " + reason, sqlState);
    }
    throw DatabaseError("the database at " + shown_ + " refused: " + reason, sqlState);
}

}  // namespace ostra::ledger
