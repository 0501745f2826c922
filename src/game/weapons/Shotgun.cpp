#include "game/weapons/Shotgun.h"

#include <algorithm>
#include <cmath>

#include "game/objects/AttachmentFollower.h"
#include "game/objects/SendDamage.h"
#include "game/player/GameRuleServices.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/ClassShots.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/WeaponFactory.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/Region.h"

namespace game {

namespace R = WeaponRecordOffset;
namespace P = ShotgunParameterOffset;

namespace {

// Pellets a blast or burst may fire: the counts come from data, and each
// pellet is a traced shot.
constexpr int32_t kMaxPellets = 64;
constexpr int32_t kPelletsPerFrame = 3;
constexpr int32_t kBlastPassThrough = 3;
constexpr int32_t kPelletPassThrough = 0;
constexpr float kSpangSetBack = 1.0f;
// Radians to the peers' angle bytes (256 steps a turn).
constexpr float kAngleToByte = 40.743664f;

Shotgun* s_currentShotgun = nullptr;

int32_t PelletCount(const WeaponRecordView& params, uint32_t offset) {
  return std::clamp(params.I(offset), 0, kMaxPellets);
}

int16_t RoundToInt16(float v) {
  if (!std::isfinite(v)) return 0;
  const float clamped = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lround(clamped));
}

int8_t AngleByte(float radians) {
  if (!std::isfinite(radians)) return 0;
  const long steps = std::lround(std::fmod(radians * kAngleToByte, 256.0f));
  return static_cast<int8_t>(static_cast<uint8_t>(steps & 0xFF));
}

// The Euler angles of a frame whose z axis is the direction: a turn about
// y that tilts z onto it, then a turn about z.
vrk::Vector4 AnglesOfZAxis(const vrk::Vector3& d) {
  return vrk::Vector4(0.0f, std::acos(std::clamp(d.z, -1.0f, 1.0f)), std::atan2(d.y, d.x), 0.0f);
}

}  // namespace

Shotgun::Shotgun(const WeaponRecord& rec, PlayerData* pd, const PlayerTune* tune, vrk::Creature* o)
    : Weapon(rec, pd, tune, o) {}

Shotgun::~Shotgun() {
  if (s_currentShotgun == this) s_currentShotgun = nullptr;
  ReleasePelletCallback();
}

WeaponRecordView Shotgun::Parameters() const {
  const WeaponRecord rec = GetWeaponData(kId);
  return rec.Sub(R::kShotgunParameters, WeaponSubRecordSize::kShotgunParameters);
}

void Shotgun::ReleasePelletCallback() {
  if (pelletCallback != nullptr) pelletCallback->Release();
  pelletCallback = nullptr;
}

void Shotgun::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (o == nullptr) return;
  const ShotAim aim = ComputeShotAim(*o, pd, false, 0.0f, 0.0f);
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, false, true);
  const bool reloadLoop = PlayerLayerName(o, 1) == vrk::Symbol("reload_loop::fpweapon");
  if (IsPrimaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionShot)) {
    if (!TakeClipRound(pd)) {
      if (!reloadLoop) ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
      return;
    }
    FireBlast(pd, o, tune, rec, aim, muzzle);
  } else if (IsSecondaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionDetonate) && altLatch == 0) {
    altLatch = 1;
    Fire(pd, o, tune, rec);
  }
  if (pd.buttonReleased[kButtonAlternateAttack] != 0 || CurrentAction(pd) != nullptr) altLatch = 0;
}

