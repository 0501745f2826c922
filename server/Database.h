// The back end's storage: one small interface over SQLite (a file in the data
// folder) and PostgreSQL (libpq), so that the services speak to either the
// same way. Statements are written once, with $1, $2, ... for their values,
// and every value is bound, never spliced into the text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace backend {

using Blob = std::vector<uint8_t>;
// A bound value or a column: NULL, an integer, text or bytes.
using Value = std::variant<std::monostate, int64_t, std::string, Blob>;
using Row = std::vector<Value>;

// How a statement ended. kConflict: a unique or primary key was already taken
// (the caller decides what that means: an account name in use, say).
enum class Outcome { kOk, kConflict, kFailed };

class Database {
 public:
  enum class Dialect { kSqlite, kPostgres };

  virtual ~Database() = default;
  virtual Dialect GetDialect() const = 0;
  // Runs one statement with its values; rows, when given, receive what it
  // returns. error gets the database's message on kFailed and kConflict.
  virtual Outcome Execute(const std::string& sql, const std::vector<Value>& values, std::vector<Row>* rows,
                          std::string* error) = 0;
  // A transaction that blocks other writers from its start (BEGIN IMMEDIATE
  // on SQLite), so that read-then-write sequences see no interleaving.
  virtual bool Begin(std::string* error) = 0;
  virtual bool Commit(std::string* error) = 0;
  virtual void Rollback() = 0;
  // Holds the schema lock until the transaction ends: one migrating process
  // at a time (PostgreSQL: an advisory lock; SQLite: Begin already does).
  virtual bool LockSchema(std::string* error) = 0;

  // Wakes between processes sharing the database (PostgreSQL's LISTEN and
  // NOTIFY). Listen subscribes this connection to channel: false where the
  // database has no such thing (SQLite: the caller polls instead). Notify
  // sends payload on channel when the current transaction commits (at once
  // outside one). TakeNotified reads what arrived without blocking and
  // appends each payload of a subscribed channel.
  virtual bool Listen(const std::string& channel, std::string* error) {
    (void)channel;
    (void)error;
    return false;
  }
  virtual bool Notify(const std::string& channel, const std::string& payload, std::string* error) {
    (void)channel;
    (void)payload;
    (void)error;
    return true;
  }
  virtual void TakeNotified(std::vector<std::string>* payloads) { (void)payloads; }

  // The SQLite file backend.sqlite3 in dir; dir is made (0700) when missing
  // and made private to the user when it is not.
  static std::unique_ptr<Database> OpenSqlite(const std::string& dir, std::string* error);
  // A libpq connection string or URL ("postgresql://...").
  static std::unique_ptr<Database> OpenPostgres(const std::string& url, std::string* error);
};

// Brings the schema to the newest version (kSchemaVersion); a database
// already there is left alone, one newer than this program is refused.
// target stops at an older version (a database as an older back end left it).
bool Migrate(Database& db, std::string* error, int target = 1 << 30);
int SchemaVersion(Database& db, std::string* error);
extern const int kSchemaVersion;

}  // namespace backend
