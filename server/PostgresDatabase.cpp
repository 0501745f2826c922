// PostgreSQL over libpq: values go as parameters (bytes in binary form), rows
// come back as text and are read by their column's type.
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "server/Database.h"
#include "server/Log.h"

namespace backend {
namespace {

// Column type OIDs of pg_type that the schema uses.
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23;

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(PGconn* conn) : conn_(conn) {}
  ~PostgresDatabase() override { PQfinish(conn_); }
  Dialect GetDialect() const override { return Dialect::kPostgres; }

  bool Listen(const std::string& channel, std::string* error) override {
    // Channel names are identifiers, not values: only the back end's own,
    // quoted, ever reach here.
    for (char c : channel) {
      if (!((c >= 'a' && c <= 'z') || c == '_')) {
        *error = "a channel name of letters and '_' only";
        return false;
      }
    }
    return Execute("LISTEN \"" + channel + "\"", {}, nullptr, error) == Outcome::kOk;
  }
  bool Notify(const std::string& channel, const std::string& payload, std::string* error) override {
    return Execute("SELECT pg_notify($1, $2)", {channel, payload}, nullptr, error) == Outcome::kOk;
  }
  void TakeNotified(std::vector<std::string>* payloads) override {
    if (PQconsumeInput(conn_) != 1) return;
    while (PGnotify* n = PQnotifies(conn_)) {
      payloads->emplace_back(n->extra != nullptr ? n->extra : "");
      PQfreemem(n);
    }
  }

  Outcome Execute(const std::string& sql, const std::vector<Value>& values, std::vector<Row>* rows,
                  std::string* error) override {
    std::vector<std::string> text(values.size());
    std::vector<const char*> params(values.size(), nullptr);
    std::vector<int> lengths(values.size(), 0), formats(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      const Value& v = values[i];
      if (std::holds_alternative<int64_t>(v)) {
        text[i] = std::to_string(std::get<int64_t>(v));
        params[i] = text[i].c_str();
      } else if (std::holds_alternative<std::string>(v)) {
        params[i] = std::get<std::string>(v).c_str();
      } else if (std::holds_alternative<Blob>(v)) {
        const Blob& b = std::get<Blob>(v);
        // A null pointer would be NULL: an empty value points somewhere.
        params[i] = b.empty() ? "" : reinterpret_cast<const char*>(b.data());
        lengths[i] = static_cast<int>(b.size());
        formats[i] = 1;
      }
    }
    PGresult* res = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, params.data(),
                                 lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      const char* message = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
      *error = message ? message : PQerrorMessage(conn_);
      const bool conflict = state != nullptr && std::strcmp(state, "23505") == 0;  // unique_violation
      PQclear(res);
      return conflict ? Outcome::kConflict : Outcome::kFailed;
    }
    if (rows != nullptr) {
      for (int r = 0; r < PQntuples(res); ++r) {
        Row row;
        for (int c = 0; c < PQnfields(res); ++c) {
          if (PQgetisnull(res, r, c)) {
            row.emplace_back(std::monostate{});
            continue;
          }
          const char* cell = PQgetvalue(res, r, c);
          const Oid type = PQftype(res, c);
          if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid) {
            row.emplace_back(int64_t{std::strtoll(cell, nullptr, 10)});
          } else if (type == kBoolOid) {
            row.emplace_back(int64_t{cell[0] == 't'});
          } else if (type == kByteaOid) {
            size_t size = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(cell), &size);
            if (bytes == nullptr) {
              *error = "out of memory reading a bytea column";
              PQclear(res);
              return Outcome::kFailed;
            }
            row.emplace_back(Blob(bytes, bytes + size));
            PQfreemem(bytes);
          } else {
            row.emplace_back(std::string(cell, static_cast<size_t>(PQgetlength(res, r, c))));
          }
        }
        rows->push_back(std::move(row));
      }
    }
    PQclear(res);
    return Outcome::kOk;
  }

  bool Begin(std::string* error) override { return Execute("BEGIN", {}, nullptr, error) == Outcome::kOk; }
  bool Commit(std::string* error) override { return Execute("COMMIT", {}, nullptr, error) == Outcome::kOk; }
  void Rollback() override {
    std::string ignored;
    Execute("ROLLBACK", {}, nullptr, &ignored);
  }
  // Any fixed number serves, the same in every back end of one database.
  bool LockSchema(std::string* error) override {
    return Execute("SELECT pg_advisory_xact_lock(1240001)", {}, nullptr, error) == Outcome::kOk;
  }

 private:
  PGconn* conn_;
};

// The server's notices (a table that already exists, say) are not errors:
// they go to the log's debug level, not straight to stderr.
void QuietNotice(void*, const char* message) { Log(kDebug, "postgresql: %s", message); }

}  // namespace

std::unique_ptr<Database> Database::OpenPostgres(const std::string& url, std::string* error) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    // libpq's message names the host and the reason; it never holds the password.
    *error = std::string("cannot connect to PostgreSQL: ") + (conn ? PQerrorMessage(conn) : "out of memory");
    while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, &QuietNotice, nullptr);
  return std::make_unique<PostgresDatabase>(conn);
}

}  // namespace backend
