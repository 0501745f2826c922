// The schema, one list of numbered migrations for both databases. A few
// column types differ between them: a migration names them as {ID} (an
// integer key the database assigns), {BLOB} and {BIGINT}, and Expand fills
// in each dialect's spelling. Migrations are only ever appended.
#include <ctime>
#include <string>
#include <vector>

#include "kit/Core/Platform.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "server/Database.h"
#include "server/Log.h"

namespace backend {
namespace {

struct Migration {
  int version;
  const char* what;
  std::vector<const char*> statements;
  // Runs after the statements, in the same transaction: what SQL alone
  // cannot do the same way on both databases.
  bool (*code)(Database& db, std::string* error) = nullptr;
};

bool SecurePrincipalAtTwo(Database& db, std::string* error);

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> list = {
      {1,
       "principals, tickets and URL registrations",
       {
           // A principal's key is the password key of its login (never the
           // password itself); its ID picks the derivation's rounds.
           "CREATE TABLE principals ("
           " id {ID},"
           " name TEXT NOT NULL UNIQUE,"
           " password_key {BLOB} NOT NULL,"
           " created_at {BIGINT} NOT NULL)",
           // The session keys of tickets issued, so that a connection can be
           // checked against the ticket it names and a stale one refused.
           "CREATE TABLE tickets ("
           " id {ID},"
           " source_principal {BIGINT} NOT NULL REFERENCES principals(id) ON DELETE CASCADE,"
           " target_principal {BIGINT} NOT NULL REFERENCES principals(id) ON DELETE CASCADE,"
           " session_key {BLOB} NOT NULL,"
           " issued_at {BIGINT} NOT NULL,"
           " expires_at {BIGINT} NOT NULL)",
           "CREATE INDEX tickets_by_pair ON tickets (source_principal, target_principal)",
           // The station URLs a connected principal registered, with the
           // connection that registered them (and the back end serving it).
           "CREATE TABLE url_registrations ("
           " principal_id {BIGINT} NOT NULL REFERENCES principals(id) ON DELETE CASCADE,"
           " connection_id {BIGINT} NOT NULL,"
           " url TEXT NOT NULL,"
           " registered_at {BIGINT} NOT NULL,"
           " PRIMARY KEY (principal_id, url))",
       }},
      {2,
       "the secure service's principal at its fixed ID, connections and the notification outbox",
       {
           // One row per secure connection that registered: its ID is the
           // connection ID the station is known by, unique across every back
           // end of the database and never given twice. backend names the
           // back end serving it, so that a restarted one clears its own.
           "CREATE TABLE connections ("
           " id {SERIAL},"
           " principal_id {BIGINT} NOT NULL REFERENCES principals(id) ON DELETE CASCADE,"
           " backend TEXT NOT NULL,"
           " public_url TEXT NOT NULL,"
           " started_at {BIGINT} NOT NULL)",
           "CREATE INDEX connections_by_backend ON connections (backend)",
           "CREATE INDEX connections_by_principal ON connections (principal_id)",
           // The order in which a station gave its URLs.
           "ALTER TABLE url_registrations ADD COLUMN position {BIGINT} NOT NULL DEFAULT 0",
           "CREATE INDEX url_registrations_by_connection ON url_registrations (connection_id)",
           // Events waiting for their principal's secure connection; a back
           // end that holds one claims the row, delivers it and deletes it
           // once the station answered.
           "CREATE TABLE notifications ("
           " id {SERIAL},"
           " principal_id {BIGINT} NOT NULL REFERENCES principals(id) ON DELETE CASCADE,"
           " value1 {BIGINT} NOT NULL, value2 {BIGINT} NOT NULL, value3 {BIGINT} NOT NULL, value4 {BIGINT} NOT NULL,"
           " text TEXT NOT NULL,"
           " created_at {BIGINT} NOT NULL,"
           " claimed_by TEXT,"
           " claimed_at {BIGINT},"
           " attempts {BIGINT} NOT NULL DEFAULT 0)",
           "CREATE INDEX notifications_by_principal ON notifications (principal_id)",
       },
       SecurePrincipalAtTwo},
      {3,
       "tickets found by their expiry",
       {
           // Every ticket issued sweeps out the expired ones: without this
           // index the sweep reads the whole table (an hour's tickets) at
           // every login.
           "CREATE INDEX tickets_by_expiry ON tickets (expires_at)",
       }},
  };
  return list;
}

std::string Expand(const char* statement, Database::Dialect dialect) {
  const bool pg = dialect == Database::Dialect::kPostgres;
  std::string s = statement;
  auto replace = [&](const std::string& token, const char* with) {
    for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at)) s.replace(at, token.size(), with);
  };
  replace("{ID}", pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY");
  // A key never given twice, not even after its row is gone.
  replace("{SERIAL}", pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
  replace("{BLOB}", pg ? "BYTEA" : "BLOB");
  replace("{BIGINT}", pg ? "BIGINT" : "INTEGER");
  return s;
}

// After rows were inserted with explicit IDs, PostgreSQL's identity must go
// on from the largest (SQLite's keys do by themselves).
bool CatchUpIdentity(Database& db, const char* table, std::string* error) {
  if (db.GetDialect() != Database::Dialect::kPostgres) return true;
  const std::string t = table;
  return db.Execute("SELECT setval(pg_get_serial_sequence('" + t + "', 'id'), (SELECT MAX(id) FROM " + t + "))", {},
                    nullptr, error) == Outcome::kOk;
}

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// Stations address the secure service as principal 2. A database of the
// first schema holds it wherever its first start put it, and may hold an
// account at ID 2: that account moves to a free ID with the same low bits,
// so that the key stored for it (whose rounds follow those bits) still
// opens its logins. Tickets and registrations of the moved principals are
// dropped: they are short-lived, and a new login makes new ones.
bool SecurePrincipalAtTwo(Database& db, std::string* error) {
  constexpr int64_t kSecure = Kit::SecureConnection::kServerPrincipal;
  const std::string name = "$secure-connection";
  std::vector<Row> rows;
  auto forget = [&](int64_t id) {
    return db.Execute("DELETE FROM tickets WHERE source_principal = $1 OR target_principal = $1", {id}, nullptr,
                      error) == Outcome::kOk &&
           db.Execute("DELETE FROM url_registrations WHERE principal_id = $1", {id}, nullptr, error) == Outcome::kOk;
  };
  if (db.Execute("SELECT name FROM principals WHERE id = $1", {kSecure}, &rows, error) != Outcome::kOk) return false;
  if (!rows.empty() && !(std::holds_alternative<std::string>(rows[0][0]) && std::get<std::string>(rows[0][0]) == name)) {
    std::vector<Row> top;
    if (db.Execute("SELECT MAX(id) FROM principals", {}, &top, error) != Outcome::kOk) return false;
    const int64_t max = top.empty() || !std::holds_alternative<int64_t>(top[0][0]) ? kSecure : std::get<int64_t>(top[0][0]);
    constexpr int64_t kSpan = int64_t{Kit::PasswordKey::kRoundMask} + 1;
    const int64_t moved = (max / kSpan + 1) * kSpan + (kSecure & Kit::PasswordKey::kRoundMask);
    if (moved > UINT32_MAX) {
      *error = "no free principal ID for the account at ID 2";
      return false;
    }
    if (!forget(kSecure) ||
        db.Execute("UPDATE principals SET id = $1 WHERE id = $2", {moved, kSecure}, nullptr, error) != Outcome::kOk) {
      return false;
    }
    Log(kNotice, "the account at principal ID 2 now has ID %lld (its password still holds)",
        static_cast<long long>(moved));
  }
  rows.clear();
  if (db.Execute("SELECT id FROM principals WHERE name = $1", {name}, &rows, error) != Outcome::kOk) return false;
  if (!rows.empty()) {
    const int64_t old = std::get<int64_t>(rows[0][0]);
    if (old != kSecure && (!forget(old) || db.Execute("UPDATE principals SET id = $1 WHERE id = $2", {kSecure, old},
                                                      nullptr, error) != Outcome::kOk)) {
      return false;
    }
  } else {
    Blob key(Kit::PasswordKey::kKeySize);
    Kit::Platform::RandomBytes(key.data(), key.size());
    const Outcome made = db.Execute("INSERT INTO principals (id, name, password_key, created_at) VALUES ($1, $2, $3, $4)",
                                    {kSecure, name, key, Now()}, nullptr, error);
    Kit::PasswordKey::Wipe(key.data(), key.size());
    if (made != Outcome::kOk) return false;
  }
  // Connection ID 1 is the secure service's own.
  return CatchUpIdentity(db, "principals", error) &&
         db.Execute("INSERT INTO connections (id, principal_id, backend, public_url, started_at) VALUES (1, $1, '', '', $2)",
                    {kSecure, Now()}, nullptr, error) == Outcome::kOk &&
         CatchUpIdentity(db, "connections", error);
}

}  // namespace

