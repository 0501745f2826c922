#include <cmath>

#include "kit/Core/Callback.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"
#include "net/ddl/ScoreRules.h"

namespace {

constexpr const char* kChangeSeat = "DOVehicle::RMCChangeSeatOccupant";
constexpr const char* kGetHit = "DOVehicle::RMCGetHit";

DOVehicle::Hooks s_hooks;

bool AnySeatTaken(const std::vector<Kit::DOHandle>& seats) {
  for (const Kit::DOHandle& h : seats)
    if (!h.IsNull()) return true;
  return false;
}

bool IsDeathmatch() {
  const DOSession* session = ddl::CurrentSession();
  return session != nullptr && session->GetGameType() == ddl::kTypeDM;
}

// Where the vehicle stands: the game's answer, else its driver seat's.
bool VehiclePosition(const DOVehicle& v, float out[3]) {
  if (s_hooks.position != nullptr) return s_hooks.position(v, out);
  if (v.ds_type.m_hSeats.empty()) return false;
  Kit::DORef ref(v.ds_type.m_hSeats[0]);
  const DOVehicleSeat* seat = ref.As<DOVehicleSeat>();
  return seat != nullptr && seat->GetPosition(out);
}

bool WithinReach(const DOVehicle& v, const Kit::DOHandle& player) {
  const float reach = s_hooks.enterReach != nullptr ? s_hooks.enterReach() : 0.0f;
  if (!(reach > 0.0f)) return true;
  float at[3];
  if (!VehiclePosition(v, at)) return false;
  for (float c : at)
    if (!std::isfinite(c)) return false;
  NetPos3 p;
  p.Set(at[0], at[1], at[2]);
  return ddl::PlayerWithinReach(player, p, reach);
}

// The station a remote call came from, or 0 for one run here.
uint32_t CallingStation() {
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  return op != nullptr ? op->GetOrigin() : 0;
}

}  // namespace

void DOVehicle::SetHooks(const Hooks& hooks) { s_hooks = hooks; }
const DOVehicle::Hooks& DOVehicle::GetHooks() { return s_hooks; }

DOVehicle::DOVehicle() { request_.SetFlag(0x80 | 0x100 | 0x400); }

bool DOVehicle::CanEnterSeat(uint8_t seat, int8_t team) const {
  const std::vector<Kit::DOHandle>& seats = ds_occupants.m_hOccupants;
  if (seat >= seats.size() || ds_state.m_state != kInPlay || !seats[seat].IsNull()) return false;
  if (!AnySeatTaken(seats) || ds_occupants.m_teamID == -1) return true;
  return !IsDeathmatch() && team == ds_occupants.m_teamID;
}

int32_t DOVehicle::SeatOf(Kit::DOHandle player) const {
  if (player.IsNull()) return -1;
  const std::vector<Kit::DOHandle>& seats = ds_occupants.m_hOccupants;
  for (size_t i = 0; i < seats.size(); ++i)
    if (seats[i] == player) return static_cast<int32_t>(i);
  return -1;
}

bool DOVehicle::RequestSeatChange(uint8_t from, uint8_t to, Kit::DOHandle localPlayer, int8_t localTeam) {
  if ((to & 0x80) == 0 && !CanEnterSeat(to, localTeam)) to = kNoSeat;
  if ((from & 0x80) != 0 && (to & 0x80) != 0) return false;
  if (!ddl::ReadyForRequest(request_)) return false;
  answer_ = false;
  request_.AddCompletionCallback(new Kit::Callback<DOVehicle, uint8_t>(this, &DOVehicle::OnSeatChangeDone, to));
  return CallRMCChangeSeatOccupant(request_, static_cast<int8_t>(from), static_cast<int8_t>(to), localPlayer,
                                   static_cast<uint8_t>(localTeam), &answer_);
}

void DOVehicle::OnSeatChangeDone(uint8_t seat) {
  if (request_.GetState() != Kit::CallContext::kCallSuccess || !answer_ || (seat & 0x80) != 0) return;
  if (s_hooks.seated != nullptr) s_hooks.seated(*this, seat);
}

bool DOVehicle::GetHit(float damage, Kit::DOHandle localPersona) {
  if (!std::isfinite(damage) || !(damage > 0.0f) || damage > kMaxHit || localPersona.IsNull()) return false;
  // A crew the local persona's team may not damage takes no hit.
  if (ds_occupants.m_teamID != -1) {
    Kit::DORef ref(localPersona);
    const DOPersona* persona = ref.As<DOPersona>();
    if (persona == nullptr || !DOPlayer::CanTeamsDamage(persona->ds_team.m_value, ds_occupants.m_teamID)) return false;
  }
  Kit::RMCContext context;
  context.SetFlag(ddl::kRequestContextFlags);
  return CallRMCGetHit(context, damage, localPersona);
}

void DOVehicle::OccupantsChanged() {
  ds_occupants.MarkChanged();
  RequestUpdate(&ds_occupants);
}

