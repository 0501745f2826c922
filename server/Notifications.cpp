#include "server/Notifications.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "server/Log.h"

namespace backend {
namespace {

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Principals per claim statement.
constexpr size_t kClaimChunk = 100;
// Events claimed per statement.
constexpr int kClaimBatch = 64;

}  // namespace

bool QueueNotification(Database& db, uint32_t principal, const Kit::NotificationEvent& event, std::string* error) {
  if (!db.Begin(error)) return false;
  const bool ok =
      db.Execute("INSERT INTO notifications (principal_id, value1, value2, value3, value4, text, created_at, attempts)"
                 " VALUES ($1, $2, $3, $4, $5, $6, $7, 0)",
                 {int64_t{principal}, int64_t{event.values[0]}, int64_t{event.values[1]}, int64_t{event.values[2]},
                  int64_t{event.values[3]}, std::string(event.text.CStr()), Now()},
                 nullptr, error) == Outcome::kOk &&
      db.Notify(kNotificationChannel, std::to_string(principal), error) && db.Commit(error);
  if (!ok) db.Rollback();
  return ok;
}

// One event sent: its answer (or failure) settles the outbox row.
class Notifier::Call : public Kit::CallContext {
 public:
  Call(Notifier* owner, int64_t id, uint32_t principal) : owner_(owner), id_(id), principal_(principal) {
    SetFlag(kReleaseOnCompletion);
  }
  int64_t GetId() const { return id_; }
  uint32_t GetPrincipal() const { return principal_; }
  uint64_t sentAt = 0;

 protected:
  void OnCompletion() override { owner_->Answered(this, GetState() == kCallSuccess); }

 private:
  Notifier* owner_;
  int64_t id_;
  uint32_t principal_;
};

Notifier::Protocol::Protocol() : ClientProtocol("NotificationSender") { SetProtocolID(Kit::Notification::kProtocolId); }

bool Notifier::Protocol::ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) {
  (void)context;
  uint32_t method = 0;
  // The answer carries no values: its method ID with the reply bit.
  return reply.ReadUInt32(method) &&
         method == (Kit::Notification::kProcessNotificationEvent | Kit::Protocol::kReplyMethodBit);
}

Notifier::Notifier(Database& db, SecureConnections& connections, Kit::ProtocolRequestBroker& broker)
    : db_(db), connections_(connections), broker_(broker) {
  broker_.RegisterProtocol(&protocol_, Kit::Notification::kProtocolId);
}

Notifier::~Notifier() {
  // Calls still waiting fail now, which gives their rows back.
  std::vector<Call*> waiting;
  for (const auto& [id, call] : pending_) waiting.push_back(call);
  for (Call* call : waiting) call->SetState(Kit::CallContext::kCallFailure);
  protocol_.SetEndPoint(nullptr);
  broker_.UnregisterProtocol(&protocol_);
}

bool Notifier::Start(std::string* error) {
  if (db_.GetDialect() == Database::Dialect::kPostgres) {
    if (!db_.Listen(kNotificationChannel, error)) return false;
    listening_ = true;
  }
  return db_.Execute("UPDATE notifications SET claimed_by = NULL, claimed_at = NULL WHERE claimed_by = $1",
                     {connections_.GetBackendName()}, nullptr, error) == Outcome::kOk;
}

void Notifier::Wake(uint32_t principal) { woken_.insert(principal); }

void Notifier::Service() {
  const uint64_t now = NowMs();
  // Calls unanswered for too long fail (which settles their rows).
  std::vector<Call*> late;
  for (const auto& [id, call] : pending_) {
    if (now - call->sentAt > kAnswerTimeoutMs) late.push_back(call);
  }
  for (Call* call : late) call->SetState(Kit::CallContext::kCallFailure);

  if (listening_) {
    std::vector<std::string> payloads;
    db_.TakeNotified(&payloads);
    for (const std::string& p : payloads) {
      char* end = nullptr;
      const unsigned long principal = std::strtoul(p.c_str(), &end, 10);
      if (end != p.c_str() && *end == '\0' && principal <= UINT32_MAX) woken_.insert(static_cast<uint32_t>(principal));
    }
  }
  if (connections_.GetRegisteredCount() != registered_) {
    // A station finished its login here: what waits for it goes now.
    registered_ = connections_.GetRegisteredCount();
    nextPoll_ = 0;
  }
  const std::vector<uint32_t> here = connections_.Principals();
  if (here.empty()) {
    woken_.clear();
    return;
  }
  std::set<uint32_t> due;
  if (now >= nextPoll_) {
    // Every principal held here: on SQLite this is the only way to hear of
    // new events, on PostgreSQL the safety net.
    due.insert(here.begin(), here.end());
    nextPoll_ = now + (listening_ ? kListenPollMs : kPollMs);
  } else {
    for (uint32_t p : woken_) {
      if (std::binary_search(here.begin(), here.end(), p)) due.insert(p);
    }
  }
  woken_.clear();
  // A principal whose station refused an event waits out its back-off.
  for (auto it = due.begin(); it != due.end();) {
    const auto wait = retryAt_.find(*it);
    if (wait == retryAt_.end() || wait->second <= now) {
      if (wait != retryAt_.end()) retryAt_.erase(wait);
      ++it;
    } else {
      it = due.erase(it);
    }
  }
  if (!due.empty()) Deliver(due);
}