const int kSchemaVersion = 3;

int SchemaVersion(Database& db, std::string* error) {
  std::vector<Row> rows;
  if (db.Execute("SELECT MAX(version) FROM schema_migrations", {}, &rows, error) != Outcome::kOk) return -1;
  if (rows.empty() || !std::holds_alternative<int64_t>(rows[0][0])) return 0;
  return static_cast<int>(std::get<int64_t>(rows[0][0]));
}

bool Migrate(Database& db, std::string* error, int target) {
  // Everything under the schema lock, the version table too: two back ends
  // starting together on one PostgreSQL would otherwise both create it.
  if (!db.Begin(error)) return false;
  if (!db.LockSchema(error) ||
      db.Execute("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at " +
                     Expand("{BIGINT}", db.GetDialect()) + " NOT NULL)",
                 {}, nullptr, error) != Outcome::kOk) {
    db.Rollback();
    return false;
  }
  const int current = SchemaVersion(db, error);
  if (current < 0) {
    db.Rollback();
    return false;
  }
  if (target > kSchemaVersion) target = kSchemaVersion;
  if (current > kSchemaVersion) {
    db.Rollback();
    *error = "the database's schema is version " + std::to_string(current) + ", newer than this program's (" +
             std::to_string(kSchemaVersion) + ")";
    return false;
  }
  for (const Migration& m : Migrations()) {
    if (m.version <= current || m.version > target) continue;
    bool done = true;
    for (const char* statement : m.statements) {
      done = done && db.Execute(Expand(statement, db.GetDialect()), {}, nullptr, error) == Outcome::kOk;
    }
    if (!done || (m.code != nullptr && !m.code(db, error))) {
      db.Rollback();
      *error = "migration " + std::to_string(m.version) + " (" + m.what + "): " + *error;
      return false;
    }
    if (db.Execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                   {int64_t{m.version}, int64_t{static_cast<int64_t>(time(nullptr))}}, nullptr,
                   error) != Outcome::kOk) {
      db.Rollback();
      return false;
    }
  }
  return db.Commit(error);
}

}  // namespace backend
