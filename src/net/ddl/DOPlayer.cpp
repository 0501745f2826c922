#include <cmath>

#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOPlayer::Calls* s_calls = nullptr;

constexpr const char* kGetHit = "DOPlayer::RMCGetHit";
constexpr const char* kApplyImpulse = "DOPlayer::RMCApplyImpulse";
constexpr const char* kAcquireLoadout = "DOPlayer::RMCAcquireLoadout";

// A unit direction travels as components x 32767, truncated.
constexpr float kUnitScale = 32767.0f;
constexpr float kFromUnitScale = 3.0518509e-05f;
// Signed-byte angle steps back to radians (2 pi / 256).
constexpr float kRadiansPerStep = 0.024543693f;
// Friendly fire, bit 0 of the session's modifier flags.
constexpr uint8_t kFriendlyFireFlag = 0x01;
// Arms race, bit 1: a kill wins the victim's loadout.
constexpr uint8_t kArmsRaceFlag = 0x02;
constexpr int32_t kNoTeam = -1;

bool IsPersona(const Kit::DOHandle& h) { return h.IsA(Kit::_DO_DOPersona::s_uiClassID) && h.IsValid(); }

// The team of a persona held here; false when it is not.
bool TeamOf(Kit::DOHandle persona, int32_t& team) {
  if (!IsPersona(persona)) return false;
  Kit::DORef ref(persona);
  const DOPersona* p = ref.As<DOPersona>();
  if (p == nullptr) return false;
  team = p->ds_team.m_value;
  return true;
}

const DOSession* Session() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
}

// A call that came from another station names a persona of that station;
// one made here (nothing dispatched) is this station's own.
bool FromStationOf(Kit::DOHandle persona) { return ddl::FromStationOfPersona(persona); }

// Truncated toward zero, clamped to the field (NaN gives 0).
int16_t ToUnit16(float component) {
  if (std::isnan(component)) return 0;
  const float v = component * kUnitScale;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);
}

vrk::Vector3 FromNet(const NetPos3& p) {
  return vrk::Vector3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

NetPos3 ToNet(const vrk::Vector3& v) {
  NetPos3 p;
  p.Set(v.x, v.y, v.z);
  return p;
}

bool Alive(uint8_t state) {
  return state == DOPlayer::kOnFoot || state == DOPlayer::kInVehicle || state == DOPlayer::kInVehicleFlagged;
}

}  // namespace

void DOPlayer::SetCalls(Calls* calls) { s_calls = calls; }
DOPlayer::Calls* DOPlayer::GetCalls() { return s_calls; }

bool DOPlayer::CanTeamsDamage(int32_t a, int32_t b) {
  if (b == kNoTeam || a != b) return true;
  const DOSession* session = Session();
  if (session == nullptr) return false;
  if (session->ds_desc.m_gameType == 0) return true;
  return (session->ds_desc.m_gameModFlags & kFriendlyFireFlag) != 0;
}

bool DOPlayer::CanDamage(Kit::DOHandle attacker, Kit::DOHandle victim) {
  if (attacker == victim) return true;
  int32_t victimTeam = 0;
  int32_t attackerTeam = 0;
  if (!TeamOf(victim, victimTeam) || !TeamOf(attacker, attackerTeam)) return false;
  return CanTeamsDamage(attackerTeam, victimTeam);
}

// --- callers

bool DOPlayer::WeaponsFire(uint16_t fireWord, const vrk::Vector3* target) {
  const uint16_t bit = static_cast<uint16_t>(kFireTargetBit);
  Kit::RMCContext call;
  call.SetFlag(kShotFlags);
  if (target == nullptr) return CallRMCWeaponsFire(call, static_cast<int16_t>(fireWord & ~bit));
  const NetPos3 at = ToNet(*target);
  return CallRMCWeaponsFireWithSpang(call, static_cast<int16_t>(fireWord | bit), at.x, at.y, at.z);
}

