// The state of one asynchronous kit call. States: 0 Available, 1
// CallInProgress, 2 CallSuccess, 3 CallFailure, 4 CallCancelled. The legal
// moves are Available -> CallInProgress, CallInProgress -> a final state
// (2, 3 or 4), and a final state -> Available; any other move is refused
// with 0xE000000E and changes nothing. A new context is Available with
// outcome 0x80010001 and flags 0. State changes run under the scheduler
// lock.
//
// A context that leaves CallInProgress leaves the call-context register
// too, so a late or repeated reply finds no call to complete.
#pragma once
#include <cstdint>
#include <list>
#include <map>

#include "kit/Core/Callback.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Core/Result.h"

namespace Kit {

class Event;

class CallContext : public RefCountedObject {
 public:
  enum State : int { kAvailable = 0, kCallInProgress = 1, kCallSuccess = 2, kCallFailure = 3, kCallCancelled = 4 };
  // The flag that has the kit release one reference when the call ends (a
  // context its caller let go).
  static constexpr uint32_t kReleaseOnCompletion = 0x2;
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  CallContext();
  // A context still in progress is cancelled (CallCancelled) first.
  ~CallContext() override;

  static bool IsFinal(int state) { return state >= kCallSuccess && state <= kCallCancelled; }
  static bool IsAllowed(int from, int to);

  // False when flag 0x8 is set without flag 0x4.
  virtual bool CheckFlags() const;

  // Moves to state (storing result when storeResult). Entering Available
  // resets the outcome to 0x80010001. A final state then wakes waiters, runs
  // the completion callbacks in list order, the completion hook and, with
  // flag 0x2, releases one reference (the context may be gone afterwards).
  bool SetState(int state, const Result& result = Result(Result::kFailure), bool storeResult = true);
  // False while in progress; a completed context is reset first; then
  // CallInProgress with outcome 0x80010001.
  bool Start();
  // Refused while in progress (0xE000000E, false); Available stays; a
  // completed context becomes Available with outcome 0x80010001 and no
  // completion callbacks.
  bool Reset();
  // True at once when the call has ended. In progress with a cancellation
  // callback: moves to finalState with outcome 0x80010001, runs the callback
  // and answers true; otherwise false and nothing changes.
  bool Cancel(int finalState = kCallCancelled);
  // True once the call has ended; 0 only looks. See Scheduler::WaitUntil.
  bool Wait(uint32_t ms);

  void SetFlag(uint32_t mask) { flags_ |= mask; }
  void ClearFlag(uint32_t mask) { flags_ &= ~mask; }
  bool IsFlagSet(uint32_t mask) const { return (flags_ & mask) == mask; }
  uint32_t GetFlags() const { return flags_; }

  // The context owns callback from here on.
  void AddCompletionCallback(CallbackRoot* callback, bool atFront = false);
  void AddCompletionCallback(void (*function)(CallContext*), bool atFront = false);
  void SetCancellationCallback(CallbackRoot* callback);

  int GetState() const { return state_; }
  const Result& GetOutcome() const { return outcome_; }

  // Gives the context the next call ID of the kit instance's register and
  // enters it there; false without a kit core.
  bool RegisterCall();
  uint32_t GetCallId() const { return callId_; }
  // The connection a protocol call was sent through (0: none).
  void SetConnectionId(uint32_t id) { connectionId_ = id; }
  uint32_t GetConnectionId() const { return connectionId_; }

 protected:
  virtual void OnStateChange(int oldState, int newState) {
    (void)oldState;
    (void)newState;
  }
  virtual void OnCompletion() {}

 private:
  friend class CallContextRegister;
  bool Move(int state, const Result& result, bool storeResult);
  void Unregister();
  void ClearCallbacks();

  volatile int state_ = kAvailable;
  Result outcome_{Result::kFailure};
  uint32_t flags_ = 0;
  uint32_t callId_ = 0;
  uint32_t connectionId_ = 0;
  bool registered_ = false;
  bool destroying_ = false;
  std::list<CallbackRoot*> callbacks_;
  // Callbacks cleared while the callbacks run: deleted once the run is over.
  std::list<CallbackRoot*> retired_;
  int runningCallbacks_ = 0;
  CallbackRoot* cancellation_ = nullptr;
  std::list<Event*> waiters_;
};

// The call contexts in progress by call ID (the kit core holds one per
// instance). IDs count up from 1.
class CallContextRegister : public RootObject {
 public:
  // The register of the current kit instance, or null.
  static CallContextRegister* GetInstance();

  uint32_t Register(CallContext* context);
  void Unregister(CallContext* context);
  // The registered context with callId, or null.
  CallContext* Find(uint32_t callId) const;
  // Ends every call in progress that was sent through connectionId as
  // CallFailure with 0x80010004; the others stay as they are.
  void FailCallsOfConnection(uint32_t connectionId);
  uint32_t GetCount() const { return static_cast<uint32_t>(calls_.size()); }

  static constexpr uint32_t kConnectionFailed = 0x80010004u;

 private:
  uint32_t nextCallId_ = 1;
  std::map<uint32_t, CallContext*> calls_;
};

}  // namespace Kit
