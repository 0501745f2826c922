// The operations that announce a station's arrival in the session and its
// departure. They change no DO themselves: the session master's admission
// job brackets a join with one (the game's approval hook decides on it),
// and a master station that leaves the store brackets its removal with the
// other, so that whatever watches operations sees both.
#pragma once
#include <cstdint>

#include "kit/Core/Operation.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class SessionOperation : public Operation {
 public:
  using Hook = void (*)(SessionOperation* operation);
  // Made on behalf of the local station.
  SessionOperation();
  // The installed hook (none by default), then the begin or end trace.
  static void Begin(SessionOperation* operation);
  static void End(SessionOperation* operation);
  static void SetHooks(Hook begin, Hook end);
};

class JoinSessionOperation : public SessionOperation {
 public:
  static constexpr uint32_t kType = 11;
  enum Decision : uint32_t { kUndecided = 0, kPostponed = 1, kAccepted = 2, kRefused = 3 };

  explicit JoinSessionOperation(DOHandle station);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "JoinSession"; }
  void Trace(int event, uint32_t flags) override;

  DOHandle GetStation() const { return station_.GetHandle(); }
  uint32_t GetDecision() const { return decision_; }
  // The game's verdicts.
  void Accept() { decision_ = kAccepted; }
  void Refuse() { decision_ = kRefused; }
  void Approve() { Accept(); }
  void Deny() { Refuse(); }
  // Asks again after ms.
  void Postpone(uint32_t ms) {
    decision_ = kPostponed;
    delay_ = ms;
  }
  uint32_t GetDelay() const { return delay_; }
  // Undecided again before the hook is asked anew.
  void ResetDecision() { decision_ = kUndecided; }

 private:
  DORef station_;
  uint32_t decision_ = kUndecided;
  uint32_t delay_ = 0;
};

class LeaveSessionOperation : public SessionOperation {
 public:
  static constexpr uint32_t kType = 12;
  explicit LeaveSessionOperation(DOHandle station);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "LeaveSession"; }
  void Trace(int event, uint32_t flags) override;
  DOHandle GetStation() const { return station_.GetHandle(); }

 private:
  DORef station_;
};

}  // namespace Kit
