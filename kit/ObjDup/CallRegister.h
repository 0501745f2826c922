// The DO call contexts that wait for their outcome, by call ID. The
// register hands out the call IDs (from 1, never 0, never one still in
// use), holds a reference on each registered context, and finds the calls
// a reply, an arriving duplica or a migration concerns. One per kit
// instance, owned by the object-duplication protocol.
//
// Walks over the register take the scheduler lock only to step from one
// call ID to the next and hold a reference on the context they visit, so
// that visiting may end calls (and unregister them).
#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "kit/Core/MemoryManager.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class DOCallContext;
class PeriodicJob;

class CallRegister : public RootObject {
 public:
  CallRegister() = default;
  CallRegister(const CallRegister&) = delete;
  CallRegister& operator=(const CallRegister&) = delete;
  // Lets go of every registered context without changing its state.
  ~CallRegister();

  // The current kit instance's register, or null.
  static CallRegister* GetInstance();

  // Gives context a new call ID, takes a reference and enters it.
  uint32_t Register(DOCallContext* context);
  // Takes context out, releases the reference and clears its call ID.
  void Unregister(DOCallContext* context);
  // The context of callId with one reference for the caller, or null.
  DOCallContext* Acquire(uint32_t callId);
  uint32_t GetCount() const { return static_cast<uint32_t>(calls_.size()); }
  // Where the IDs go on (a free ID; 0 stands for 1).
  void SetNextCallID(uint32_t id) { nextCallId_ = id != 0 ? id : 1; }

  // The periodic job (every 100 ms on the scheduler) that ends the calls
  // whose deadline passed, as CallFailure with ErrorCallTimeout.
  void StartExpiryJob();
  void StopExpiryJob();
  void CheckExpiredCalls(int);
  // The calls to station end as CallFailure with
  // ErrorTargetStationDisconnect: at once, or in a job queued on the
  // scheduler (so after the caller returned).
  void ScheduleCancelCallToStation(DOHandle station);
  void CancelCallToStation(DOHandle station);
  // Every call ends as CallFailure with ErrorLocalStationLeaving.
  void CancelAllCalls();
  // Each registered call writes its trace lines.
  void TraceCalls(uint32_t categories);
  // Every fetch of object gets outcome as its reply.
  void CompleteFetchCalls(DOHandle object, uint32_t outcome);
  // A migration of object (to station, when not 0) is in progress.
  bool IsMigrationInProgress(DOHandle object, DOHandle station = 0);
  // Whether a call about object is in progress.
  bool HasCallOn(DOHandle object);

 private:
  // Visits the registered contexts in call-ID order; visit answers false
  // to stop.
  void Walk(const std::function<bool(DOCallContext*)>& visit);
  uint32_t NextCallID();

  std::map<uint32_t, DOCallContext*> calls_;
  uint32_t nextCallId_ = 1;
  PeriodicJob* expiryJob_ = nullptr;
};

}  // namespace Kit
