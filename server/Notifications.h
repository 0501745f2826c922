// Notifications: events for a principal wait in the database's outbox
// (table notifications) until a back end holding one of that principal's
// secure connections hands them over with a call of protocol 14, method 1;
// the row goes once the station answered. Whoever queues an event (the
// operator command `notify`, or any back end) wakes the back ends through
// the database: on PostgreSQL with NOTIFY on one channel, which every
// serving back end LISTENs to; on SQLite the serving back end looks at the
// outbox every kPollMs.
//
// A back end claims a row before it sends it, so that a principal with
// connections on two back ends gets each event once; a claim not settled
// within kClaimSeconds (its back end died) is taken again by whoever holds
// the principal.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "kit/Core/ClientProtocol.h"
#include "kit/Plugins/NotificationProtocol.h"
#include "server/Database.h"
#include "server/SecureConnection.h"

namespace Kit {
class ProtocolRequestBroker;
}

namespace backend {

inline constexpr const char* kNotificationChannel = "backend_notifications";
inline constexpr uint32_t kPollMs = 100;
// On PostgreSQL the outbox is looked at this often even without a wake (a
// claim that lapsed, a wake lost with its connection).
inline constexpr uint32_t kListenPollMs = 2000;
inline constexpr int64_t kClaimSeconds = 30;
// A station that answers an event with an error this often loses it; the
// tries after the first wait kRetryBaseMs, then twice that each time.
inline constexpr int64_t kMaxAttempts = 5;
inline constexpr uint64_t kRetryBaseMs = 200;
// How long a sent event waits for its answer before it counts as failed.
inline constexpr uint32_t kAnswerTimeoutMs = 20000;

// Queues event for principal and wakes the back ends. False (error set)
// when the database fails.
bool QueueNotification(Database& db, uint32_t principal, const Kit::NotificationEvent& event, std::string* error);

class Notifier {
 public:
  // Registers its client protocol (ID 14) on the broker of the secure
  // connections, whose replies it reads.
  Notifier(Database& db, SecureConnections& connections, Kit::ProtocolRequestBroker& broker);
  ~Notifier();

  // Subscribes to the wake (PostgreSQL) and gives up the claims this back
  // end held when it last stopped.
  bool Start(std::string* error);
  // Runs on the thread of the calls, between the scheduler's dispatches:
  // looks at the outbox when it is time or a wake came, sends what is due
  // and fails calls unanswered for too long.
  void Service();
  // A principal connected here: its waiting events are looked for at the
  // next Service.
  void Wake(uint32_t principal);

  // The client side of protocol 14: reads the station's answer.
  class Protocol : public Kit::ClientProtocol {
   public:
    Protocol();

   protected:
    bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) override;
  };
  class Call;

 private:
  friend class Call;
  void Deliver(const std::set<uint32_t>& principals);
  void Send(int64_t id, uint32_t principal, const Kit::NotificationEvent& event);
  void Answered(Call* call, bool success);

  Database& db_;
  SecureConnections& connections_;
  Kit::ProtocolRequestBroker& broker_;
  Protocol protocol_;
  bool listening_ = false;
  uint64_t nextPoll_ = 0;
  uint64_t registered_ = 0;
  std::set<uint32_t> woken_;
  std::map<uint32_t, uint64_t> retryAt_;  // by principal: the back-off's end
  std::map<int64_t, Call*> pending_;  // by outbox row
};

}  // namespace backend
