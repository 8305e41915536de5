#include "PostgresDatabase.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace burnboard::server {

namespace {

// libpq's messages run over several lines (a hint, the address tried); a log line is one.
std::string oneLine(const char* message) { return QString::fromUtf8(message).simplified().toStdString(); }

// Serialization failure, deadlock, and a unique key another transaction took meanwhile:
// the transaction runs again and then sees what the other one did.
bool isConflict(const char* state) {
    return state && (!std::strcmp(state, "40001") || !std::strcmp(state, "40P01") || !std::strcmp(state, "23505"));
}

// The connection is gone, the database is shutting down or starting, or a statement waited
// past its time-out: nothing the request did wrong.
bool isUnavailable(const char* state, PGconn* conn) {
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    return state && (!std::strncmp(state, "08", 2) || !std::strncmp(state, "57P", 3) || !std::strcmp(state, "57014") ||
                     !std::strcmp(state, "55P03") || !std::strcmp(state, "53300"));
}

// Owns a result; throws when it is an error.
struct Result {
    PGresult* r;
    Result(PGresult* result, PGconn* conn, const std::string& what) : r(result) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return;
        // Only the first line and the code: the detail lines quote values, such as a user's id.
        std::string message;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        if (const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr)
            message = std::string(primary) + " (SQLSTATE " + (state ? state : "?") + ")";
        else
            message = oneLine(PQerrorMessage(conn));
        const bool conflict = isConflict(state);
        const bool unavailable = !conflict && isUnavailable(state, conn);
        PQclear(r);
        if (conflict)
            throw ConflictError(what + ": " + message);
        if (unavailable)
            throw UnavailableError(what + ": " + message);
        throw DatabaseError(what + ": " + message);
    }
    ~Result() { PQclear(r); }
    PGresult* release() {
        PGresult* taken = r;
        r = nullptr;
        return taken;
    }
};

class PostgresStatement : public StatementEngine {
public:
    PostgresStatement(PGconn* conn, const char* sql, std::string name)
        : m_conn(conn), m_sql(sql), m_name(std::move(name)) {
        int count = 0;
        m_text = PostgresDatabase::numberedPlaceholders(sql, &count);
        m_params.resize(static_cast<size_t>(count));
        if (!m_name.empty())
            Result(PQprepare(m_conn, m_name.c_str(), m_text.c_str(), count, nullptr), m_conn, m_sql);
    }
    ~PostgresStatement() override { PQclear(m_result); }

    void bindText(int index, const std::string& text) override {
        // PostgreSQL text cannot hold NUL, and libpq would cut the value short there.
        if (text.find('\0') != std::string::npos)
            throw DatabaseError(m_sql + ": text with a NUL character");
        slot(index) = text;
    }
    void bindInteger(int index, std::int64_t value) override { slot(index) = std::to_string(value); }
    void bindNull(int index) override { slot(index).reset(); }
    void reset() override {
        PQclear(m_result);
        m_result = nullptr;
        for (auto& param : m_params)
            param.reset();
    }
    bool step() override {
        if (!m_result) {
            std::vector<const char*> values;
            for (const auto& param : m_params)
                values.push_back(param ? param->c_str() : nullptr);
            const int count = static_cast<int>(values.size());
            PGresult* result =
                m_name.empty()
                    ? PQexecParams(m_conn, m_text.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0)
                    : PQexecPrepared(m_conn, m_name.c_str(), count, values.data(), nullptr, nullptr, 0);
            m_result = Result(result, m_conn, m_sql).release();
            m_row = -1;
        }
        return ++m_row < PQntuples(m_result);
    }
    bool isNull(int column) const override { return PQgetisnull(m_result, m_row, column); }
    std::string text(int column) const override {
        return std::string(PQgetvalue(m_result, m_row, column),
                           static_cast<size_t>(PQgetlength(m_result, m_row, column)));
    }
    std::int64_t integer(int column) const override {
        return std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
    }

private:
    std::optional<std::string>& slot(int index) {
        if (index < 1 || index > static_cast<int>(m_params.size()))
            throw DatabaseError(m_sql + ": no parameter " + std::to_string(index));
        return m_params[static_cast<size_t>(index - 1)];
    }
    PGconn* m_conn;
    std::string m_sql;
    std::string m_name; // empty: not kept on the server
    std::string m_text;
    std::vector<std::optional<std::string>> m_params;
    PGresult* m_result = nullptr;
    int m_row = -1;
};

