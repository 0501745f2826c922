#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"

void DOHerfBarb::PublishState() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOHerfBarb::Attach(const StickyPos& at) {
  ds_state.m_stickyPos = at;
  ds_state.m_state = kAttached;
  PublishState();
}

void DOHerfBarb::Deactivate() {
  ds_state.m_stickyPos = StickyPos();  // kind 0 too
  ds_state.m_state = kInactive;
  PublishState();
}

void DOHerfBarb::Die() { ddl::DieForDuplicas(*this); }

void DOHerfBarb::ZapTarget(Kit::DOHandle target) {
  Kit::RMCContext call;
  ddl::ToDuplicas(call);
  CallRMCZapTarget(call, target);
}

void DOHerfBarb::RMCDie() {
  if (!ddl::FromMaster("DOHerfBarb::RMCDie", *this)) return;
  if (auto died = ddl::GetDeviceHooks().died) died(GetHandle());
}

void DOHerfBarb::RMCZapTarget(Kit::DOHandle& target) {
  if (!ddl::FromMaster("DOHerfBarb::RMCZapTarget", *this)) return;
  Kit::DORef ref(target);
  if (ref.As<DOPlayer>() == nullptr) {
    ddl::Refuse("DOHerfBarb::RMCZapTarget", GetHandle(), "the target is no player here");
    return;
  }
  if (auto zapped = ddl::GetDeviceHooks().zapped) zapped(GetHandle(), target);
}