bool DOPlayer::GetHit(Kit::DOHandle attacker, int8_t kind, uint32_t detail, const vrk::Vector3& at, float amount) {
  if (!CanDamage(attacker, ds_persona.m_hPersona)) return false;
  const NetPos3 p = ToNet(at);
  Kit::RMCContext call;
  call.SetFlag(kRequestFlags);
  return CallRMCGetHit(call, kind, amount, detail, p.x, p.y, p.z, attacker);
}

bool DOPlayer::ApplyImpulse(const vrk::Vector3& direction, float magnitude) {
  Kit::RMCContext call;
  call.SetFlag(kRequestFlags);
  return CallRMCApplyImpulse(call, magnitude, ToUnit16(direction.x), ToUnit16(direction.y), ToUnit16(direction.z));
}

bool DOPlayer::AcquireLoadout(int8_t loadout, Kit::DOHandle persona) {
  if (loadout >= 0 && loadout < kLoadoutCount && (static_cast<uint8_t>(ds_loadout.m_value) & (1u << loadout)) != 0)
    return false;
  Kit::RMCContext call;
  call.SetFlag(kRequestFlags);
  return CallRMCAcquireLoadout(call, loadout, persona);
}

bool DOPlayer::FireIndependentMissile(int8_t kind, const vrk::Vector3& at, const vrk::Vector3& angles) {
  const NetPos3 p = ToNet(at);
  Kit::RMCContext call;
  call.SetFlag(kEventFlags);
  return CallRMCFireIndependentMissile(call, kind, p.x, p.y, p.z, ddl::AngleToInt8(angles.x),
                                       ddl::AngleToInt8(angles.y), ddl::AngleToInt8(angles.z));
}

bool DOPlayer::ShotgunAltFire(const ShotgunAltFireHits& pellets) {
  Kit::RMCContext call;
  call.SetFlag(kEventFlags);
  return CallRMCShotgunAltFire(call, pellets);
}

bool DOPlayer::EStormPulse(Kit::DOHandle target) {
  Kit::RMCContext call;
  call.SetFlag(kEventFlags);
  return CallRMCEStormPulse(call, target);
}

// --- receivers

void DOPlayer::RMCWeaponsFire(int16_t fireWord) { RMCWeaponsFireWithSpang(fireWord, 0, 0, 0); }

void DOPlayer::RMCWeaponsFireWithSpang(int16_t fireWord, int16_t x, int16_t y, int16_t z) {
  if (s_calls == nullptr) return;
  NetPos3 target;
  target.x = x;
  target.y = y;
  target.z = z;
  s_calls->WeaponsFire(*this, fireWord, (fireWord & kFireTargetBit) != 0 ? &target : nullptr);
}

void DOPlayer::RMCGetHit(int8_t kind, float amount, uint32_t hit, int16_t x, int16_t y, int16_t z,
                         Kit::DOHandle& attacker) {
  if (!ddl::OnMaster(kGetHit, *this)) return;
  if (kind < kFirstDamageKind || kind > kLastDamageKind) {
    ddl::Refuse(kGetHit, GetHandle(), "unknown damage kind");
    return;
  }
  if (!std::isfinite(amount) || amount < 0.0f) {
    ddl::Refuse(kGetHit, GetHandle(), "damage out of range");
    return;
  }
  if (!IsPersona(attacker)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is no persona");
    return;
  }
  // A station hits only in the name of its own persona.
  if (!FromStationOf(attacker)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is not the calling station's");
    return;
  }
  if (!CanDamage(attacker, ds_persona.m_hPersona)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker may not hurt this player");
    return;
  }
  if (s_calls == nullptr) return;
  NetPos3 at;
  at.x = x;
  at.y = y;
  at.z = z;
  s_calls->GetHit(*this, kind, amount, hit, at, attacker);
}

