#include "net/ddl/DeviceEvents.h"

#include "kit/ObjDup/CallMethodOperation.h"
#include "net/ddl/GameDDL.h"

namespace ddl {

namespace {
DeviceHooks s_hooks;
}  // namespace

void SetDeviceHooks(const DeviceHooks& hooks) { s_hooks = hooks; }
const DeviceHooks& GetDeviceHooks() { return s_hooks; }

bool FromMaster(const char* call, const Kit::DuplicatedObject& device) {
  if (device.IsADuplicationMaster()) return Refuse(call, device.GetHandle(), "only the master sends it");
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  if (op != nullptr && device.GetMasterStation().GetValue() != op->GetOrigin())
    return Refuse(call, device.GetHandle(), "not from the master's station");
  return true;
}

void ToDuplicas(Kit::RMCContext& call) {
  call.SetFlag(Kit::DOCallContext::kFlagToDuplicas | Kit::DOCallContext::kFlagOneWay);
}

}  // namespace ddl
