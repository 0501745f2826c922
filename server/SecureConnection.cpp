#include "server/SecureConnection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <ctime>

#include "kit/Core/String.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/TicketGrantingProtocol.h"
#include "server/Log.h"

namespace backend {
namespace {

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// Where the back end sees the station: the far side's address, port and
// stream port, as a URL the station's peers can connect to.
std::string PublicUrl(const Kit::EndPoint* endPoint) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!endPoint->GetURL().GetInetAddress(address, port)) return "rudp:/";
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return "rudp:/address=" + std::string(text) + ";port=" + std::to_string(port) +
         ";sid=" + std::to_string(endPoint->GetURL().GetStreamID());
}

}  // namespace

SecureConnections::SecureConnections(Database& db, std::string backend, std::string ownUrl)
    : db_(db), backend_(std::move(backend)), ownUrl_(std::move(ownUrl)) {}

SecureConnections::~SecureConnections() {
  for (const auto& [endPoint, c] : connections_) Drop(c);
}

bool SecureConnections::Start(std::string* error) {
  std::vector<Row> rows;
  if (db_.Execute("SELECT password_key FROM principals WHERE id = $1", {int64_t{scp::kServerPrincipal}}, &rows,
                  error) != Outcome::kOk) {
    return false;
  }
  if (rows.empty() || !std::holds_alternative<Blob>(rows[0][0])) {
    *error = "the secure service's principal (ID 2) is missing";
    return false;
  }
  Blob& key = std::get<Blob>(rows[0][0]);
  const bool keyed = own_.SetKey(Kit::Key(key.data(), static_cast<uint32_t>(key.size())));
  Kit::PasswordKey::Wipe(key.data(), key.size());
  if (!keyed) {
    *error = "the secure service's key is unusable";
    return false;
  }
  // What this back end registered before it last ended (a crash, a kill)
  // names connections that are gone.
  if (db_.Execute("DELETE FROM url_registrations WHERE connection_id IN (SELECT id FROM connections WHERE backend = $1)",
                  {backend_}, nullptr, error) != Outcome::kOk ||
      db_.Execute("DELETE FROM connections WHERE backend = $1", {backend_}, nullptr, error) != Outcome::kOk) {
    return false;
  }
  return true;
}

SecureConnections::Verdict SecureConnections::Check(const Kit::Buffer& data, Kit::Tickets::ConnectionRequest* request,
                                                    Kit::Buffer& reply) {
  Kit::Tickets::ConnectionRequest r;
  if (!scp::ReadConnectionRequest(data, own_, &r)) return Verdict::kUnreadable;
  // The ticket must be one this database issued and that is still good; it
  // is used up here, so that the same request on another connection finds
  // none.
  std::vector<Row> rows;
  std::string error;
  const Blob session(r.sessionKey.GetData(), r.sessionKey.GetData() + r.sessionKey.GetSize());
  const Outcome used = db_.Execute(
      "DELETE FROM tickets WHERE id = (SELECT id FROM tickets WHERE source_principal = $1 AND target_principal = $2"
      " AND session_key = $3 AND expires_at >= $4 LIMIT 1) RETURNING id",
      {int64_t{r.sourcePrincipal}, int64_t{scp::kServerPrincipal}, session, Now()}, &rows, &error);
  if (used != Outcome::kOk) {
    Log(kError, "a secure connection could not be checked: %s", error.c_str());
    return Verdict::kFailed;
  }
  if (rows.empty()) return Verdict::kNoTicket;
  Kit::Buffer answer(8);
  if (!Kit::Tickets::MakeConnectionReply(Kit::Tickets::CheckAnswer(r.check), answer)) return Verdict::kFailed;
  reply = answer;
  *request = r;
  return Verdict::kAccepted;
}

