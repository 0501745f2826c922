// SQLite: one file in the data folder, in WAL mode, with foreign keys on.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/Database.h"
#include "server/Log.h"

namespace backend {
namespace {

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  ~SqliteDatabase() override { sqlite3_close_v2(db_); }
  Dialect GetDialect() const override { return Dialect::kSqlite; }

  Outcome Execute(const std::string& sql, const std::vector<Value>& values, std::vector<Row>* rows,
                  std::string* error) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return Outcome::kFailed;
    }
    // $n names the n-th value, as in PostgreSQL.
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string name = "$" + std::to_string(i + 1);
      const int at = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (at == 0) continue;
      int rc = SQLITE_OK;
      const Value& v = values[i];
      if (std::holds_alternative<int64_t>(v)) {
        rc = sqlite3_bind_int64(stmt, at, std::get<int64_t>(v));
      } else if (std::holds_alternative<std::string>(v)) {
        const std::string& s = std::get<std::string>(v);
        rc = sqlite3_bind_text(stmt, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else if (std::holds_alternative<Blob>(v)) {
        const Blob& b = std::get<Blob>(v);
        // An empty vector has no data pointer, which SQLite would bind as NULL.
        rc = b.empty() ? sqlite3_bind_zeroblob(stmt, at, 0)
                       : sqlite3_bind_blob(stmt, at, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(stmt, at);
      }
      if (rc != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return Outcome::kFailed;
      }
    }
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        *error = sqlite3_errmsg(db_);
        const bool conflict = sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE ||
                              sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY;
        sqlite3_finalize(stmt);
        return conflict ? Outcome::kConflict : Outcome::kFailed;
      }
      if (rows == nullptr) continue;
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: row.emplace_back(int64_t{sqlite3_column_int64(stmt, c)}); break;
          case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.emplace_back(std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
            break;
          }
          case SQLITE_BLOB: {
            const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, c));
            row.emplace_back(Blob(b, b + sqlite3_column_bytes(stmt, c)));
            break;
          }
          default: row.emplace_back(std::monostate{}); break;
        }
      }
      rows->push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return Outcome::kOk;
  }

  bool Begin(std::string* error) override { return Simple("BEGIN IMMEDIATE", error); }
  bool Commit(std::string* error) override { return Simple("COMMIT", error); }
  void Rollback() override {
    std::string ignored;
    Simple("ROLLBACK", &ignored);
  }
  bool LockSchema(std::string*) override { return true; }  // BEGIN IMMEDIATE holds the write lock

 private:
  bool Simple(const char* sql, std::string* error) {
    return Execute(sql, {}, nullptr, error) == Outcome::kOk;
  }
  sqlite3* db_;
};

// The folder is the server's alone: made 0700, or narrowed to 0700 when it
// was wider. A path that is not a folder is refused.
bool PrivateFolder(const std::string& dir, std::string* error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0) {
      *error = "cannot make the data folder " + dir + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " is not a folder";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    if (::chmod(dir.c_str(), 0700) != 0) {
      *error = "cannot make the data folder " + dir + " private: " + std::strerror(errno);
      return false;
    }
    Log(kNotice, "the data folder %s was readable by others; it is now private to this user", dir.c_str());
  }
  return true;
}

}  // namespace

std::unique_ptr<Database> Database::OpenSqlite(const std::string& dir, std::string* error) {
  if (!PrivateFolder(dir, error)) return nullptr;
  const std::string path = dir + "/backend.sqlite3";
  // Made here with 0600 (SQLite would follow the umask), as are the WAL
  // files, which take the database file's mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  auto out = std::make_unique<SqliteDatabase>(db);
  std::vector<Row> rows;
  if (out->Execute("PRAGMA journal_mode=WAL", {}, &rows, error) != Outcome::kOk ||
      out->Execute("PRAGMA foreign_keys=ON", {}, nullptr, error) != Outcome::kOk ||
      out->Execute("PRAGMA synchronous=NORMAL", {}, nullptr, error) != Outcome::kOk) {
    *error = path + ": " + *error;
    return nullptr;
  }
  return out;
}

}  // namespace backend
