#include "game/weapons/HackTool.h"

#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace T = PlayerTuneOffset;

namespace {

constexpr int32_t kBodyLayer = 1;

bool Hackable(const vrk::Creature* c) { return c != nullptr && BroadcastGroups::IsMember(kHackableGroup, c); }

// Sends the hack query; the time the object asks for, when it answered.
bool AskHackTime(vrk::Creature* target, float& seconds) {
  HackQuery query;
  query.hackTime = 0.0f;
  const bool handled = SendGameMessage(target, query);
  seconds = query.hackTime;
  return handled;
}

void PlayAtOwner(const HackAction& action, uint32_t soundOffset) {
  if (action.owner == nullptr || action.playerTune == nullptr) return;
  vrk::PlaySound(action.playerTune->Name(soundOffset), &action.owner->GetPosition());
}

// The player tune's beam record, checked; null when it does not fit.
const HackBeamRecord* PlayerHackBeam(const PlayerTune* tune, HackBeamRecord& out) {
  if (tune == nullptr || !tune->IsValid()) return nullptr;
  out.light = console::Ptr32<const HackBeamLight>::FromRaw(tune->U(T::kHackBeam));
  out.effect = console::Ptr32<const char>::FromRaw(tune->U(T::kHackBeam + 4));
  return HackBeamRecordFits(out, vrk::RecordExtent(tune->GetRecord()), "hack beam") ? &out : nullptr;
}

void UpdateBeam(HackAction& action, vrk::Creature* body) {
  HackBeamRecord record;
  action.beam.SetOn(PlayerHackBeam(action.playerTune, record), body, body != nullptr ? 1.0f : 0.0f);
}

}  // namespace

void HackToolWeapon::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord&) {
  vrk::Creature* target = HandleCreature(pd.useTarget);
  const bool wanted = IsPrimaryTriggerActive(*this, pd) || (pd.buttonPressed[kButtonAction] != 0 && Hackable(target));
  if (wanted && !IsActionBlocked(pd, kActionHack)) StartHack(target, o, pd, tune);
}

void StartHack(vrk::Creature* target, vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune) {
  if (!Hackable(target)) return;
  float seconds = 0.0f;
  // A time that is not above 0 (or not a number) means "not now".
  if (!AskHackTime(target, seconds) || !(seconds > 0.0f)) return;
  CancelActions(pd, kActionAny);
  auto* action = new HackAction(owner, &pd, tune, seconds);
  PlayPlayerAnimation(owner, "shot_loop", kBodyLayer);
  AppendAction(pd, action);
  pd.hackTarget = CountedHandle(target);
}

HackAction::HackAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune, float seconds)
    : WeaponAction(o, pd, tune), timeLeft(seconds) {
  type = kActionHack;
}

HackAction::~HackAction() {
  if (playerData != nullptr) playerData->hackTarget = vrk::WeakRef();
  beam.Release();
}

bool HackAction::Allows(int32_t) { return true; }

void HackAction::Update() {
  if (timeLeft == 0.0f) {
    done = 1;
    return;
  }
  if (!HackInRange(*this)) return EndHack(*this, true);
  if (CountDown(timeLeft, playerData->frameTime)) return CompleteHack(*this);
  UpdateBeam(*this, owner);
}

bool HackInRange(HackAction& action) {
  vrk::Creature* target = HandleCreature(action.playerData->hackTarget);
  if (target == nullptr || action.owner == nullptr || action.playerTune == nullptr) return false;
  const vrk::Vector4& a = target->GetPosition();
  const vrk::Vector4& b = action.owner->GetPosition();
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float reach = action.playerTune->F(T::kHackRange);
  float unused = 0.0f;
  return dx * dx + dy * dy + dz * dz <= reach * reach && AskHackTime(target, unused);
}

void CompleteHack(HackAction& action) {
  vrk::Creature* target = HandleCreature(action.playerData->hackTarget);
  float seconds = 0.0f;
  if (target != nullptr && AskHackTime(target, seconds) && seconds > 0.0f) {
    target->SendMessage(vrk::CreatureMessage(kHackCompleteId, 0, nullptr));
    PlayAtOwner(action, T::kHackCompleteSound);
  }
  EndHack(action, false);
}

void EndHack(HackAction& action, bool brokenOff) {
  action.done = 1;
  action.timeLeft = 0.0f;
  action.playerData->hackTarget = vrk::WeakRef();
  UpdateBeam(action, nullptr);
  if (brokenOff) PlayAtOwner(action, T::kHackAbortSound);
  PlayerBehavior* player = action.owner != nullptr ? GetPlayerBehavior(action.owner->GetMainBehavior()) : nullptr;
  if (player != nullptr) RestartBodyAnimation(*player, kBodyLayer);
}

}  // namespace game
