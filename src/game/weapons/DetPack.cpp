#include "game/weapons/DetPack.h"

#include <bit>

#include "game/objects/GameMessages.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "game/weapons/WeaponActions.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;
namespace D = DetpackRecordOffset;

namespace {

constexpr uint32_t kDetpackRecord = D::kRecord;
constexpr uint32_t kDetpackRecordSize = D::kSize;
constexpr uint32_t kChargeLimit = 48;
constexpr uint32_t kChargeClass = 132;
constexpr uint32_t kThrowSound = 388;
constexpr uint32_t kDetonationSound = 392;
constexpr uint32_t kDetonateHold = 364;
constexpr int32_t kBodyLayer = 1;
constexpr int32_t kModelLayer = 0;
constexpr int32_t kHudWeaponSlot = 5;
constexpr int32_t kRumbleController = 0;
constexpr int32_t kPoseCount = 3;

enum Pose : int32_t { kNoCharge = 0, kChargesOut = 1, kReloading = 2 };

// The deny sound sounds at the first-person model (no place without one).
void PlayDeny(const PlayerData& pd, const PlayerTune* tune) {
  if (pd.viewModel == nullptr || tune == nullptr) return;
  vrk::PlaySound(tune->Name(PlayerTuneOffset::kDeniedSound), &pd.viewModel->GetPosition());
}

void PlayAtModel(const PlayerData& pd, const char* sound) {
  if (pd.viewModel != nullptr) vrk::PlaySound(sound, &pd.viewModel->GetPosition());
}

}  // namespace

bool ReadDetpackPose(const WeaponRecordView& sub, uint32_t setOffset, int32_t mode, vrk::PathTrackPayload& track) {
  if (!sub || mode < 0 || mode >= kPoseCount) return false;
  const int32_t trackId = sub.I(setOffset);
  if (trackId < 0) return false;
  const uint32_t entry = setOffset + 4 + D::kPoseEntrySize * static_cast<uint32_t>(mode);
  const int32_t count = sub.I(entry + 8);
  // The count is checked with the keys: they must lie in the list.
  const WeaponRecordView keys = sub.Sub(entry + 4, D::kKeySize, count);
  if (!keys) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t at = D::kKeySize * static_cast<uint32_t>(i);
    // The key words travel as they stand in the record.
    track.durations.Add(std::bit_cast<float>(keys.I(at)));
    track.values.Add(vrk::Vector4(keys.F(at + 4), keys.F(at + 8), keys.F(at + 12), 1.0f));
  }
  track.hideWhenTransparent = 0;
  track.mode = sub.I(entry);
  track.part = -1;
  track.renderAnim = trackId;
  return true;
}

void SendDetpackPose(vrk::Creature* model, const WeaponRecordView& sub, uint32_t setOffset, int32_t mode) {
  if (model == nullptr) return;
  vrk::PathTrackPayload track;
  if (!ReadDetpackPose(sub, setOffset, mode, track)) return;
  model->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &track));
}

// ---------------------------------------------------------------------------
// The weapon

DetPack::DetPack(const WeaponRecord& rec, PlayerData* pd, const PlayerTune* tune, vrk::Creature* o)
    : Weapon(rec, pd, tune, o), poseSet(rec.Sub(kDetpackRecord, kDetpackRecordSize)) {}

void DetPack::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  std::erase_if(pd.detpacks, [](const vrk::WeakRef& h) { return HandleCreature(h) == nullptr; });
}

void DetPack::OnOwnerRevived() {
  for (const vrk::WeakRef& h : effectObjects) {
    if (vrk::Creature* charge = HandleCreature(h)) vrk::QueueCreatureDeletion(charge);
  }
  effectObjects.clear();
}

void DetPack::SendPose(int32_t mode) {
  poseMode = mode;
  if (playerData != nullptr) SendDetpackPose(playerData->viewModel, poseSet, D::kWeaponPoses, mode);
}

void DetPack::UpdatePoses(PlayerData& pd) {
  if (pd.viewModel == nullptr) return;
  if (pd.detpacks.empty()) return SendPose(kNoCharge);
  const WeaponAction* live = FirstLiveAction(pd);
  if (live != nullptr && live->type == kActionReload) {
    SendPose(kReloading);
  } else if (live == nullptr && poseMode != kChargesOut) {
    SendPose(kChargesOut);
  }
}

void DetPack::UpdateSlot(PlayerData& pd) {
  if (pd.viewModel != nullptr && !slotLit && poseMode == kChargesOut) slotLit = 1;
  if (!slotLit || pd.inventory.primary.selected == kId) return;
  slotLit = 0;
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->SetWeaponSlotState(kHudWeaponSlot, false);
}

