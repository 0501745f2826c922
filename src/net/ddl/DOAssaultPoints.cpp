#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOAssaultPoints::Hooks s_hooks;

constexpr const char* kCapture = "DOAssaultPoints::RMCAttemptCapture";
constexpr const char* kGenerator = "DOAssaultPoints::RMCAnnounceGeneratorVulnerable";
constexpr const char* kNode = "DOAssaultPoints::RMCAnnounceNodeCapture";

// Announcements go to every station, this one included, unreliably.
constexpr uint32_t kBroadcast = Kit::DOCallContext::kFlagOneWay | Kit::DOCallContext::kFlagToDuplicas |
                                Kit::DOCallContext::kFlagToMaster | Kit::DOCallContext::kFlagUnreliable;

bool ValidTeam(int32_t team) { return team == 0 || team == 1; }

}  // namespace

void DOAssaultPoints::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

DOAssaultPoints::DOAssaultPoints() { request_.SetFlag(ddl::kRequestContextFlags); }

uint8_t DOAssaultPoints::GetShield(int32_t team) const {
  if (ds_used.m_type == 0 || !ValidTeam(team)) return 0;
  return ds_state.m_generatorProtected[static_cast<size_t>(team)];
}

int32_t DOAssaultPoints::GetPointOwner(uint16_t point) const {
  auto it = ds_state.m_points.find(point);
  return it != ds_state.m_points.end() ? it->second.owner : -1;
}

uint8_t DOAssaultPoints::IsPointBlocked(uint16_t point) const {
  auto it = ds_state.m_points.find(point);
  return it == ds_state.m_points.end() || it->second.linked != 0 ? 1 : 0;
}

bool DOAssaultPoints::CanCapture(uint16_t point, int32_t team) const {
  auto it = ds_state.m_points.find(point);
  return it != ds_state.m_points.end() && it->second.owner != team && it->second.linked == 0;
}

int DOAssaultPoints::AttemptCapture(uint16_t point, Kit::DOHandle localPersona, int8_t localTeam) {
  if (localPersona.IsNull() || !ValidTeam(localTeam) || !CanCapture(point, localTeam)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptCapture(request_, point, localPersona, localTeam);
  return kSent;
}

void DOAssaultPoints::StateChanged() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOAssaultPoints::Reset() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_generatorProtected = {{1, 1}};
  ds_state.m_networkState = kNotSetUp;
  ds_state.m_points.clear();
  StateChanged();
}

void DOAssaultPoints::SetUp(const uint8_t shields[2], const PointMap& points) {
  if (!IsADuplicationMaster()) return;
  ds_state.m_generatorProtected = {{shields[0], shields[1]}};
  ds_state.m_networkState = kSetUp;
  ds_state.m_points = points;
  StateChanged();
}

void DOAssaultPoints::RMCAttemptCapture(uint16_t point, Kit::DOHandle& persona, int8_t team) {
  if (!ddl::OnMaster(kCapture, *this)) return;
  Kit::DORef ref(persona);
  const DOPersona* asker = persona.IsNull() ? nullptr : ref.As<DOPersona>();
  if (asker == nullptr) {
    ddl::Refuse(kCapture, GetHandle(), "the capturer is no persona");
    return;
  }
  // A station captures only in the name of its own persona, for its team.
  if (!ddl::FromStationOfPersona(persona)) {
    ddl::Refuse(kCapture, GetHandle(), "the capturer is not the calling station's");
    return;
  }
  if (!ValidTeam(team) || static_cast<int8_t>(asker->ds_team.m_value) != team) {
    ddl::Refuse(kCapture, GetHandle(), "the team is not the capturer's");
    return;
  }
  if (!CanCapture(point, team)) {
    ddl::Refuse(kCapture, GetHandle(), "the team may not capture that point now");
    return;
  }
  uint8_t shields[2] = {ds_state.m_generatorProtected[0], ds_state.m_generatorProtected[1]};
  PointMap points = ds_state.m_points;
  if (s_hooks.capture == nullptr || !s_hooks.capture(shields, points, point, team)) {
    ddl::Refuse(kCapture, GetHandle(), "no network of the map takes the capture");
    return;
  }
  const bool opened0 = shields[0] < ds_state.m_generatorProtected[0];
  const bool opened1 = shields[1] < ds_state.m_generatorProtected[1];
  ds_state.m_generatorProtected = {{shields[0], shields[1]}};
  ds_state.m_points = std::move(points);
  StateChanged();
  Kit::RMCContext call;
  call.SetFlag(kBroadcast);
  if (opened0) {
    CallRMCAnnounceGeneratorVulnerable(call, 0);
  } else if (opened1) {
    CallRMCAnnounceGeneratorVulnerable(call, 1);
  } else {
    CallRMCAnnounceNodeCapture(call, team);
  }
}

bool DOAssaultPoints::FromMaster(const char* call) const {
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  if (op != nullptr && op->GetOrigin() != GetMasterStation().GetValue())
    return ddl::Refuse(call, GetHandle(), "not from the points' master");
  return true;
}

void DOAssaultPoints::RMCAnnounceGeneratorVulnerable(int8_t value) {
  if (!FromMaster(kGenerator)) return;
  if (!ValidTeam(value)) {
    ddl::Refuse(kGenerator, GetHandle(), "no such team");
    return;
  }
  if (s_hooks.mapRunning != nullptr && s_hooks.mapRunning() && s_hooks.generatorVulnerable != nullptr)
    s_hooks.generatorVulnerable(value);
}

void DOAssaultPoints::RMCAnnounceNodeCapture(int8_t value) {
  if (!FromMaster(kNode)) return;
  if (!ValidTeam(value)) {
    ddl::Refuse(kNode, GetHandle(), "no such team");
    return;
  }
  if (s_hooks.mapRunning != nullptr && s_hooks.mapRunning() && s_hooks.nodeCaptured != nullptr)
    s_hooks.nodeCaptured(value);
}
