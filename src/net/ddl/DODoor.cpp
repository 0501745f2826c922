#include "kit/Core/DataSetTimeSource.h"
#include "net/ddl/GameDDL.h"

void DODoor::RMCOpen(int8_t clan) {
  if (!ddl::OnMaster("DODoor::RMCOpen", *this)) return;
  if (clan == ds_type.m_nTeam || ds_state.m_bOpen) return;
  ds_state.m_bOpen = true;
  const int64_t openMs = static_cast<int64_t>(kDefaultAutoCloseSeconds * 1000.0f);
  ds_state.m_closeTime = Kit::DataSetTimeSource::GetTime().GetValue() + openMs;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}
