#include "kit/ObjDup/DOCallContext.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"

namespace {

DOProjectile::Hooks s_hooks;

struct SourceRow {
  uint8_t type;
  DOProjectile::DamageSource source;
};
constexpr SourceRow kSources[] = {
    {1, {102, 0}}, {2, {104, 0}}, {3, {106, 0}}, {4, {103, 0}}, {5, {111, 0}}, {6, {1, 1}},  {7, {105, 0}},
    {33, {2, 0}},  {34, {8, 1}},  {38, {2, 1}},  {39, {7, 0}},  {40, {3, 0}},  {41, {5, 1}},
};

}  // namespace

void DOProjectile::SetHooks(const Hooks& hooks) { s_hooks = hooks; }
const DOProjectile::Hooks& DOProjectile::GetHooks() { return s_hooks; }

DOProjectile::DamageSource DOProjectile::GetDamageSource(uint8_t type) {
  for (const SourceRow& row : kSources) {
    if (row.type == type) return row.source;
  }
  return {};
}

void DOProjectile::PublishState() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOProjectile::PublishPosition(const float position[3]) {
  for (int i = 0; i < 3; ++i) ds_pos.m_values[i] = ddl::ToInt16(position[i]);
  RequestUpdate(&ds_pos);
}

Kit::DOHandle DOProjectile::Master_SpawnAvatars(uint8_t type, const float position[3], const float direction[3]) {
  PublishPosition(position);
  ds_pos.m_control.SetMode(1);
  ds_state.m_stickyPos = StickyPos();
  for (int i = 0; i < 3; ++i) ds_state.m_initRot[i] = ddl::AngleToInt8(direction[i]);
  ds_state.m_type = type;
  ds_state.m_state = kFlying;
  PublishState();
  return GetHandle();
}

void DOProjectile::SetPosition(const float position[3]) { PublishPosition(position); }

void DOProjectile::Stick(const StickyPos& at) {
  ds_state.m_stickyPos = at;
  ds_state.m_state = kStuck;
  PublishState();
}

void DOProjectile::Clear() {
  ds_state.m_stickyPos = StickyPos();
  ds_state.m_state = kInactive;
  PublishState();
}

void DOProjectile::Explode(const float position[3]) { ddl::ExplodeForDuplicas(*this, position); }

void DOProjectile::Disarm() { ddl::DisarmForDuplicas(*this); }

int DOProjectile::EnableSticky(bool on) {
  Kit::RMCContext call;
  call.SetFlag(ddl::kRequestContextFlags);
  return CallRMCEnableSticky(call, on) ? kSent : kNotSent;
}

void DOProjectile::RMCDisarm() {
  if (!ddl::FromMaster("DOProjectile::RMCDisarm", *this)) return;
  if (s_hooks.disarmed != nullptr) s_hooks.disarmed(GetHandle());
}

void DOProjectile::RMCExplode(const NetPos3& point) {
  if (!ddl::FromMaster("DOProjectile::RMCExplode", *this)) return;
  const float at[3] = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
  if (s_hooks.exploded != nullptr) s_hooks.exploded(GetHandle(), at);
}

// Any station that shows the projectile may switch it; the master's own
// projectile takes the switch.
void DOProjectile::RMCEnableSticky(bool enable) {
  if (!ddl::OnMaster("DOProjectile::RMCEnableSticky", *this)) return;
  if (s_hooks.stickySwitch != nullptr) s_hooks.stickySwitch(GetHandle(), enable);
}
