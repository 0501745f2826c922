// Calls about duplicated objects. A call context on the calling station
// holds the call's flags, its recipients, its message and, while the call
// waits for its outcome, its registration in the call register (by call
// ID). A remote method call (RMCContext) runs a method of a DO on other
// stations and reads back what it returns; a fetch (FetchContext) brings a
// duplica of a DO this station does not hold; a migration
// (MigrationContext) hands a DO's master role to another station, which
// answers with a CALL_OUTCOME.
//
// How a class calls a method of a DO (a generated stub):
//   RMCContext call;                      // non-blocking, no target station
//   call.SetFlag(DOCallContext::kFlagToMaster | DOCallContext::kFlagMasterOnly);
//   if (call.PrepareCall(GetHandle(), MethodIDGenerator::GetID("RMCName"))) {
//     call.GetCallMessage()->AddInt32(argument);   // arguments in order
//     call.AddOutParameter(&result);               // returned values in order
//     call.Launch();
//   }
// The receiving station's class runs it in DOClass::DispatchCallMethod and
// the caller's reads the reply in DOClass::ExtractRMCResponse.
//
// The call flags travel in the RMC_CALL message; the receiving side reads
// 0x4 (one-way), 0x40 (must be the master) and 0x80 (must be the master
// and not migrating).
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class Message;

class DOCallContext : public CallContext {
 public:
  enum CallType : int { kRMC = 0, kFetch = 1, kMigration = 2 };

  // Call flags.
  static constexpr uint32_t kFlagMigration = 0x1;
  static constexpr uint32_t kFlagOneWay = 0x4;
  static constexpr uint32_t kFlagUnreliable = 0x8;
  static constexpr uint32_t kFlagNoBundling = 0x10;
  static constexpr uint32_t kFlagBlocking = 0x20;
  static constexpr uint32_t kFlagMasterOnly = 0x40;
  static constexpr uint32_t kFlagAuthority = 0x80;
  static constexpr uint32_t kFlagResendOnRole = 0x100;
  static constexpr uint32_t kFlagToDuplicas = 0x200;
  static constexpr uint32_t kFlagToMaster = 0x400;
  static constexpr uint32_t kFlagToTargetStation = 0x800;
  static constexpr uint32_t kFlagToAllStations = 0x1000;
  static constexpr uint32_t kFlagToLocal = 0x2000;
  static constexpr uint32_t kFlagMarked = 0x4000;
  static constexpr uint32_t kRecipientFlags = 0x3E00;

  // Outcomes.
  static constexpr uint32_t kSuccess = 0x00060001u;
  static constexpr uint32_t kCallPostponed = 0x00060002u;
  static constexpr uint32_t kUnknownOutcome = 0x80010001u;
  static constexpr uint32_t kErrorAccessDenied = 0x80010006u;
  static constexpr uint32_t kErrorInvalidParameters = 0x8001000Au;
  static constexpr uint32_t kErrorStationNotReached = 0x80060001u;
  static constexpr uint32_t kErrorTargetStationDisconnect = 0x80060002u;
  static constexpr uint32_t kErrorLocalStationLeaving = 0x80060003u;
  static constexpr uint32_t kErrorObjectNotFound = 0x80060004u;
  static constexpr uint32_t kErrorInvalidRole = 0x80060005u;
  static constexpr uint32_t kErrorCallTimeout = 0x80060006u;
  static constexpr uint32_t kErrorRMCDispatchFailed = 0x80060007u;
  static constexpr uint32_t kErrorMigrationInProgress = 0x80060008u;
  static constexpr uint32_t kErrorNoAuthority = 0x80060009u;

  static const char* GetOutcomeName(uint32_t outcome);

  // The source station is the local one; blocking sets flag 0x20.
  DOCallContext(DOHandle targetStation, bool blocking);
  // A call still in progress is cancelled (a migration waits for its end),
  // then the context waits until only its owner holds it.
  ~DOCallContext() override;

  // Flag rules: 0x8 needs 0x4; 0x200 needs a local master of the target;
  // 0x4 only for remote method calls; 0x40 and 0x80 need 0x400.
  bool CheckFlags() const override;
  // The state and outcome a reply gives the call (base: CallFailure,
  // UnknownOutcome); a state of CallInProgress keeps the call going.
  virtual void ExtractOutcome(Message& reply, int& state, uint32_t& outcome);
  virtual void OnCallOutcome(DOHandle sender, uint32_t outcome) { (void)sender, (void)outcome; }
  virtual int GetCallType() const = 0;
  // Trace lines about the call (none are written for now).
  virtual void Trace(uint32_t categories) { (void)categories; }

  void SetTargetStation(DOHandle station);
  DOHandle GetTargetStation() const { return targetStation_.GetHandle(); }
  DOHandle GetTargetDO() const { return targetDO_.GetHandle(); }
  DuplicatedObject* GetTargetObject() const { return targetDO_.GetObject(); }
  DOHandle GetSourceStation() const { return source_; }
  // The ID the call register gave the call (0 while not registered).
  uint32_t GetCallID() const { return callId_; }
  void SetCallID(uint32_t id) { callId_ = id; }
  void SetTimeout(uint32_t ms);
  bool HasExpired() const;