bool SecureConnections::Accept(Kit::EndPoint* endPoint, const Kit::Buffer& data, Kit::Buffer& reply) {
  Kit::Tickets::ConnectionRequest r;
  const Verdict v = Check(data, &r, reply);
  if (v != Verdict::kAccepted) {
    // At most one line a second, however many come: a flood of forged
    // requests must not become a flood of log lines.
    const time_t now = time(nullptr);
    if (now != lastRefusalLog_) {
      Log(kNotice, "a secure connection from %s refused: %s (and %u more not shown)", PublicUrl(endPoint).c_str(),
          v == Verdict::kUnreadable ? "no valid ticket"
          : v == Verdict::kNoTicket ? "its ticket is unknown, stale or used"
                                    : "the database failed",
          refusalsNotLogged_);
      lastRefusalLog_ = now;
      refusalsNotLogged_ = 0;
    } else {
      ++refusalsNotLogged_;
    }
    return false;
  }
  endPoint->SetPrincipalID(r.sourcePrincipal);
  Connection& c = connections_[endPoint];
  c = Connection{};
  c.principal = r.sourcePrincipal;
  c.order = ++accepted_;
  c.publicUrl = PublicUrl(endPoint);
  Log(kInfo, "secure connection: principal %u from %s", c.principal, c.publicUrl.c_str());
  return true;
}

void SecureConnections::Ended(Kit::EndPoint* endPoint) {
  auto it = connections_.find(endPoint);
  if (it == connections_.end()) return;
  Log(kInfo, "secure connection of principal %u ended", it->second.principal);
  Drop(it->second);
  connections_.erase(it);
}

void SecureConnections::Drop(const Connection& c) {
  if (c.id == 0) return;
  std::string error;
  if (db_.Execute("DELETE FROM url_registrations WHERE connection_id = $1", {int64_t{c.id}}, nullptr, &error) !=
          Outcome::kOk ||
      db_.Execute("DELETE FROM connections WHERE id = $1", {int64_t{c.id}}, nullptr, &error) != Outcome::kOk) {
    Log(kError, "the registrations of connection %u could not be removed: %s", c.id, error.c_str());
  }
}

