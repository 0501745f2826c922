#include <cmath>

#include "kit/ObjDup/DOCallContext.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"

namespace {
uint32_t s_deathsHeard = 0;
}  // namespace

void DORiotWall::PublishState() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DORiotWall::Deploy(const float position[3], int32_t team, float yaw) {
  ds_state.m_state = team == 1 ? kStandingForTeam1 : kStandingForTeam0;
  ds_state.m_pos.Set(position[0], position[1], position[2]);
  ds_state.m_rotZ = std::isfinite(yaw) ? yaw : 0.0f;
  PublishState();
}

void DORiotWall::Die() { ddl::DieForDuplicas(*this); }

void DORiotWall::Deactivate() {
  ds_state.m_state = kInactive;
  PublishState();
}

void DORiotWall::RMCDie() {
  if (!ddl::FromMaster("DORiotWall::RMCDie", *this)) return;
  ++s_deathsHeard;
  if (auto died = ddl::GetDeviceHooks().died) died(GetHandle());
}

uint32_t DORiotWall::GetDeathsHeard() { return s_deathsHeard; }
