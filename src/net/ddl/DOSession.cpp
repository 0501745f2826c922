#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "net/ddl/GameDDL.h"

namespace {

DOSession::StatsCaptureHooks s_hooks;
constexpr const char* kReturnStats = "DOSession::RMCReturnStatsCapture";

// A station of the session: a Station DO of that ID in the store.
bool IsSessionStation(int32_t station) {
  if (station <= 0 || station > 0x3FFFFF) return false;
  const Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const uint32_t stationClass = Kit::DOCoreDDLDeclarations::Get().GetClassID(Kit::DOCoreDDLDeclarations::kStation);
  const Kit::DOHandle handle = Kit::DOHandle::Make(stationClass, static_cast<uint32_t>(station));
  return store != nullptr && store->Find(handle) != nullptr;
}

}  // namespace

void DOSession::SetStatsCaptureHooks(const StatsCaptureHooks& hooks) { s_hooks = hooks; }

void DOSession::RMCInitiateStatsCapture(int32_t capture, int64_t endTime) {
  if (s_hooks.start != nullptr) s_hooks.start(capture, endTime);
}

void DOSession::RMCReturnStatsCapture(int32_t station, int32_t capture, const std::array<int32_t, 23>& stats) {
  if (!ddl::OnMaster(kReturnStats, *this)) return;
  // The file is named after the station: only a station of the session
  // gets one.
  if (!IsSessionStation(station)) {
    ddl::Refuse(kReturnStats, GetHandle(), "no such station");
    return;
  }
  if (s_hooks.report == nullptr) return;
  uint32_t record[23];
  for (size_t i = 0; i < stats.size(); ++i) record[i] = static_cast<uint32_t>(stats[i]);
  s_hooks.report(station, capture, record);
}