void DetPack::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  UpdatePoses(pd);
  UpdateSlot(pd);
  if (o == nullptr) return;
  const ShotAim aim = ComputeShotAim(*o, pd, false, rec.F(R::kYawSpread), rec.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*o, this, aim, pd, false, true);
  if (IsPrimaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionShot)) Throw(pd, o, tune, rec, aim, muzzle);
  if (IsSecondaryTriggerActive(*this, pd) && !IsActionBlocked(pd, kActionDetonate) && poseSet)
    Detonate(pd, o, tune, rec);
}

void DetPack::Throw(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec,
                    const ShotAim& aim, const vrk::Vector4& muzzle) {
  CancelActions(pd, kActionAny);
  const int32_t limit = rec.I(kChargeLimit);
  if (limit >= 0 && effectObjects.size() >= static_cast<size_t>(limit)) return PlayDeny(pd, tune);
  if (!TakeClipRound(pd)) {
    ReloadOrDryFireWhenEmpty(o, pd, tune, rec);
    return;
  }
  AppendAction(pd, QueueRefire(o, &pd, tune, triggerHoldLimit));
  PlayPlayerAnimation(o, "shoot", kBodyLayer);
  if (pd.viewModel != nullptr) PlayPlayerAnimation(pd.viewModel, "fire", kModelLayer);
  vrk::PlaySound(rec.Name(kThrowSound), &muzzle);
  SpawnCharge(pd, o, rec, aim, muzzle);
  NotifyWeaponFired(pd, tune);
}

void DetPack::SpawnCharge(PlayerData& pd, vrk::Creature* o, const WeaponRecord& rec, const ShotAim& aim,
                          const vrk::Vector4& muzzle) {
  const char* className = rec.Name(kChargeClass);
  if (className == nullptr) return;
  const float speed = poseSet ? poseSet.F(D::kThrowSpeed) : 1.0f;
  const vrk::Vector3 d = AimDirection(aim);
  const vrk::Vector3 velocity(d.x * speed, d.y * speed, d.z * speed);
  const ShotSpawners& spawners = GetShotSpawners();
  vrk::Creature* charge = spawners.grenade != nullptr ? spawners.grenade(o, className, muzzle, velocity) : nullptr;
  if (charge != nullptr) {
    OwnerNotice notice;
    notice.owner = o;
    SendGameMessage(charge, notice);
    pd.detpacks.push_back(CountedHandle(charge));
    effectObjects.push_back(CountedHandle(charge));
  }
  if (const char* rumble = rec.Name(R::kPrimaryRumble)) {
    if (RumbleManager* manager = GetRumbleManager()) manager->Play(rumble, kRumbleController);
  }
  PlayMuzzleEffects(pd, rec);
}

void DetPack::Detonate(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.detpacks.empty()) return PlayDeny(pd, tune);
  CancelActions(pd, kActionAny);
  AppendAction(pd, new DetonateAction(o, &pd, tune, rec));
}

// ---------------------------------------------------------------------------
// The detonation

DetonateAction::DetonateAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, const WeaponRecord& rec)
    : WeaponAction(o, pd, tune), record(rec) {
  type = kActionDetonate;
  if (!record) {
    done = 1;
    return;
  }
  if (PlayPlayerAnimation(owner, "shoot_secondary", kBodyLayer)) animPlaying = 1;
}

DetonateAction::~DetonateAction() {
  if (playerData == nullptr || playerData->viewModel == nullptr || !record) return;
  PlayAtModel(*playerData, record.Name(kDetonationSound));
  SendPose(kNoCharge);
}

void DetonateAction::SendPose(int32_t mode) {
  if (playerData == nullptr) return;
  SendDetpackPose(playerData->viewModel, record.Sub(kDetpackRecord, kDetpackRecordSize), D::kDetonatorPoses, mode);
}

void DetonateAction::Update() {
  if (done) return;
  if (!started) {
    if (animPlaying) return;
    started = 1;
    timeLeft = record.F(kDetonateHold);
    PlayPlayerAnimation(owner, "shot_loop", kBodyLayer);
    DetonateAll(*this);
  }
  CountDown(timeLeft, playerData->frameTime);
  if (timeLeft <= 0.0f) done = 1;
}

bool DetonateAction::Allows(int32_t) { return false; }

bool DetonateAction::OnLayerFinished(const vrk::Symbol& name, int32_t layer) {
  if (name == vrk::Symbol("shoot_secondary")) {
    animPlaying = 0;
  } else if (PlayerBehavior* player = owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr) {
    RestartBodyAnimation(*player, layer);
  }
  return true;
}

void DetonateAll(DetonateAction& action) {
  PlayerData& pd = *action.playerData;
  int32_t told = 0;
  for (const vrk::WeakRef& h : pd.detpacks) {
    vrk::Creature* charge = HandleCreature(h);
    if (charge == nullptr) continue;
    Trigger goOff;
    goOff.value = 0;
    SendGameMessage(charge, goOff);
    ++told;
  }
  pd.detpacks.clear();
  if (told == 0 || pd.viewModel == nullptr) return;
  PlayAtModel(pd, action.record.Name(kDetonationSound));
  action.SendPose(kChargesOut);
}

}  // namespace game