void DOVehicle::SetHealth(float health) {
  if (!IsADuplicationMaster() || !std::isfinite(health) || ds_state.m_health == health) return;
  ds_state.m_health = health;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOVehicle::SetLastAttacker(Kit::DOHandle attacker) {
  if (!IsADuplicationMaster() || ds_state.m_hLastAttacker == attacker) return;
  ds_state.m_hLastAttacker = attacker;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOVehicle::SetActive() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kInPlay;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOVehicle::SetState1(int64_t until) {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kWaiting;
  ds_state.m_stateTime = until;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOVehicle::SetState3(int64_t until) {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kWrecked;
  ds_state.m_stateTime = until;
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOVehicle::PurgeInvalidOccupants() {
  if (!IsADuplicationMaster()) return;
  bool cleared = false;
  for (Kit::DOHandle& h : ds_occupants.m_hOccupants) {
    if (h.IsNull()) continue;
    Kit::DORef ref(h);
    if (ref.As<DOPlayer>() != nullptr) continue;
    h = Kit::DOHandle();
    cleared = true;
  }
  if (!cleared) return;
  if (!AnySeatTaken(ds_occupants.m_hOccupants)) ds_occupants.m_teamID = -1;
  OccupantsChanged();
}

bool DOVehicle::RMCChangeSeatOccupant(int8_t source, int8_t target, Kit::DOHandle& occupant, uint8_t team) {
  if (!ddl::OnMaster(kChangeSeat, *this)) return false;
  std::vector<Kit::DOHandle>& seats = ds_occupants.m_hOccupants;
  const int count = static_cast<int>(seats.size());
  if (!occupant.IsA(Kit::_DO_DOPlayer::s_uiClassID) || occupant.GetSerial() == 0)
    return ddl::Refuse(kChangeSeat, GetHandle(), "the occupant is no player");
  // A station moves only its own player, for that player's team; one run
  // here (no call being dispatched) is this station's own.
  if (CallingStation() != 0) {
    const int8_t t = static_cast<int8_t>(team);
    if (!ddl::AskerMayAct(kChangeSeat, *this, occupant, &t)) return false;
  }
  if ((source != -1 && (source < 0 || source >= count)) || (target != -1 && (target < 0 || target >= count)))
    return ddl::Refuse(kChangeSeat, GetHandle(), "no such seat");
  if (source == -1 && target == -1) return false;
  if (source != -1 && seats[source] != occupant) return ddl::Refuse(kChangeSeat, GetHandle(), "not in that seat");
  if (source == -1) {
    // Getting in: not while already seated, only in play and within reach.
    if (SeatOf(occupant) >= 0) return ddl::Refuse(kChangeSeat, GetHandle(), "already aboard");
    if (ds_state.m_state != kInPlay) return ddl::Refuse(kChangeSeat, GetHandle(), "the vehicle is not in play");
    if (!WithinReach(*this, occupant)) return ddl::Refuse(kChangeSeat, GetHandle(), "the player is out of reach");
  }
  if (target != -1) {
    if (!seats[target].IsNull()) return ddl::Refuse(kChangeSeat, GetHandle(), "the seat is taken");
    // The crew holding the vehicle, without the occupant's own seat.
    std::vector<Kit::DOHandle> others = seats;
    if (source != -1) others[source] = Kit::DOHandle();
    if (AnySeatTaken(others) && ds_occupants.m_teamID != -1 &&
        (IsDeathmatch() || ds_occupants.m_teamID != static_cast<int8_t>(team)))
      return ddl::Refuse(kChangeSeat, GetHandle(), "another crew holds the vehicle");
  }
  if (source != -1) seats[source] = Kit::DOHandle();
  if (!AnySeatTaken(seats)) ds_occupants.m_teamID = -1;
  if (target != -1) {
    seats[target] = occupant;
    ds_occupants.m_teamID = static_cast<int8_t>(team);
  }
  OccupantsChanged();
  return true;
}

void DOVehicle::RMCGetHit(float damage, Kit::DOHandle& attacker) {
  if (!ddl::OnMaster(kGetHit, *this)) return;
  if (!std::isfinite(damage) || !(damage > 0.0f) || damage > kMaxHit) {
    ddl::Refuse(kGetHit, GetHandle(), "the amount cannot be");
    return;
  }
  Kit::DORef ref(attacker);
  const DOPersona* persona = ref.As<DOPersona>();
  if (persona == nullptr) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is no persona here");
    return;
  }
  if (const uint32_t from = CallingStation(); from != 0 && persona->GetMasterStation().GetValue() != from) {
    ddl::Refuse(kGetHit, GetHandle(), "not the calling station's persona");
    return;
  }
  if (ds_state.m_state != kInPlay) {
    ddl::Refuse(kGetHit, GetHandle(), "the vehicle is not in play");
    return;
  }
  if (s_hooks.hit != nullptr) s_hooks.hit(*this, damage, attacker);
}

// --- seats

namespace {

template <class DS>
void Update(Kit::DuplicatedObject& o, DS& dataset) {
  if constexpr (requires { dataset.MarkChanged(); }) dataset.MarkChanged();
  o.RequestUpdate(&dataset);
}

template <class T>
T* AsSeat(DOVehicleSeat* seat) {
  return seat->IsAKindOf(T::s_uiClassID) ? static_cast<T*>(seat) : nullptr;
}

template <class S>
void StorePosition(S& s, const vrk::Vector3& p) {
  const float v[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) s.ds_pos.m_values[i] = ddl::ToInt16(v[i]);
  Update(s, s.ds_pos);
}

template <class S>
void StoreAim(S& s, const vrk::Vector3& aim) {
  s.ds_turretPitch.m_values[0] = ddl::PitchToInt8(aim.y);
  Update(s, s.ds_turretPitch);
  s.ds_turretYaw.m_values[0] = ddl::ContinuousAngle16(s.ds_turretYaw.m_values[0], aim.z);
  Update(s, s.ds_turretYaw);
}

}  // namespace

void DOVehicleSeat::SetGunState(uint8_t state) {
  if (!IsADuplicationMaster() || ds_gunState.m_state == state) return;
  ds_gunState.m_state = state;
  Update(*this, ds_gunState);
}

bool DOVehicleSeat::MissileLaunch() {
  if (!IsADuplicationMaster()) return false;
  Kit::RMCContext context;
  context.SetFlag(0x200 | 0x4 | 0x8);
  return CallRMCMissileLaunch(context);
}

bool DOVehicleSeat::SoundHorn() {
  if (!IsADuplicationMaster()) return false;
  Kit::RMCContext context;
  context.SetFlag(0x200 | 0x4 | 0x8);
  return CallRMCSoundHorn(context);
}

bool DOVehicleSeat::SetPositionRotation(const vrk::Vector3& position, const vrk::Vector3& rotation) {
  if (!IsADuplicationMaster()) return false;
  if (auto* d = AsSeat<DOVehicleDriverSeat>(this)) {
    StorePosition(*d, position);
    const float r[3] = {rotation.x, rotation.y, rotation.z};
    for (int i = 0; i < 3; ++i) d->ds_rot.m_values[i] = ddl::ContinuousAngle16(d->ds_rot.m_values[i], r[i]);
    Update(*d, d->ds_rot);
    return true;
  }
  if (auto* w = AsSeat<DOWalkerSeat>(this)) {
    StorePosition(*w, position);
    w->ds_rot.m_values[0] = ddl::ContinuousAngle16(w->ds_rot.m_values[0], rotation.z);
    Update(*w, w->ds_rot);
    return true;
  }
  return false;
}

bool DOVehicleSeat::SetTurretAim(const vrk::Vector3& aim) {
  if (!IsADuplicationMaster()) return false;
  if (auto* t = AsSeat<DOTankDriverSeat>(this)) return StoreAim(*t, aim), true;
  if (auto* t = AsSeat<DOVehicleTurretSeat>(this)) return StoreAim(*t, aim), true;
  if (auto* t = AsSeat<DOWalkerSeat>(this)) return StoreAim(*t, aim), true;
  return false;
}

bool DOVehicleSeat::SetAnimState(uint8_t state) {
  auto* w = IsADuplicationMaster() ? AsSeat<DOWalkerSeat>(this) : nullptr;
  if (w == nullptr) return false;
  if (w->ds_animState.m_value != static_cast<int8_t>(state)) {
    w->ds_animState.m_value = static_cast<int8_t>(state);
    Update(*w, w->ds_animState);
  }
  return true;
}

bool DOVehicleSeat::GetPosition(float out[3]) const {
  auto* self = const_cast<DOVehicleSeat*>(this);
  const int16_t* v = nullptr;
  if (auto* d = AsSeat<DOVehicleDriverSeat>(self)) v = d->ds_pos.m_values;
  else if (auto* w = AsSeat<DOWalkerSeat>(self)) v = w->ds_pos.m_values;
  if (v == nullptr) return false;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
  return true;
}

void DOVehicleSeat::SeatEvent(const char* call, int event) {
  if (IsADuplicationMaster()) {
    ddl::Refuse(call, GetHandle(), "the seat's master plays its own events");
    return;
  }
  if (const uint32_t from = CallingStation(); from != 0 && GetMasterStation().GetValue() != from) {
    ddl::Refuse(call, GetHandle(), "not from the seat's master");
    return;
  }
  if (DOVehicle::GetHooks().seatEvent != nullptr) DOVehicle::GetHooks().seatEvent(GetVehicle(), GetSeatIndex(), event);
}

void DOVehicleSeat::RMCMissileLaunch() { SeatEvent("DOVehicleSeat::RMCMissileLaunch", kEventMissileLaunch); }
void DOVehicleSeat::RMCSoundHorn() { SeatEvent("DOVehicleSeat::RMCSoundHorn", kEventHorn); }
