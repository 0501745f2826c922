#include "game/weapons/Weapon.h"

#include <cmath>
#include <cstring>

#include "collision/WorldSweep.h"
#include "foundation/Random.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/WeaponActions.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;

namespace {

constexpr int32_t kSniperRifleId = 4;
constexpr int32_t kDetpackId = 105;
constexpr float kExactMuzzleDistance = 24.0f;
constexpr float kFallbackMuzzleHeight = 60.0f;
constexpr float kClampRadius = 6.0f;
constexpr float kClampMargin = 12.0f;
constexpr uint32_t kMuzzleClampMask = 0x80040;
constexpr uint32_t kMuzzleClampFlags = 2;
constexpr int32_t kRumbleController = 0;

InstantHitRoutine s_instantHit = nullptr;
ShotSpawners s_spawners;
ShotEffectRoutines s_shotEffects;

float Spread(float spread) { return ShotSpread(spread); }

vrk::Vector3 Rotate(const vrk::Vector3& v, const ShotAim& aim) {
  const float cp = std::cos(aim.Pitch()), sp = std::sin(aim.Pitch());
  const float cy = std::cos(aim.Yaw()), sy = std::sin(aim.Yaw());
  // About y by the pitch, then about z by the yaw.
  const float x = v.x * cp + v.z * sp;
  const float z = -v.x * sp + v.z * cp;
  return vrk::Vector3(x * cy - v.y * sy, x * sy + v.y * cy, z);
}

// A muzzle that would start inside a wall is pulled back towards the eye.
vrk::Vector4 ClampMuzzle(vrk::Creature& creature, const vrk::Vector3& eye, const vrk::Vector4& muzzle) {
  vrk::Vector3 d(muzzle.x - eye.x, muzzle.y - eye.y, muzzle.z - eye.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length <= 0.0f) return muzzle;
  d = vrk::Vector3(d.x / length, d.y / length, d.z / length);
  vrk::Vector3 end(muzzle.x + d.x * kClampMargin, muzzle.y + d.y * kClampMargin, muzzle.z + d.z * kClampMargin);
  vrk::CollisionSummary hit;
  if (!vrk::CollideSphereAndWorld(eye, end, kClampRadius, &creature, nullptr, &hit, kMuzzleClampMask,
                                  kMuzzleClampFlags))
    return muzzle;
  return vrk::Vector4(end.x - d.x * kClampMargin, end.y - d.y * kClampMargin, end.z - d.z * kClampMargin, 1.0f);
}

// The first-person model's marker 0, or its muzzle node plus the weapon's
// muzzle offset turned by the aim.
vrk::Vector4 ViewModelMuzzle(const vrk::Creature& model, const Weapon* weapon, const ShotAim& aim) {
  vrk::ModelPoint marker;
  const vrk::ModelSetInst* models = vrk::GetModelSetInst(&model);
  if (models != nullptr && models->GetMarkerTransform(0, marker))
    return vrk::Vector4(marker.position.x, marker.position.y, marker.position.z, 1.0f);
  const vrk::Vector3 offset = Rotate(weapon != nullptr ? weapon->muzzleOffset : vrk::Vector3(), aim);
  const vrk::Vector3 node = model.GetNodePosition(weapon != nullptr ? weapon->muzzleNode : 0, nullptr);
  return vrk::Vector4(node.x + offset.x, node.y + offset.y, node.z + offset.z, 1.0f);
}

bool IsStatic(const vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kStatic) != 0; }

}  // namespace

// u in [0, 1) from the engine's generator, scaled to [-spread, +spread).
float ShotSpread(float spread) {
  const float u = static_cast<float>(vrk::GetRandom().Next()) * 0x1p-32f;
  return (u * 2.0f - 1.0f) * spread;
}