void Shotgun::FireBlast(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                        const ShotAim& aim, const vrk::Vector4& muzzle) {
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, triggerHoldLimit));
  PlayClassShotAnimations(o, pd);
  vrk::PlaySound(rec.Name(R::kClassShotSound), &muzzle);
  pd.viewKick = -rec.F(R::kPrimaryKick);
  PlayWeaponRumble(rec.Name(R::kPrimaryRumble));
  const vrk::Vector4& angles = o->GetOrientation();
  shotAngles[0] = angles.x;
  shotAngles[1] = angles.y + pd.viewPitch + pd.viewPitchOffset;
  shotAngles[2] = angles.z;
  shotAngles[3] = 0.0f;
  ++GetPlayerStats().shotsFired;
  ReleasePelletCallback();
  pelletCallback = NewShotHitCallback(id);
  // The instant hit releases the reference it is handed; ours stays for
  // the later pellets.
  pelletCallback->AddRef();
  FireInstantHit(o, pd, *this, rec, aim, kBlastPassThrough, pd.viewModel, 0, pelletCallback);
  if (const WeaponRecordView params = Parameters()) pd.pelletsRemaining = PelletCount(params, P::kPrimaryPellets) - 1;
  ReportClassShot(pd, tune, id);
}

void Shotgun::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  const int32_t perFrame = pd.spangBurst != 0 ? 1 : kPelletsPerFrame;
  for (int32_t fired = 0; fired < perFrame && pd.pelletsRemaining > 0; ++fired) {
    FireExtraPellet(pd, o);
    if (--pd.pelletsRemaining == 0) {
      pd.spangBurst = 0;
      ReleasePelletCallback();
    }
  }
  PumpCharge(pd);
}

void Shotgun::PumpCharge(PlayerData& pd) {
  if (spangActive == 0 || spangLocked != 0) return;
  if (pd.buttonDown[kButtonAlternateAttack] == 0) {
    spangLocked = 1;
    return;
  }
  const WeaponRecordView params = Parameters();
  const float maximum = params.F(P::kChargeMax);
  pd.spangCharge += pd.frameTime * params.F(P::kChargeRate);
  if (pd.spangCharge >= maximum) {
    pd.spangCharge = maximum;
    spangLocked = 1;
  }
}

void Shotgun::FireExtraPellet(PlayerData& pd, vrk::Creature* o) {
  const WeaponRecord rec = GetWeaponData(kId);
  if (!rec || o == nullptr) return;
  if (pd.spangBurst == 0) {
    ShotAim aim;
    aim.angles[0] = shotAngles[0];
    aim.angles[2] = shotAngles[2] + ShotSpread(rec.F(R::kYawSpread));
    aim.angles[1] = shotAngles[1] + ShotSpread(rec.F(R::kPitchSpread));
    if (pelletCallback != nullptr) pelletCallback->AddRef();
    FireInstantHit(o, pd, *this, rec, aim, kPelletPassThrough, pd.viewModel, 0, pelletCallback);
    return;
  }
  const WeaponRecordView params = Parameters();
  const ShotAim aim = ComputeShotAim(*o, pd, false, params.F(P::kYawSpread), params.F(P::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, false, true);
  FireSpangPellet(rec, muzzle, aim, o, pd);
}

void Shotgun::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* o,
                        PlayerData& pd, const PlayerTune* tune) {
  const WeaponRecordView params = Parameters();
  spangHits.clear();
  spangHits.reserve(static_cast<size_t>(PelletCount(params, P::kAlternatePellets)));
  FireSpangPellet(rec, muzzle, aim, o, pd);
  const char* effect = rec.Name(R::kShotEffect);
  const int32_t node = rec.I(R::kShotEffectNode);
  if (effect != nullptr && node >= 0 && pd.viewModel != nullptr)
    vrk::StartCreatureEffect(vrk::Symbol(effect), pd.viewModel, node);
  PlayClassShotAnimations(o, pd);
  vrk::PlaySound(rec.Name(R::kClassShotSound), &muzzle);
  pd.viewKick = -rec.F(R::kAlternateKick);
  PlayWeaponRumble(rec.Name(R::kShotRumble));
  StartShotPulse(pd, tune);
  if (params) {
    pd.spangBurst = 1;
    for (pd.pelletsRemaining = PelletCount(params, P::kAlternatePellets) - 1; pd.pelletsRemaining > 0;
         --pd.pelletsRemaining)
      FireExtraPellet(pd, o);
    pd.pelletsRemaining = 0;
    pd.spangBurst = 0;
  }
  if (pd.doPlayer != nullptr) pd.doPlayer->WeaponsFireWithSpang(spangHits);
}