void DOPlayer::RMCApplyImpulse(float magnitude, int16_t dx, int16_t dy, int16_t dz) {
  if (!ddl::OnMaster(kApplyImpulse, *this)) return;
  if (!std::isfinite(magnitude)) {
    ddl::Refuse(kApplyImpulse, GetHandle(), "the magnitude is no number");
    return;
  }
  if (s_calls == nullptr) return;
  const vrk::Vector3 direction(dx * kFromUnitScale, dy * kFromUnitScale, dz * kFromUnitScale);
  s_calls->ApplyImpulse(*this, direction, magnitude);
}

void DOPlayer::RMCAcquireLoadout(int8_t loadout, Kit::DOHandle& persona) {
  if (!ddl::OnMaster(kAcquireLoadout, *this)) return;
  if (loadout < 0 || loadout >= kLoadoutCount) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "no such loadout");
    return;
  }
  if (!IsPersona(persona)) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "no persona");
    return;
  }
  // The gain is a victim station's, in its own persona's name, and only
  // while the arms race modifier is on.
  if (!FromStationOf(persona)) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "the persona is not the calling station's");
    return;
  }
  const DOSession* session = Session();
  if (session == nullptr || (session->ds_desc.m_gameModFlags & kArmsRaceFlag) == 0) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "no arms race");
    return;
  }
  // Only a living player picks a loadout up.
  if (!IsAlive()) return;
  const uint8_t bits = static_cast<uint8_t>(ds_loadout.m_value) | static_cast<uint8_t>(1u << loadout);
  if (bits == static_cast<uint8_t>(ds_loadout.m_value)) return;
  ds_loadout.m_value = static_cast<int8_t>(bits);
  Changed(ds_loadout);
  if (s_calls != nullptr) s_calls->LoadoutAcquired(*this, loadout);
}

void DOPlayer::RMCFireIndependentMissile(int8_t kind, int16_t x, int16_t y, int16_t z, int8_t ax, int8_t ay,
                                         int8_t az) {
  if (s_calls == nullptr) return;
  NetPos3 at;
  at.x = x;
  at.y = y;
  at.z = z;
  const vrk::Vector3 angles(ax * kRadiansPerStep, ay * kRadiansPerStep, az * kRadiansPerStep);
  s_calls->FireIndependentMissile(*this, kind, FromNet(at), angles);
}

void DOPlayer::RMCShotgunAltFire(const ShotgunAltFireHits& pellets) {
  if (s_calls != nullptr) s_calls->ShotgunAltFire(*this, pellets);
}

void DOPlayer::RMCEStormPulse(Kit::DOHandle& target) {
  if (s_calls != nullptr) s_calls->EStormPulse(*this, target);
}

// --- the master's setters

template <class DS>
void DOPlayer::Changed(DS& dataset) {
  if constexpr (requires { dataset.MarkChanged(); }) dataset.MarkChanged();
  RequestUpdate(&dataset);
}

void DOPlayer::Spawn(int8_t loadout, const vrk::Vector3& at, float yaw) {
  if (!IsADuplicationMaster()) return;
  ds_pos.m_control.SetMode(1);
  ds_rot.m_control.SetMode(1);
  SetPosition(at);
  SetRotation(yaw);
  const int8_t bits = loadout >= 0 && loadout < kLoadoutCount ? static_cast<int8_t>(1u << loadout) : 0;
  if (ds_loadout.m_value != bits) {
    ds_loadout.m_value = bits;
    Changed(ds_loadout);
  }
  ds_state.m_state = kOnFoot;
  ds_state.m_nSpawnLoadout = static_cast<uint8_t>(loadout);
  Changed(ds_state);
}

void DOPlayer::Die() {
  if (!IsADuplicationMaster()) return;
  SetAnimState(kDeadAnimState, 0);
  StopMultitoolBeam();
  ClearHerfChain();
  ds_state.m_state = kDead;
  ++ds_state.m_lifeNonce;
  Changed(ds_state);
  if (s_calls != nullptr) s_calls->Died(*this);
}

