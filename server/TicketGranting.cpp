#include "server/TicketGranting.h"

#include <ctime>

#include "kit/Core/Platform.h"
#include "kit/Core/String.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "server/Accounts.h"
#include "server/Log.h"

namespace backend {
namespace {

// The connection data of a login: the secure service's URL, no special
// protocols, no special server.
void AddConnectionData(Kit::Message& reply, const std::string& secureUrl) {
  Kit::SvcConnectionData data;
  data.regularUrl = Kit::String(secureUrl.c_str());
  data.specialUrl = Kit::String();
  data.AddToMessage(reply);
}

void AddRefusal(Kit::Message& reply, uint32_t result) {
  reply.AddUInt32(result);
  reply.AddUInt32(0);
  reply.AddBuffer(Kit::Buffer(1));
  reply.AddString("rudp:/");
  reply.AddUInt32(0);
  reply.AddString("rudp:/");
  reply.AddString("");
}

bool PrincipalById(Database& db, uint32_t id, Blob* key, std::string* error) {
  std::vector<Row> rows;
  if (db.Execute("SELECT password_key FROM principals WHERE id = $1", {int64_t{id}}, &rows, error) != Outcome::kOk) {
    return false;
  }
  if (rows.empty() || !std::holds_alternative<Blob>(rows[0][0])) return false;
  *key = std::get<Blob>(rows[0][0]);
  return key->size() == Kit::PasswordKey::kKeySize;
}

}  // namespace

TicketGranting::TicketGranting(Database& db, std::string secureUrl) : db_(db), secureUrl_(std::move(secureUrl)) {}

bool TicketGranting::Start(std::string* error) {
  // Stations address the secure service as principal 2 (its URLs say
  // "PID=2"); the schema's migrations put it there, with a random key.
  std::vector<Row> rows;
  error->clear();
  if (db_.Execute("SELECT name FROM principals WHERE id = $1", {int64_t{Kit::SecureConnection::kServerPrincipal}}, &rows,
                  error) != Outcome::kOk) {
    return false;
  }
  if (rows.empty() || !std::holds_alternative<std::string>(rows[0][0]) ||
      std::get<std::string>(rows[0][0]) != tgs::kSecureServiceName) {
    *error = "principal 2 is not the secure service's (is the schema up to date?)";
    return false;
  }
  securePrincipal_ = Kit::SecureConnection::kServerPrincipal;
  return true;
}

bool TicketGranting::Handle(uint32_t method, Kit::Message& request, uint32_t caller, Kit::Message& reply) {
  tgs::Request r;
  if (!tgs::ReadRequest(method, request, &r)) return false;
  if (method == tgs::kRequestTicket) {
    RequestTicket(caller, r.source, r.target, reply);
  } else {
    Login(r.name, method == tgs::kLoginEx ? &r : nullptr, reply);
  }
  return true;
}

void TicketGranting::Login(const std::string& name, const tgs::Request* withData, Kit::Message& reply) {
  if (!CheckName(name).empty()) {
    AddRefusal(reply, name.empty() ? tgs::kInvalidArgument : tgs::kUnknownPrincipal);
    return;
  }
  std::string error;
  Principal p;
  if (!FindPrincipal(db_, name, &p, &error)) {
    if (!error.empty()) Log(kError, "login: the database failed: %s", error.c_str());
    AddRefusal(reply, error.empty() ? tgs::kUnknownPrincipal : tgs::kInternalError);
    return;
  }
  Blob secureKey;
  Kit::Buffer loginData(256);
  if (!PrincipalById(db_, securePrincipal_, &secureKey, &error) ||
      !Issue(p.id, securePrincipal_, p.key, secureKey, loginData)) {
    Log(kError, "login of principal %u: no ticket could be issued: %s", p.id, error.c_str());
    AddRefusal(reply, tgs::kInternalError);
    return;
  }
  reply.AddUInt32(tgs::kSuccess);
  reply.AddUInt32(p.id);
  reply.AddBuffer(loginData);
  AddConnectionData(reply, secureUrl_);
  reply.AddString("");
  if (withData != nullptr) {
    Log(kInfo, "login with %u bytes of extra data: principal %u", withData->extraBytes, p.id);
  } else {
    Log(kInfo, "login: principal %u", p.id);
  }
}

void TicketGranting::RequestTicket(uint32_t caller, uint32_t source, uint32_t target, Kit::Message& reply) {
  // Stations ask on their authentication connection, which carries no
  // principal (caller 0): the answer is sealed with the source's key, so
  // only the source can use it. A caller that is known (a secure
  // connection) may ask only for itself.
  std::string error;
  Blob sourceKey, targetKey;
  Kit::Buffer answer(256);
  if (caller != 0 && source != caller) {
    reply.AddUInt32(tgs::kAccessDenied);
  } else if (!PrincipalById(db_, source, &sourceKey, &error) || !PrincipalById(db_, target, &targetKey, &error)) {
    reply.AddUInt32(error.empty() ? tgs::kUnknownPrincipal : tgs::kInternalError);
  } else if (!Issue(source, target, sourceKey, targetKey, answer)) {
    reply.AddUInt32(tgs::kInternalError);
  } else {
    reply.AddUInt32(tgs::kSuccess);
    reply.AddBuffer(answer);
    return;
  }
  reply.AddBuffer(Kit::Buffer(1));
}

bool TicketGranting::Issue(uint32_t source, uint32_t target, const Blob& sourceKeyBytes, const Blob& targetKeyBytes,
                           Kit::Buffer& answer) {
  uint8_t session[Kit::Tickets::kSessionKeySize];
  Kit::Platform::RandomBytes(session, sizeof session);
  const Kit::Key sessionKey(session, sizeof session);
  const Kit::Key sourceKey(sourceKeyBytes.data(), static_cast<uint32_t>(sourceKeyBytes.size()));
  const Kit::Key targetKey(targetKeyBytes.data(), static_cast<uint32_t>(targetKeyBytes.size()));
  Kit::Buffer ticket(64);
  const bool made = Kit::Tickets::MakeTicketData(targetKey, source, sessionKey, ticket) &&
                    Kit::Tickets::MakeTicketAnswer(sourceKey, sessionKey, target, ticket, answer);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  std::string error;
  // Anyone may ask for tickets: expired ones go as new ones come, so that
  // the table stays as large as one lifetime's requests.
  if (made) db_.Execute("DELETE FROM tickets WHERE expires_at < $1", {now}, nullptr, &error);
  const bool stored =
      made && db_.Execute("INSERT INTO tickets (source_principal, target_principal, session_key, issued_at, "
                          "expires_at) VALUES ($1, $2, $3, $4, $5)",
                          {int64_t{source}, int64_t{target}, Blob(session, session + sizeof session), now,
                           now + tgs::kTicketLifetime},
                          nullptr, &error) == Outcome::kOk;
  Kit::PasswordKey::Wipe(session, sizeof session);
  if (made && !stored) Log(kError, "a ticket could not be stored: %s", error.c_str());
  return stored;
}

}  // namespace backend