std::vector<Kit::EndPoint*> SecureConnections::ConnectionsOf(uint32_t principal) const {
  std::vector<std::pair<uint64_t, Kit::EndPoint*>> found;
  for (const auto& [endPoint, c] : connections_) {
    if (c.principal == principal && c.id != 0) found.emplace_back(c.order, endPoint);
  }
  std::sort(found.begin(), found.end());
  std::vector<Kit::EndPoint*> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

std::vector<uint32_t> SecureConnections::Principals() const {
  std::vector<uint32_t> out;
  for (const auto& [endPoint, c] : connections_) {
    if (c.id != 0) out.push_back(c.principal);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool SecureConnections::Handle(uint32_t method, Kit::Message& request, Kit::EndPoint* caller, Kit::Message& reply) {
  scp::Request r;
  if (!scp::ReadRequest(method, request, &r)) return false;
  auto it = connections_.find(caller);
  if (method == scp::kRegisterURLs) {
    if (it == connections_.end()) {
      // Only a checked connection has a principal to register for.
      reply.AddUInt32(Kit::TicketGranting::kAccessDenied);
      reply.AddUInt32(0);
      reply.AddString("");
      return true;
    }
    RegisterURLs(it->second, r.urls, reply);
    return true;
  }
  std::vector<std::pair<std::string, uint32_t>> found;
  if (it != connections_.end()) {
    if (r.principalId == scp::kServerPrincipal &&
        (r.connectionId == 0 || r.connectionId == scp::kServerConnectionId)) {
      found.emplace_back(ownUrl_, scp::kServerConnectionId);
    } else if (r.principalId != 0) {
      found = Registrations(r.principalId, r.connectionId);
    }
  }
  reply.AddBool(!found.empty());
  if (method == scp::kRequestConnectionData) {
    std::vector<Kit::ConnectionData> list;
    for (const auto& [url, id] : found) list.push_back(Kit::ConnectionData{Kit::String(url.c_str()), id});
    scp::AddConnectionDataList(reply, list);
  } else {
    std::vector<Kit::String> list;
    for (const auto& f : found) list.emplace_back(f.first.c_str());
    scp::AddUrlList(reply, list);
  }
  return true;
}

void SecureConnections::RegisterURLs(Connection& c, const std::vector<std::string>& urls, Kit::Message& reply) {
  std::string error;
  const bool firstRegistration = c.id == 0;
  bool ok = db_.Begin(&error);
  if (ok && c.id == 0) {
    // The connection ID comes from the database, so that no two back ends
    // of it give the same.
    std::vector<Row> rows;
    ok = db_.Execute("INSERT INTO connections (principal_id, backend, public_url, started_at) VALUES ($1, $2, $3, $4)"
                     " RETURNING id",
                     {int64_t{c.principal}, backend_, c.publicUrl, Now()}, &rows, &error) == Outcome::kOk &&
         rows.size() == 1 && std::holds_alternative<int64_t>(rows[0][0]) && std::get<int64_t>(rows[0][0]) > 1 &&
         std::get<int64_t>(rows[0][0]) <= UINT32_MAX;
    if (ok) c.id = static_cast<uint32_t>(std::get<int64_t>(rows[0][0]));
    if (!ok && error.empty()) error = "no usable connection ID";
  }
  // A second registration on one connection replaces the first.
  ok = ok && db_.Execute("DELETE FROM url_registrations WHERE connection_id = $1", {int64_t{c.id}}, nullptr, &error) ==
                 Outcome::kOk;
  int64_t position = 0;
  for (const std::string& url : urls) {
    if (!ok) break;
    ok = db_.Execute("INSERT INTO url_registrations (principal_id, connection_id, url, registered_at, position)"
                     " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (principal_id, url) DO UPDATE SET"
                     " connection_id = excluded.connection_id, registered_at = excluded.registered_at,"
                     " position = excluded.position",
                     {int64_t{c.principal}, int64_t{c.id}, url, Now(), position++}, nullptr, &error) == Outcome::kOk;
  }
  ok = ok && db_.Commit(&error);
  if (!ok) {
    db_.Rollback();
    if (c.id != 0) {
      // The ID may have been given by a rolled-back insert: it is asked
      // for again next time.
      std::vector<Row> rows;
      std::string ignored;
      if (db_.Execute("SELECT id FROM connections WHERE id = $1", {int64_t{c.id}}, &rows, &ignored) != Outcome::kOk ||
          rows.empty()) {
        c.id = 0;
      }
    }
    Log(kError, "the URLs of principal %u could not be registered: %s", c.principal, error.c_str());
    reply.AddUInt32(Kit::TicketGranting::kInternalError);
    reply.AddUInt32(0);
    reply.AddString("");
    return;
  }
  if (firstRegistration) ++registered_;
  reply.AddUInt32(Kit::TicketGranting::kSuccess);
  reply.AddUInt32(c.id);
  reply.AddString(c.publicUrl.c_str());
  Log(kInfo, "principal %u registered %zu URLs as connection %u", c.principal, urls.size(), c.id);
}

std::vector<std::pair<std::string, uint32_t>> SecureConnections::Registrations(uint32_t principal,
                                                                               uint32_t connection) {
  std::vector<Row> rows;
  std::string error;
  std::vector<std::pair<std::string, uint32_t>> out;
  if (db_.Execute("SELECT url, connection_id FROM url_registrations WHERE principal_id = $1 AND ($2 = 0 OR"
                  " connection_id = $2) ORDER BY connection_id, position LIMIT " +
                      std::to_string(scp::kMaxUrls),
                  {int64_t{principal}, int64_t{connection}}, &rows, &error) != Outcome::kOk) {
    Log(kError, "the URLs of principal %u could not be read: %s", principal, error.c_str());
    return out;
  }
  for (const Row& row : rows) {
    if (std::holds_alternative<std::string>(row[0]) && std::holds_alternative<int64_t>(row[1])) {
      out.emplace_back(std::get<std::string>(row[0]), static_cast<uint32_t>(std::get<int64_t>(row[1])));
    }
  }
  return out;
}

}  // namespace backend