Weapon::Weapon(const WeaponRecord& rec, PlayerData* pd, const PlayerTune* tune, vrk::Creature* o)
    : playerData(pd), playerTune(tune), owner(o) {
  id = rec.Id();
  ammoType = rec.AmmoType();
  clipSize = rec.ClipSize();
  triggerHoldLimit = rec.F(R::kTriggerHoldLimit);
  reloadTime = rec.F(R::kReloadTime);
  muzzleNode = rec.I(R::kMuzzleNode);
  muzzleOffset = vrk::Vector3(rec.F(R::kMuzzleOffset), rec.F(R::kMuzzleOffset + 4), rec.F(R::kMuzzleOffset + 8));
  for (uint32_t i = 0; i < 5; ++i) recordWords[i] = rec.I(R::kRecordWords + 4 * i);
  kind = recordWords[3];
  if (rec.Bytes() != nullptr) std::memcpy(instantHitParams, rec.Bytes() + R::kInstantHitParams, sizeof instantHitParams);
  listExtent = vrk::RecordExtent(rec.List());
}

Weapon::~Weapon() = default;

void Weapon::UpdateOwned(PlayerData&, vrk::Creature*, const PlayerTune*) {
  for (std::vector<vrk::WeakRef>* list : {&effectObjects, &spawnedObjects}) {
    std::erase_if(*list, [](const vrk::WeakRef& h) { return HandleCreature(h) == nullptr; });
  }
}

void Weapon::UpdateSelected(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {}
bool Weapon::UseItem(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) { return false; }
void Weapon::OnSelect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {}
void Weapon::OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {}
bool Weapon::ClassifyTarget(vrk::Creature*, int32_t&) { return false; }
bool Weapon::AllowsAutoReload() { return true; }
void Weapon::OnOwnerDied() {}
void Weapon::OnOwnerRevived() {}

bool Weapon::CanFire(const WeaponRecord& rec) {
  const int32_t cost = rec.AmmoPerShot();
  // A cost below 1 never fires (a negative one would add rounds).
  if (!rec || cost <= 0) return false;
  if (clip >= cost) return true;
  if (clipSize != 0) return false;
  const AmmoEntry* entry = playerData != nullptr ? FindAmmoEntry(playerData->inventory, ammoType) : nullptr;
  return entry != nullptr && entry->current >= cost;
}

bool Weapon::ConsumeAmmo(const WeaponRecord& rec) {
  if (!CanFire(rec)) return false;
  const int32_t cost = rec.AmmoPerShot();
  if (clipSize != 0) {
    clip -= cost;
    return true;
  }
  // Without a clip the reserve pays; rounds left in the clip (CanFire lets
  // them count) pay when the reserve cannot, so the entry never goes below
  // zero and a weapon without one never reaches for it.
  AmmoEntry* entry = playerData != nullptr ? FindAmmoEntry(playerData->inventory, ammoType) : nullptr;
  if (entry != nullptr && entry->current >= cost) {
    entry->current -= cost;
  } else {
    clip -= cost;
  }
  return true;
}

void Weapon::Fire(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (o == nullptr) return;
  const bool exact = rec.I(R::kExactAim) != 0;
  const ShotAim aim = ComputeShotAim(*o, pd, exact, rec.F(R::kYawSpread), rec.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, exact, true);
  if (!ConsumeAmmo(rec)) {
    ReloadOrDryFire(o, pd, tune, rec);
    return;
  }
  CancelActions(pd, kActionAny);
  AppendAction(pd, QueueRefire(o, &pd, tune, rec.F(R::kRefireDelay)));
  vrk::PlaySound(rec.Name(R::kFireSound), &muzzle);
  Discharge(rec, muzzle, aim, o, pd, tune);
  NotifyWeaponFired(pd, tune);
  // The sniper rifle reports its own shots.
  if (id != kSniperRifleId) SendWeaponsFire(pd, id, true, false, false);
}

void Weapon::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* o,
                       PlayerData& pd, const PlayerTune* tune) {
  PlayShotRumble(rec.Name(R::kShotRumble));
  PlayPlayerAnimation(o, "shoot_secondary", 1);
  const vrk::Vector3 direction = AimDirection(aim);
  if (const char* thrown = rec.Name(R::kThrownClass)) {
    const float speed = rec.F(R::kLaunchSpeed);
    const vrk::Vector3 velocity(direction.x * speed, direction.y * speed, direction.z * speed);
    vrk::Creature* grenade = s_spawners.grenade != nullptr ? s_spawners.grenade(o, thrown, muzzle, velocity) : nullptr;
    if (grenade != nullptr) {
      OwnerNotice notice;
      notice.owner = o;
      SendGameMessage(grenade, notice);
      if (id == kDetpackId) pd.detpacks.push_back(CountedHandle(grenade));
    }
  } else if (const char* projectile = rec.Name(R::kProjectileClass)) {
    vrk::Creature* shot = s_spawners.projectile != nullptr ? s_spawners.projectile(o, projectile, muzzle, direction, id)
                                                           : nullptr;
    const int32_t keep = rec.I(R::kMaxSpawned);
    if (keep > 0 && shot != nullptr) {
      spawnedObjects.push_back(CountedHandle(shot));
      while (spawnedObjects.size() > static_cast<size_t>(keep)) {
        vrk::Creature* oldest = HandleCreature(spawnedObjects.front());
        if (oldest != nullptr && !IsStatic(oldest)) vrk::QueueCreatureDeletion(oldest);
        spawnedObjects.erase(spawnedObjects.begin());
      }
    }
  }
  StartShotPulse(pd, tune);
}

