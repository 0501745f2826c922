#include "kit/ObjDup/ObjDupJobs.h"

#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/Message.h"

namespace Kit {

JobProcessMessage::JobProcessMessage(ObjDupProtocol* protocol, Message* message)
    : Job("JobProcessMessage"), protocol_(protocol), message_(message) {}

JobProcessMessage::~JobProcessMessage() { delete message_; }

void JobProcessMessage::Execute() {
  if (message_ == nullptr) return;
  // False: the message went to another job, or this job waits for a
  // connection (it is Suspended and runs again from the start).
  if (!protocol_->ProcessMessage(this, message_) && GetState() != kSuspended) message_ = nullptr;
}

JobExecuteDelayedRMC::JobExecuteDelayedRMC(CallMethodOperation* operation, Message* message)
    : Job("ExecuteDelayedRMC"), operation_(operation), message_(message) {
  operation_->SetCallMessage(message_);
}

JobExecuteDelayedRMC::~JobExecuteDelayedRMC() {
  delete operation_;
  delete message_;
}

void JobExecuteDelayedRMC::Execute() {
  const uint32_t arguments = message_->GetReadPosition();
  operation_->Execute();
  if (!operation_->IsPostponed()) {
    // The answer goes whatever the one-way flag says: the caller of a
    // postponed call waits for it.
    operation_->SendResponse();
    return;
  }
  message_->SetReadPosition(arguments);
  SetDelay(operation_->GetPostponeDelay());
  SetState(kWaiting);
}

JobExecuteDelayedOperation::JobExecuteDelayedOperation(DOOperation* operation)
    : Job("JobExecuteDelayedOperation"), operation_(operation) {}

JobExecuteDelayedOperation::~JobExecuteDelayedOperation() { delete operation_; }

void JobExecuteDelayedOperation::Execute() {
  if (operation_ == nullptr) return;
  if (DuplicatedObject* object = operation_->GetAssociatedDO()) object->ExecuteOperation(operation_);
  delete operation_;
  operation_ = nullptr;
}

void JobExecuteDelayedOperation::Trace(uint32_t flags) {
  if (operation_ != nullptr) operation_->CustomTrace(flags);
}

JobWait::JobWait(const char* name, uint32_t delayMs) : Job(name) {
  SetDelay(delayMs);
  SetState(kWaiting);
}

namespace {

const char* const kTexts[] = {
    "Operation invalid on a duplica",
    "Operation invalid on a duplication master",
    "Invalid property transition",
    "Callback not defined",
    "Duplicated object not found",
    "Method called with an invalid parameter",
    "Duplicated object cannot emmigrate",
    "Invalid duplicated object construction",
    "Duplicated object already published",
    "Missing dataset callback",
    "Some well known handles are not initialized ",
    "Invalid well known handle creation",
    "Mismatched duplicated object types",
    "Well known handle already created",
    "Duplicated object (generic) cannot publish",
    "Station not found",
    "Cluster redefinition",
    "Cluster join denied",
    "Cluster join failed (server did not respond)",
    "Mismatched barrier ID",
    "Barrier timeout",
    "Cluster not initialized",
    "Not a cluster master",
    "Invalid state transition",
    "Cluster already initialized",
    "Transport not found",
};

}  // namespace

void ObjDupSubsystem::RegisterErrorTexts() {
  SystemError::RegisterFacility(kFacility, kTexts, sizeof kTexts / sizeof kTexts[0]);
}

void ObjDupSubsystem::UnregisterErrorTexts() { SystemError::UnregisterFacility(kFacility); }

}  // namespace Kit
