#include "kit/Core/DataSetTimeSource.h"
#include "kit/ObjDup/DOCallContext.h"
#include "net/ddl/GameDDL.h"

DODoor::DODoor() { request_.SetFlag(ddl::kRequestContextFlags); }

bool DODoor::IsOpenFor(int8_t team) const { return team == ds_type.m_nTeam || ds_state.m_bOpen; }

bool DODoor::RequestOpen(int8_t localTeam) {
  if (IsOpenFor(localTeam) || !ddl::ReadyForRequest(request_)) return false;
  return CallRMCOpen(request_, localTeam);
}

void DODoor::RMCOpen(int8_t team) {
  if (!ddl::OnMaster("DODoor::RMCOpen", *this)) return;
  if (IsOpenFor(team)) return;
  ds_state.m_bOpen = true;
  const int64_t openMs = static_cast<int64_t>(kDefaultAutoCloseSeconds * 1000.0f);
  ds_state.m_closeTime = Kit::DataSetTimeSource::GetTime().GetValue() + openMs;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DODoor::Tick() {
  if (!IsADuplicationMaster() || !ds_state.m_bOpen) return;
  if (ds_state.m_closeTime >= Kit::DataSetTimeSource::GetTime().GetValue()) return;
  ds_state.m_bOpen = false;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}
