// The jobs that process received DO messages and run what had to wait:
// every received message is processed by its own job on the thread that
// runs the kit scheduler, never on the receiving thread; a postponed
// remote method call runs again after its delay; a DO operation that needs
// a station that is still connecting runs once the connection is made.
// Also the texts of the object-duplication layer's error codes (facility
// 3).
#pragma once
#include <cstdint>

#include "kit/Core/Job.h"

namespace Kit {

class CallMethodOperation;
class DOOperation;
class Message;
class ObjDupProtocol;

// One received DO message, owned by the job.
class JobProcessMessage : public Job {
 public:
  JobProcessMessage(ObjDupProtocol* protocol, Message* message);
  ~JobProcessMessage() override;
  void Execute() override;
  void Trace(uint32_t) override {}
  Message* GetMessage() const { return message_; }

 private:
  ObjDupProtocol* protocol_;
  Message* message_;
};

// A postponed call: runs the operation again after its delay until it is
// no longer postponed, then answers the caller.
class JobExecuteDelayedRMC : public Job {
 public:
  // Takes both over.
  JobExecuteDelayedRMC(CallMethodOperation* operation, Message* message);
  ~JobExecuteDelayedRMC() override;
  void Execute() override;
  void Trace(uint32_t) override {}

 private:
  CallMethodOperation* operation_;
  Message* message_;
};

// A DO operation (a clone, owned) that waits for a station's connection.
class JobExecuteDelayedOperation : public Job {
 public:
  explicit JobExecuteDelayedOperation(DOOperation* operation);
  ~JobExecuteDelayedOperation() override;
  void Execute() override;
  void Trace(uint32_t flags) override;

 private:
  DOOperation* operation_;
};

// A job that only waits: Waiting for delay ms, then complete.
class JobWait : public Job {
 public:
  JobWait(const char* name, uint32_t delayMs);
  void Execute() override {}
};

// The texts of facility 3, registered while the kit runs.
class ObjDupSubsystem {
 public:
  static constexpr uint32_t kFacility = 3;
  static void RegisterErrorTexts();
  static void UnregisterErrorTexts();
};

}  // namespace Kit