void Shotgun::FireSpangPellet(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim,
                              vrk::Creature* o, PlayerData& pd) {
  owner = o;
  record = rec;
  playerData = &pd;
  s_currentShotgun = this;
  FireInstantHit(o, pd, *this, rec, aim, kPelletPassThrough, pd.viewModel, 0, nullptr, &SpangHitCallback);
  if (const auto tracer = GetShotEffectRoutines().tracer) {
    const ShotLightBlock block = ReadShotLightBlock(rec);
    const vrk::Vector3 d = AimDirection(aim);
    const vrk::Vector4 end(muzzle.x + d.x * block.c, muzzle.y + d.y * block.c, muzzle.z + d.z * block.c, 1.0f);
    tracer(block, muzzle, end);
  }
}

void Shotgun::SpangHitCallback(vrk::Creature* hit, bool hitFlag, const vrk::Vector4& position,
                               const vrk::Vector3& direction) {
  Shotgun* shotgun = s_currentShotgun;
  if (!hitFlag || shotgun == nullptr) return;
  shotgun->FixSpang(hit, position, direction);
}

void Shotgun::FixSpang(vrk::Creature* hit, const vrk::Vector4& position, const vrk::Vector3& direction) {
  const WeaponRecordView params = Parameters();
  const char* spangName = params.Name(P::kSpangName);
  const char* spangClass = params.Name(P::kSpangClass);
  if (spangName == nullptr || spangClass == nullptr || playerData == nullptr) return;
  PlayerData& pd = *playerData;
  // In a session a creature without a networked handle cannot carry the
  // spang for the peers: it goes into the world.
  int32_t handle = 0;
  GameRuleServices& rules = GetGameRuleServices();
  if (rules.IsNetworkedGame()) {
    handle = static_cast<int32_t>(rules.NetHandleOf(hit));
    if (handle == 0) hit = nullptr;
  }
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  const vrk::Vector3 d = length > 0.0f ? vrk::Vector3(direction.x / length, direction.y / length, direction.z / length)
                                       : vrk::Vector3(0.0f, 0.0f, 1.0f);
  const vrk::Vector4 orientation = AnglesOfZAxis(d);
  const vrk::Vector4 at(position.x - d.x * kSpangSetBack, position.y - d.y * kSpangSetBack,
                        position.z - d.z * kSpangSetBack, 1.0f);
  const AttachmentRecord placement = ComputeAttachment(hit, at, orientation);

  auto* creation = new SpangCreationRecord();
  creation->word = params.I(P::kSpangWord);
  creation->name = spangName;
  creation->shooter = CountedHandle(owner);
  creation->shooterPersona = pd.persona;
  creation->charge = &pd.spangCharge;
  creation->position = placement.position;
  creation->orientation = placement.orientation;
  creation->placement[0] = placement.node;
  creation->placement[1] = placement.kind;
  pd.spangCharge = params.F(P::kChargeStart);
  spangActive = 1;
  spangLocked = 0;
  vrk::Creature* spang =
      vrk::CreateCreature(spangClass, vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(orientation.x, orientation.y,
                                                                                   orientation.z),
                          vrk::Vector3::kOne, creation, vrk::String(), nullptr, owner);
  if (spang != nullptr && owner != nullptr && owner->GetRegion() != nullptr) owner->GetRegion()->AddObject(spang);

  SpangHit entry;
  const float relative[3] = {placement.position.x, placement.position.y, placement.position.z};
  const float turn[3] = {placement.orientation.x, placement.orientation.y, placement.orientation.z};
  for (int i = 0; i < 3; ++i) {
    entry.position[i] = RoundToInt16(relative[i]);
    entry.angles[i] = AngleByte(turn[i]);
  }
  entry.netHandle = handle;
  entry.placement[0] = placement.node;
  entry.placement[1] = placement.kind;
  spangHits.push_back(entry);
}

void Shotgun::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAlternateAttack] != 0) altLatch = 0;
}

}  // namespace game
