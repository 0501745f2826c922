#include "kit/ObjDup/DOCallContext.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"

DOMine::DOMine() { request_.SetFlag(ddl::kRequestContextFlags); }

void DOMine::PublishState() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOMine::Arm(const StickyPos& at) {
  ds_state.m_stickyPos = at;
  ds_state.m_state = kArmed;
  PublishState();
}

void DOMine::Clear() {
  ds_state.m_stickyPos = StickyPos();  // kind 0 too
  ds_state.m_state = kInactive;
  PublishState();
}

void DOMine::Explode(const float position[3]) { ddl::ExplodeForDuplicas(*this, position); }

void DOMine::Disarm() { ddl::DisarmForDuplicas(*this); }

int DOMine::ProximityDetonate() {
  if (ds_state.m_state != kArmed) return kNotArmed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCProximityDetonate(request_);
  return kSent;
}

void DOMine::RMCDisarm() {
  if (!ddl::FromMaster("DOMine::RMCDisarm", *this)) return;
  if (auto disarmed = ddl::GetDeviceHooks().disarmed) disarmed(GetHandle());
}

void DOMine::RMCExplode(const NetPos3& point) {
  if (!ddl::FromMaster("DOMine::RMCExplode", *this)) return;
  const float at[3] = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
  if (auto exploded = ddl::GetDeviceHooks().exploded) exploded(GetHandle(), at);
}

// Any station whose view of the mine senses a player may ask; the master
// decides on its own state.
void DOMine::RMCProximityDetonate() {
  if (!ddl::OnMaster("DOMine::RMCProximityDetonate", *this)) return;
  if (ds_state.m_state != kArmed) return;
  if (auto detonate = ddl::GetDeviceHooks().detonate) detonate(GetHandle());
}
