#include "kit/ObjDup/DOCallContext.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"

void DOAttackDrones::PublishState() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOAttackDrones::PublishPosition(const float position[3]) {
  for (int i = 0; i < 3; ++i) ds_pos.m_values[i] = ddl::ToInt16(position[i]);
  RequestUpdate(&ds_pos);
}

void DOAttackDrones::Spawn(const float position[3], int32_t team) {
  ds_pos.m_control.SetMode(1);
  PublishPosition(position);
  ds_state.m_state = team == 0 ? kDeployedByTeam0 : team == 1 ? kDeployedByTeam1 : kInactive;
  PublishState();
}

void DOAttackDrones::SetPosition(const float position[3]) { PublishPosition(position); }

void DOAttackDrones::Die(const float position[3]) {
  ds_pos.m_control.SetMode(2);
  PublishPosition(position);
  ddl::DieForDuplicas(*this);
}

void DOAttackDrones::Deactivate() {
  ds_state.m_state = kInactive;
  PublishState();
}

void DOAttackDrones::RMCDie() {
  if (!ddl::FromMaster("DOAttackDrones::RMCDie", *this)) return;
  if (auto died = ddl::GetDeviceHooks().died) died(GetHandle());
}