void DOPlayer::Despawn() {
  if (!IsADuplicationMaster()) return;
  if (IsAlive()) {
    Die();
    const vrk::Vector3 at(static_cast<float>(ds_pos.m_values[0]), static_cast<float>(ds_pos.m_values[1]),
                          static_cast<float>(ds_pos.m_values[2]));
    if (s_calls != nullptr) s_calls->DropCarriedObjectives(*this, at);
  }
  if (ds_state.m_state == kNotInPlay) return;
  ds_state.m_state = kNotInPlay;
  Changed(ds_state);
}

void DOPlayer::EnterVehicle(Kit::DOHandle vehicle, bool flagged) {
  if (!IsADuplicationMaster()) return;
  const uint8_t state = flagged ? kInVehicleFlagged : kInVehicle;
  if (ds_state.m_state == state) return;
  ds_state.m_state = state;
  ds_state.m_hVehicle = vehicle;
  Changed(ds_state);
}

void DOPlayer::LeaveVehicle() {
  if (!IsADuplicationMaster() || ds_state.m_state == kOnFoot) return;
  ds_state.m_hVehicle = Kit::DOHandle();
  ds_state.m_state = kOnFoot;
  Changed(ds_state);
}

void DOPlayer::SetPosition(const vrk::Vector3& at) {
  if (!IsADuplicationMaster()) return;
  const NetPos3 p = ToNet(at);
  ds_pos.m_values[0] = p.x;
  ds_pos.m_values[1] = p.y;
  ds_pos.m_values[2] = p.z;
  Changed(ds_pos);
}

void DOPlayer::SetRotation(float yaw) {
  if (!IsADuplicationMaster()) return;
  ds_rot.m_values[0] = ddl::ContinuousAngle16(ds_rot.m_values[0], yaw);
  Changed(ds_rot);
}

void DOPlayer::SetAimTilt(float tilt) {
  if (!IsADuplicationMaster()) return;
  ds_aimTilt.m_values[0] = ddl::PitchToInt8(tilt);
  Changed(ds_aimTilt);
}

void DOPlayer::SetAnimState(uint8_t state, uint8_t subState) {
  const int8_t value = static_cast<int8_t>((state & 0x0F) | ((subState & 0x0F) << 4));
  if (!IsADuplicationMaster() || ds_animState.m_value == value) return;
  ds_animState.m_value = value;
  Changed(ds_animState);
}

void DOPlayer::SetWeapon(int16_t id) {
  if (!IsADuplicationMaster() || ds_weapon.m_value == id) return;
  ds_weapon.m_value = id;
  Changed(ds_weapon);
}

void DOPlayer::SetBiomod(int8_t id) {
  if (!IsADuplicationMaster() || ds_biomod.m_value == id) return;
  ds_biomod.m_value = id;
  Changed(ds_biomod);
}

void DOPlayer::StartMultitoolBeam(const vrk::Vector3& target) {
  if (!IsADuplicationMaster() || ds_multitool.m_bBeamOn) return;
  ds_multitool.m_bBeamOn = true;
  ds_multitool.m_targetPos = ToNet(target);
  Changed(ds_multitool);
}

void DOPlayer::StopMultitoolBeam() {
  if (!IsADuplicationMaster() || !ds_multitool.m_bBeamOn) return;
  ds_multitool.m_bBeamOn = false;
  Changed(ds_multitool);
}

void DOPlayer::SetHerfChain(const std::vector<Kit::DOHandle>& chain) {
  if (!IsADuplicationMaster() || (ds_herf.m_state == 1 && ds_herf.m_chain == chain)) return;
  ds_herf.m_state = 1;
  ds_herf.m_chain = chain;
  Changed(ds_herf);
}

void DOPlayer::ClearHerfChain() {
  if (!IsADuplicationMaster() || ds_herf.m_state == 0) return;
  ds_herf.m_state = 0;
  ds_herf.m_chain.clear();
  Changed(ds_herf);
}

bool DOPlayer::IsAlive() const { return Alive(ds_state.m_state); }