  // A reply (RMC_RESPONSE) or outcome (CALL_OUTCOME) for the call; the
  // caller holds a reference.
  void ProcessResponse(Message& reply);
  void ProcessCallOutcome(DOHandle sender, uint32_t outcome);
  // Ends the call in state with outcome; false (0xE000000E) when it is not
  // in progress.
  bool SetOutcome(int state, uint32_t outcome);
  bool SetCallSuccess() { return SetOutcome(kCallSuccess, kSuccess); }
  bool SetCallFailure(uint32_t outcome) { return SetOutcome(kCallFailure, outcome); }
  uint32_t GetOutcomeCode() const { return GetOutcome().GetCode(); }

 protected:
  void SetTargetDO(DOHandle object) { targetDO_ = object; }
  // The station the reply must come from, without making it a recipient:
  // a context used again sends to the recipients its flags name, not to
  // the last call's master.
  void SetReplyStation(DOHandle station) { targetStation_ = station; }
  void DropTargetObject() { targetDO_.Release(); }
  void OnCompletion() override;
  // The cancellation and wait of the destructors.
  void WaitForRelease();

 private:
  uint32_t callId_ = 0;
  DOHandle source_;
  DORef targetStation_;
  DORef targetDO_;
  Time deadline_;
  bool released_ = false;
};

// A call that sends a message of its own.
class ActiveDOCallContext : public DOCallContext {
 public:
  ActiveDOCallContext(DOHandle targetStation, bool blocking) : DOCallContext(targetStation, blocking) {}
  ~ActiveDOCallContext() override;

  Message* GetCallMessage() const { return callMessage_; }
  // Sends the call and, for a blocking two-way call, waits for its end.
  bool Launch();
  // The sending step: flags 0x4 and 0x100 decide what happens to the
  // message and the call once sent.
  bool SendCall();
  // Sends message to the recipients the flags name.
  virtual bool SendCallMessage(Message* message);

 protected:
  bool SendToStation(DOHandle station, Message* message, uint32_t options);
  void SetCallMessage(Message* message);
  uint32_t GetSendOptions() const;

 private:
  Message* callMessage_ = nullptr;
};

class RMCContext : public ActiveDOCallContext {
 public:
  explicit RMCContext(DOHandle targetStation = 0, bool blocking = false)
      : ActiveDOCallContext(targetStation, blocking) {}
  ~RMCContext() override;
  int GetCallType() const override { return kRMC; }

  // Starts the call of methodId on target and builds its RMC_CALL (which
  // registers the call); false (0xE000000E) when a call is in progress.
  bool PrepareCall(DOHandle target, uint32_t methodId);
  uint32_t GetMethodID() const { return methodId_; }
  // Where the returned values go, in order (null: read and dropped).
  void AddOutParameter(void* out) { outs_.push_back(out); }
  void ClearOutParameters() { outs_.clear(); }
  uint32_t GetOutParameterCount() const { return static_cast<uint32_t>(outs_.size()); }
  // The registered pointer of index, or scratch space (as large as the
  // reply's payload) for a null one or an index past those registered.
  void* GetOutParameter(uint32_t index);
  // The registered pointer of index; null for none (a value that is read
  // and dropped: what the class of a non-trivial type reads it into).
  void* GetRegisteredOutParameter(uint32_t index) const { return index < outs_.size() ? outs_[index] : nullptr; }
  // The RMC_RESPONSE being read (only while the outcome is extracted).
  Message* GetResponseMessage() const { return response_; }
  void ExtractOutcome(Message& reply, int& state, uint32_t& outcome) override;

 private:
  std::vector<void*> outs_;
  uint32_t methodId_ = 0;
  Buffer scratch_{16};
  Message* response_ = nullptr;
};

// Brings a duplica of a DO to this station: a FETCH to the target station
// (the DO's master), answered by the duplica itself or by a CALL_OUTCOME
// with the failure.
class FetchContext : public ActiveDOCallContext {
 public:
  explicit FetchContext(DOHandle targetStation = 0, bool blocking = false)
      : ActiveDOCallContext(targetStation, blocking) {}
  // With remove-on-failure, a fetch that did not succeed takes the DO's
  // placeholder out of the store.
  ~FetchContext() override;
  int GetCallType() const override { return kFetch; }

  // A DO already held ends at once as CallSuccess, without a message; a
  // blocking fetch waits for its end. False when it cannot start or send.
  bool Fetch(DOHandle object);
  void SetRemoveOnFailure() { removeOnFailure_ = 1; }
  void ExtractOutcome(Message& reply, int& state, uint32_t& outcome) override;

 private:
  bool StartFetch(DOHandle object);
  uint8_t removeOnFailure_ = 0;
};

class MigrationContext : public ActiveDOCallContext {
 public:
  explicit MigrationContext(bool blocking = false);
  ~MigrationContext() override;
  int GetCallType() const override { return kMigration; }

  // Hands object's master role to destination.
  bool Migrate(DOHandle object, DOHandle destination);
  uint8_t GetMigrationSequence() const { return sequence_; }
  // A destination without a duplica first gets one (with the master role);
  // then the request goes to the whole duplication set.
  bool SendCallMessage(Message* message) override;
  // On Success the local record of the master follows.
  void OnCallOutcome(DOHandle sender, uint32_t outcome) override;

 private:
  bool StartMigration(DOHandle object, DOHandle destination);
  uint8_t sequence_ = 0;
};

}  // namespace Kit
