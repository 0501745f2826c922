// Principals: the accounts the back end knows, each with the password key its
// logins prove (kit/Plugins/PasswordKey.h), never the password.
#pragma once
#include <cstdint>
#include <string>

#include "server/Database.h"

namespace backend {

// Names are 1 to 64 bytes, with no control character, no space at either
// end and no leading '$' (the back end's own service principals); passwords
// 1 to 256 bytes.
inline constexpr size_t kMaxNameBytes = 64;
inline constexpr size_t kMaxPasswordBytes = 256;
// Empty when the name is acceptable, else why not.
std::string CheckName(const std::string& name);

enum class AddResult { kAdded, kNameTaken, kRefused, kFailed };

// Adds the principal in one transaction: the row (its ID picks the key's
// rounds), then its key. The password is the caller's to wipe; the key
// derived here is wiped before the call returns.
AddResult AddPrincipal(Database& db, const std::string& name, const uint8_t* password, size_t size, uint32_t* id,
                       std::string* error);

struct Principal {
  uint32_t id = 0;
  std::string name;
  Blob key;  // 16 bytes
};
// False with error empty when there is no such principal.
bool FindPrincipal(Database& db, const std::string& name, Principal* out, std::string* error);

}  // namespace backend