// Any number that tells this program's lock from others'.
constexpr const char* exclusiveLockKey = "7362817265";

} // namespace

PostgresDatabase::PostgresDatabase(const std::string& uri) {
    // Defaults the URI can override: a database that does not answer, or a peer gone without
    // a word (a crashed host, an expired NAT entry), is an error within seconds, not a hang.
    const char* const keywords[] = {"connect_timeout",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "tcp_user_timeout",
                                    "dbname",
                                    nullptr};
    const char* const values[] = {"10", "30", "10", "3", "30000", uri.c_str(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const std::string message = m_conn ? oneLine(PQerrorMessage(m_conn)) : "out of memory";
        PQfinish(m_conn);
        throw UnavailableError("cannot connect to " + describe(uri) + ": " + withoutSecrets(message, uri));
    }
    // "Already exists" notices of the schema steps would otherwise go to standard error.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    try {
        if (PQsetClientEncoding(m_conn, "UTF8") != 0)
            throw DatabaseError("cannot use UTF-8 with " + describe(uri));
        // Reads outside transactions are never run again, so they must not be able to conflict,
        // whatever the database's default.
        exec("SET default_transaction_isolation = 'read committed'");
        // A table locked by hand, or a database that stalls, answers within seconds instead of
        // holding every request as long as it lasts.
        exec("SET statement_timeout = '10s'");
        exec("SET lock_timeout = '5s'");
    } catch (...) {
        PQfinish(m_conn); // no destructor runs for a constructor that throws
        throw;
    }
}

PostgresDatabase::~PostgresDatabase() {
    dropStatements();
    PQfinish(m_conn);
}

void PostgresDatabase::exec(const char* sql) { Result(PQexec(m_conn, sql), m_conn, sql); }

bool PostgresDatabase::usable() const {
    if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return false;
    // An idle connection is sent nothing unless the database is closing it (a restart, a
    // terminated session, an idle timeout): anything to read means it is gone. No round trip.
    pollfd socket{PQsocket(m_conn), POLLIN, 0};
    return poll(&socket, 1, 0) == 0;
}

void PostgresDatabase::commit() {
    Result result(PQexec(m_conn, "COMMIT"), m_conn, "COMMIT");
    // A transaction that had failed answers COMMIT with ROLLBACK.
    if (std::strcmp(PQcmdStatus(result.r), "COMMIT") != 0)
        throw DatabaseError("COMMIT: the transaction was rolled back");
}

std::unique_ptr<StatementEngine> PostgresDatabase::compile(const char* sql, bool keep) {
    return std::make_unique<PostgresStatement>(m_conn, sql, keep ? "s" + std::to_string(++m_prepared) : std::string());
}

void PostgresDatabase::rollback() noexcept { PQclear(PQexec(m_conn, "ROLLBACK")); }

void PostgresDatabase::lockExclusive() {
    exec((std::string("SELECT pg_advisory_lock(") + exclusiveLockKey + ")").c_str());
}

void PostgresDatabase::unlockExclusive() noexcept {
    PQclear(PQexec(m_conn, (std::string("SELECT pg_advisory_unlock(") + exclusiveLockKey + ")").c_str()));
}

// The two-number form: a key space apart from the one number of lockExclusive.
void PostgresDatabase::lockKey(const std::string& key) {
    prepare("SELECT pg_advisory_lock(1, hashtext(?))").bind(1, key).step();
}

void PostgresDatabase::unlockKey(const std::string& key) noexcept {
    try {
        prepare("SELECT pg_advisory_unlock(1, hashtext(?))").bind(1, key).step();
    } catch (const std::exception&) {
        // A lost connection has let go of its locks.
    }
}

std::string PostgresDatabase::numberedPlaceholders(const char* sql, int* count) {
    std::string out;
    int highest = 0;
    bool quoted = false;
    for (const char* c = sql; *c; ++c) {
        if (*c == '\'')
            quoted = !quoted;
        if (*c != '?' || quoted) {
            out += *c;
            continue;
        }
        int number = 0;
        while (c[1] >= '0' && c[1] <= '9')
            number = number * 10 + (*++c - '0');
        if (number == 0)
            number = highest + 1; // as SQLite numbers a bare ?
        highest = std::max(highest, number);
        out += '$' + std::to_string(number);
    }
    if (count)
        *count = highest;
    return out;
}

} // namespace burnboard::server