void Notifier::Deliver(const std::set<uint32_t>& principals) {
  const std::string& me = connections_.GetBackendName();
  std::vector<uint32_t> list(principals.begin(), principals.end());
  for (size_t at = 0; at < list.size(); at += kClaimChunk) {
    std::vector<Value> values = {me, Now(), Now() - kClaimSeconds};
    std::string in;
    for (size_t i = at; i < list.size() && i < at + kClaimChunk; ++i) {
      values.emplace_back(int64_t{list[i]});
      in += (in.empty() ? "$" : ", $") + std::to_string(values.size());
    }
    // The claim's condition stands in the outer statement too: PostgreSQL
    // checks it again on a row another back end changed meanwhile.
    const std::string claimable = "(claimed_by IS NULL OR claimed_at < $3)";
    const std::string sql =
        "UPDATE notifications SET claimed_by = $1, claimed_at = $2 WHERE " + claimable +
        " AND id IN (SELECT id FROM notifications WHERE principal_id IN (" + in + ") AND " + claimable +
        " ORDER BY id LIMIT " + std::to_string(kClaimBatch) +
        (db_.GetDialect() == Database::Dialect::kPostgres ? " FOR UPDATE SKIP LOCKED" : "") +
        ") RETURNING id, principal_id, value1, value2, value3, value4, text";
    std::vector<Row> rows;
    std::string error;
    if (db_.Execute(sql, values, &rows, &error) != Outcome::kOk) {
      Log(kError, "the notification outbox could not be read: %s", error.c_str());
      return;
    }
    // In the order they were queued.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return std::get<int64_t>(a[0]) < std::get<int64_t>(b[0]);
    });
    for (const Row& r : rows) {
      bool shaped = r.size() == 7 && std::holds_alternative<std::string>(r[6]);
      for (size_t c = 0; shaped && c < 6; ++c) shaped = std::holds_alternative<int64_t>(r[c]);
      if (!shaped) continue;
      Kit::NotificationEvent e;
      for (int v = 0; v < 4; ++v) e.values[v] = static_cast<uint32_t>(std::get<int64_t>(r[2 + v]));
      e.text = Kit::String(std::get<std::string>(r[6]).c_str());
      Send(std::get<int64_t>(r[0]), static_cast<uint32_t>(std::get<int64_t>(r[1])), e);
    }
  }
}

void Notifier::Send(int64_t id, uint32_t principal, const Kit::NotificationEvent& event) {
  const std::vector<Kit::EndPoint*> endPoints = connections_.ConnectionsOf(principal);
  auto* call = new Call(this, id, principal);
  call->sentAt = NowMs();
  pending_[id] = call;
  if (endPoints.empty()) {
    call->SetState(Kit::CallContext::kCallFailure);
    return;
  }
  Kit::ScopedSchedulerLock hold;
  Kit::Message m;
  // The newest connection: the principal's latest login.
  protocol_.SetEndPoint(endPoints.back());
  if (!Kit::Protocol::AddProtocolID(m, Kit::Notification::kProtocolId, Kit::Protocol::kServer) ||
      !Kit::Protocol::AddCallContext(m, call)) {
    call->SetState(Kit::CallContext::kCallFailure);
    return;
  }
  if (!Kit::Protocol::AddMethodID(m, Kit::Notification::kProcessNotificationEvent) || !event.AddToMessage(m)) {
    call->SetState(Kit::CallContext::kCallFailure);
    return;
  }
  Kit::Buffer request(m.GetPayloadSize());
  request.Write(m.GetBuffer()->GetData() + Kit::Message::kHeaderSize, m.GetPayloadSize(), 0);
  // A failed send ends the call as failed, which settles the row.
  Kit::ClientProtocol::SendRMCMessage(&protocol_, call, request);
  Log(kDebug, "notification %lld sent to principal %u", static_cast<long long>(id), principal);
}

void Notifier::Answered(Call* call, bool success) {
  const int64_t id = call->GetId();
  pending_.erase(id);
  std::string error;
  const std::string& me = connections_.GetBackendName();
  if (success) {
    if (db_.Execute("DELETE FROM notifications WHERE id = $1 AND claimed_by = $2", {id, me}, nullptr, &error) !=
        Outcome::kOk) {
      Log(kError, "a delivered notification could not be removed: %s", error.c_str());
    }
    Log(kInfo, "notification %lld delivered to principal %u", static_cast<long long>(id), call->GetPrincipal());
    return;
  }
  // Given back for another try; a station that keeps refusing it loses it.
  std::vector<Row> rows;
  if (db_.Execute("UPDATE notifications SET claimed_by = NULL, claimed_at = NULL, attempts = attempts + 1"
                  " WHERE id = $1 AND claimed_by = $2 RETURNING attempts",
                  {id, me}, &rows, &error) != Outcome::kOk) {
    Log(kError, "a notification could not be given back: %s", error.c_str());
    return;
  }
  const int64_t attempts =
      !rows.empty() && std::holds_alternative<int64_t>(rows[0][0]) ? std::get<int64_t>(rows[0][0]) : 0;
  // The next try waits twice as long each time (a station may refuse while
  // it is still setting up), so the tries span a few seconds.
  if (attempts > 0 && attempts < kMaxAttempts) {
    retryAt_[call->GetPrincipal()] = NowMs() + (kRetryBaseMs << (attempts - 1));
    nextPoll_ = std::min(nextPoll_, retryAt_[call->GetPrincipal()]);
  }
  if (attempts >= kMaxAttempts) {
    db_.Execute("DELETE FROM notifications WHERE id = $1", {id}, nullptr, &error);
    Log(kWarning, "notification %lld dropped: principal %u did not take it in %lld tries", static_cast<long long>(id),
        call->GetPrincipal(), static_cast<long long>(kMaxAttempts));
  }
}

}  // namespace backend