GameCallback* NewShotCallback(int32_t weaponId, uint32_t flag) {
  return new GameCallback([](GameCallback*& reference, vrk::Creature*) { CountShotHit(reference); },
                          static_cast<uint32_t>(weaponId), flag);
}

void PlayShotRumble(const char* name) {
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

void PlayOnViewModel(PlayerData& pd, const char* animation) {
  if (pd.viewModel == nullptr) return;
  pd.viewModel->ClearSecondFlagBits((1u << 7) | (1u << 8));
  PlayPlayerAnimation(pd.viewModel, animation, 0);
}

void StartWeaponLightFlash(const WeaponRecord& rec, const vrk::Vector4& at, const ShotAim& aim) {
  const auto flash = GetShotEffectRoutines().lightFlash;
  if (flash == nullptr || !rec) return;
  flash(at, aim, ReadShotLightBlock(rec));
}

void SwitchWeaponLight(PlayerData& pd, const WeaponRecord& rec, bool on) {
  ViewEffectDescriptor light;
  if (ReadViewEffectDescriptor(rec, WeaponRecordOffset::kLockEffectBlock, light))
    SetEffectSlot(pd.weaponEffectSlot, &light, on, false);
}

void StartShotPulse(PlayerData& pd, const PlayerTune* tune) {
  ShotPulse& pulse = pd.shotPulse;
  pulse.duration = tune != nullptr ? std::max(0.0f, tune->F(PlayerTuneOffset::kShotPulseDuration)) : 0.0f;
  for (uint32_t i = 0; i < 4; ++i)
    pulse.values[i] = tune != nullptr ? tune->F(PlayerTuneOffset::kShotPulseValues + 4 * i) : 0.0f;
  pulse.elapsed = 0.0f;
  pulse.active = 1;
}

bool Weapon::TakeClipRound(PlayerData& pd) {
  if (clip == 0) return false;
  if (clip-- == 1 && EmptyClipClearsReady()) pd.weaponReady = 0;
  return true;
}

bool Weapon::ReloadOrDryFire(vrk::Creature* o, PlayerData& pd, const PlayerTune* tune, const WeaponRecord& rec) {
  if (CanReload(pd.inventory, kReloadClipNotFull, this)) {
    pd.weaponBusyTime = 0.0f;
    const bool started = StartReload(o, pd, tune, this);
    if (started) PlayReloadSound(o, pd, tune, id, rec);
    return started;
  }
  DryFire(rec, o, tune);
  return false;
}

bool Weapon::ReloadOrDryFireWhenEmpty(vrk::Creature* o, PlayerData& pd, const PlayerTune* tune,
                                      const WeaponRecord& rec) {
  if (CanReload(pd.inventory, kReloadClipEmpty, this)) {
    const bool started = StartReload(o, pd, tune, this);
    if (started) PlayReloadSound(o, pd, tune, id, rec);
    return started;
  }
  if (pd.buttonPressed[kButtonAttack] != 0) DryFire(rec, o, tune);
  return false;
}

void Weapon::DryFire(const WeaponRecord& rec, vrk::Creature* o, const PlayerTune* tune) {
  const char* click = rec.Name(R::kDryFireSound);
  if (click == nullptr && tune != nullptr) click = tune->Name(PlayerTuneOffset::kDefaultClickSound);
  if (o != nullptr) vrk::PlaySound(click, &o->GetPosition());
  if (playerData != nullptr) SendWeaponsFire(*playerData, id, false, true, false);
}

ShotAim ComputeShotAim(const vrk::Creature& creature, const PlayerData& pd, bool, float yawSpread, float pitchSpread) {
  // The view looks along the body's yaw with the view pitch, so exact aim
  // and body aim start from the same angles.
  const vrk::Vector4& o = creature.GetOrientation();
  ShotAim aim;
  aim.angles[0] = o.x;
  aim.angles[1] = o.y + pd.viewPitch + pd.viewPitchOffset;
  aim.angles[2] = o.z;
  aim.angles[2] += Spread(yawSpread);
  aim.angles[1] += Spread(pitchSpread);
  return aim;
}

vrk::Vector3 AimDirection(const ShotAim& aim) { return Rotate(vrk::Vector3(1, 0, 0), aim); }

vrk::Vector3 TurnByAim(const vrk::Vector3& v, const ShotAim& aim) { return Rotate(v, aim); }

const char* ShotEffectName(const WeaponRecord& rec, int32_t index) {
  const int32_t count = rec.I(R::kShotEffectCount);
  if (index < 0 || index >= count) return nullptr;
  const WeaponRecordView names = rec.Sub(R::kShotEffects, 4, count);
  return names ? names.Name(4 * static_cast<uint32_t>(index)) : nullptr;
}

void PlayMuzzleEffects(PlayerData& pd, const WeaponRecord& rec) {
  if (pd.viewModel == nullptr) return;
  for (int32_t i = 0; const char* effect = ShotEffectName(rec, i); ++i)
    vrk::StartCreatureEffect(vrk::Symbol(effect), pd.viewModel, 0);
}

vrk::Vector3 EyePosition(const vrk::Creature& creature, const PlayerData& pd) {
  const vrk::Vector4& p = creature.GetPosition();
  return vrk::Vector3(p.x, p.y, p.z + pd.eyeHeight);
}

vrk::Vector4 ComputeMuzzlePosition(vrk::Creature& creature, const Weapon* weapon, const ShotAim& aim,
                                   const PlayerData& pd, bool exact, bool clamp) {
  const vrk::Vector3 eye = EyePosition(creature, pd);
  vrk::Vector4 muzzle;
  if (exact) {
    const vrk::Vector3 d = AimDirection(aim);
    muzzle = vrk::Vector4(eye.x + d.x * kExactMuzzleDistance, eye.y + d.y * kExactMuzzleDistance,
                          eye.z + d.z * kExactMuzzleDistance, 1.0f);
    return ClampMuzzle(creature, eye, muzzle);
  }
  if (pd.viewModel != nullptr) {
    muzzle = ViewModelMuzzle(*pd.viewModel, weapon, aim);
  } else {
    const vrk::Vector4& p = creature.GetPosition();
    muzzle = vrk::Vector4(p.x, p.y, p.z + kFallbackMuzzleHeight, 1.0f);
  }
  return clamp ? ClampMuzzle(creature, eye, muzzle) : muzzle;
}

bool IsPrimaryTriggerActive(const Weapon& weapon, const PlayerData& pd) {
  return pd.buttonPressed[kButtonAttack] != 0 ||
         (pd.buttonDown[kButtonAttack] != 0 && pd.timeSincePressed[kButtonAttack] < weapon.triggerHoldLimit);
}

bool IsSecondaryTriggerActive(const Weapon& weapon, const PlayerData& pd) {
  return pd.buttonPressed[kButtonAlternateAttack] != 0 ||
         (pd.buttonDown[kButtonAlternateAttack] != 0 &&
          pd.timeSincePressed[kButtonAlternateAttack] < weapon.triggerHoldLimit);
}

void PlayReloadSound(vrk::Creature* o, PlayerData& pd, const PlayerTune*, int32_t, const WeaponRecord& rec) {
  // The shotgun's reload loop plays its own sounds.
  const InventoryWeapon* selected = GetSelectedPrimary(pd.inventory);
  if (selected != nullptr && selected->id == 6 &&
      PlayerLayerName(pd.viewModel, 1) == vrk::Symbol("reload_loop::fpweapon"))
    return;
  if (o != nullptr) vrk::PlaySound(rec.Name(R::kReloadSound), &o->GetPosition());
}

void NotifyWeaponFired(PlayerData& pd, const PlayerTune* tune) {
  pd.biomods.Deactivate(kBiomodInvisibility, tune);
  GetPlayerStats().timeSinceLastShot = 0.0f;
}

void SetInstantHitRoutine(InstantHitRoutine routine) { s_instantHit = routine; }
InstantHitRoutine GetInstantHitRoutine() { return s_instantHit; }

int32_t FireInstantHit(vrk::Creature* o, PlayerData& pd, Weapon& weapon, const WeaponRecord& rec, const ShotAim& aim,
                       int32_t passThrough1, vrk::Creature* ignore, int32_t passThrough2, GameCallback* callback,
                       InstantHitCallback hitCallback) {
  InstantHitShot shot;
  shot.owner = o;
  shot.weaponId = weapon.id;
  shot.aim = aim;
  shot.muzzle = o != nullptr ? ComputeMuzzlePosition(*o, &weapon, aim, pd, false, true) : vrk::Vector4();
  shot.eye = o != nullptr ? EyePosition(*o, pd) : vrk::Vector3();
  // The scope view quadruples the damage.
  shot.damage = rec.F(R::kDamage) * (pd.scoped ? 4.0f : 1.0f);
  for (uint32_t i = 0; i < 3; ++i) shot.impact[i] = rec.F(R::kImpact + 4 * i);
  shot.impact[3] = 2.0f;
  if (const WeaponRecordView extra = rec.Sub(R::kInstantHitExtra, WeaponSubRecordSize::kInstantHitExtra)) {
    shot.impact[3] = 1.0f;
    for (uint32_t i = 0; i < 3; ++i) shot.impact[i] = extra.F(44 + 4 * i);
  }
  shot.instantHitParams = weapon.instantHitParams;
  shot.paramsExtent = weapon.listExtent;
  shot.ignore = ignore;
  shot.instantHitFlag = weapon.InstantHitFlag();
  shot.callback = callback;
  shot.hitCallback = hitCallback;
  shot.passThrough1 = passThrough1;
  shot.passThrough2 = passThrough2;
  const int32_t result = s_instantHit != nullptr ? s_instantHit(shot) : 0;
  if (callback != nullptr) callback->Release();
  return result;
}

void SetShotSpawners(const ShotSpawners& spawners) { s_spawners = spawners; }
const ShotSpawners& GetShotSpawners() { return s_spawners; }

ShotLightBlock ReadShotLightBlock(const WeaponRecord& rec) {
  constexpr uint32_t kBlock = 188;
  ShotLightBlock block;
  for (uint32_t i = 0; i < 3; ++i) block.colour[i] = rec.F(kBlock + 4 * i);
  block.a = rec.F(kBlock + 12);
  block.b = rec.F(kBlock + 16);
  block.c = rec.F(kBlock + 20);
  return block;
}

void SetShotEffectRoutines(const ShotEffectRoutines& routines) { s_shotEffects = routines; }
const ShotEffectRoutines& GetShotEffectRoutines() { return s_shotEffects; }

}  // namespace game
