#include "server/Accounts.h"

#include <ctime>

#include "kit/Plugins/PasswordKey.h"

namespace backend {

std::string CheckName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNameBytes) return "the name is longer than " + std::to_string(kMaxNameBytes) + " bytes";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
  }
  if (name.front() == ' ' || name.back() == ' ') return "the name starts or ends with a space";
  if (name.front() == '$') return "names beginning with '$' belong to the back end's own services";
  return {};
}

AddResult AddPrincipal(Database& db, const std::string& name, const uint8_t* password, size_t size, uint32_t* id,
                       std::string* error) {
  if (std::string why = CheckName(name); !why.empty()) {
    *error = why;
    return AddResult::kRefused;
  }
  if (size == 0 || size > kMaxPasswordBytes) {
    *error = size == 0 ? "the password is empty" : "the password is longer than 256 bytes";
    return AddResult::kRefused;
  }
  if (!db.Begin(error)) return AddResult::kFailed;
  std::vector<Row> rows;
  const Outcome added = db.Execute(
      "INSERT INTO principals (name, password_key, created_at) VALUES ($1, $2, $3) RETURNING id",
      {name, Blob{}, int64_t{static_cast<int64_t>(time(nullptr))}}, &rows, error);
  if (added != Outcome::kOk) {
    db.Rollback();
    if (added == Outcome::kConflict) {
      *error = "a principal of that name exists";
      return AddResult::kNameTaken;
    }
    return AddResult::kFailed;
  }
  if (rows.size() != 1 || !std::holds_alternative<int64_t>(rows[0][0]) || std::get<int64_t>(rows[0][0]) <= 0 ||
      std::get<int64_t>(rows[0][0]) > UINT32_MAX) {
    db.Rollback();
    *error = "the database gave no usable principal ID";
    return AddResult::kFailed;
  }
  const auto principal = static_cast<uint32_t>(std::get<int64_t>(rows[0][0]));
  Kit::Key key;
  if (!Kit::PasswordKey::Derive(password, size, Kit::PasswordKey::LoginRounds(principal), key)) {
    db.Rollback();
    *error = "the password key could not be derived";
    return AddResult::kFailed;
  }
  Blob stored(key.GetData(), key.GetData() + key.GetSize());
  Kit::PasswordKey::Wipe(key.GetData(), key.GetSize());
  const Outcome keyed = db.Execute("UPDATE principals SET password_key = $1 WHERE id = $2",
                                   {stored, int64_t{principal}}, nullptr, error);
  Kit::PasswordKey::Wipe(stored.data(), stored.size());
  if (keyed != Outcome::kOk || !db.Commit(error)) {
    db.Rollback();
    return AddResult::kFailed;
  }
  *id = principal;
  return AddResult::kAdded;
}

bool FindPrincipal(Database& db, const std::string& name, Principal* out, std::string* error) {
  error->clear();
  std::vector<Row> rows;
  if (db.Execute("SELECT id, name, password_key FROM principals WHERE name = $1", {name}, &rows, error) !=
      Outcome::kOk) {
    return false;
  }
  if (rows.empty()) return false;
  const Row& r = rows[0];
  if (!std::holds_alternative<int64_t>(r[0]) || !std::holds_alternative<std::string>(r[1]) ||
      !std::holds_alternative<Blob>(r[2])) {
    *error = "a principal row of the wrong shape";
    return false;
  }
  out->id = static_cast<uint32_t>(std::get<int64_t>(r[0]));
  out->name = std::get<std::string>(r[1]);
  out->key = std::get<Blob>(r[2]);
  return true;
}

}  // namespace backend
