// A received remote method call: the operation that runs the method on the
// target DO through the DO's operation pipeline (the class's call
// dispatcher reads the arguments from the call message) and builds the
// RMC_RESPONSE: the call ID, the outcome and, on success, the returned
// values. A method may postpone the call; it is then run again later, and
// only the run that is not postponed answers.
#pragma once
#include <cstdint>

#include "kit/Core/Result.h"
#include "kit/ObjDup/DOOperation.h"

namespace Kit {

class Message;

class CallMethodOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 3;

  // message: the call, positioned at the arguments (borrowed).
  CallMethodOperation(uint32_t callId, uint32_t flags, DOHandle source, DOHandle target, uint32_t methodId,
                      Message* message);
  ~CallMethodOperation() override;
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "CallMethod"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return false; }
  bool ConcernsDataSet(uint8_t) const override { return false; }

  // One run: the role checks of flags 0x40 and 0x80, then the dispatch; a
  // failure's outcome goes into a fresh reply.
  bool Execute();
  // Sets Success when no outcome was set, writes the outcome and returns
  // the reply, to which the dispatcher appends the returned values.
  Message* GetResponseMessage();
  // The reply to the calling station, reliable.
  bool SendResponse();
  // Run the call again after ms (the method being run calls it on
  // GetCurrent()); only the run that does not postpone answers.
  void Postpone(uint32_t ms);
  // The call being run on this thread, or null.
  static CallMethodOperation* GetCurrent();

  DuplicatedObject* GetTargetObject() const { return GetAssociatedDO(); }
  Message* GetCallMessage() const { return message_; }
  void SetCallMessage(Message* message) { message_ = message; }
  uint32_t GetCallID() const { return callId_; }
  uint32_t GetMethodID() const { return methodId_; }
  uint32_t GetCallFlags() const { return flags_; }
  uint32_t GetOutcome() const { return outcome_.GetCode(); }
  bool IsPostponed() const { return postponed_ != 0; }
  uint32_t GetPostponeDelay() const { return delay_; }
  uint32_t GetDispatchCount() const { return dispatches_; }

 private:
  void NewReply();
  void WriteOutcome();

  uint32_t callId_;
  uint32_t methodId_;
  Message* message_;
  Message* response_ = nullptr;
  uint32_t flags_;
  Result outcome_;
  uint32_t dispatches_ = 0;
  uint8_t postponed_ = 0;
  bool outcomeWritten_ = false;
  uint32_t delay_ = 0;
};

}  // namespace Kit
