#include "game/weapons/MeleePunch.h"

#include <cmath>

#include "collision/WorldSweep.h"
#include "console/core/Wire.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTint.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "game/weapons/Weapon.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

constexpr int32_t kMeleeStatId = 202;
constexpr int32_t kBash = 1;
constexpr uint32_t kSweepMask = 0x80000;
constexpr uint32_t kSweepFlags = 6;
constexpr int32_t kWorldSoundNode = 61;
constexpr int32_t kRumbleController = 0;
constexpr float kDefaultFadeIn = 0.1f;
constexpr float kPushScale = 1000.0f;
constexpr int32_t kCreatureCollideable = 3;  // Collideable::GetKind of a creature

bool ReadFlash(const PlayerTune* tune, MeleeFlash& out) {
  const uint8_t* at = tune != nullptr ? tune->Record(T::kMeleeFlash, MeleeFlash::kSize, "melee flash") : nullptr;
  if (at == nullptr) return false;
  out.delay = console::wire::GetF32(at + 4);
  out.duration = console::wire::GetF32(at + 8);
  out.fadeIn = console::wire::GetF32(at + 12);
  for (uint32_t i = 0; i < 4; ++i) out.values[i] = console::wire::GetF32(at + 16 + 4 * i);
  return true;
}

void Rumble(const PlayerTune* tune) {
  const char* name = tune != nullptr ? tune->Name(T::kMeleeRumble) : nullptr;
  if (name == nullptr) return;
  if (RumbleManager* manager = GetRumbleManager()) manager->Play(name, kRumbleController);
}

bool LayerIs(vrk::Creature* owner, int32_t layer, const char* name) {
  return PlayerLayerBaseName(owner, layer) == vrk::Symbol(name);
}

void RestartLayer(vrk::Creature* owner, int32_t layer) {
  if (PlayerBehavior* player = owner != nullptr ? GetPlayerBehavior(owner->GetMainBehavior()) : nullptr)
    RestartBodyAnimation(*player, layer);
}

vrk::Creature* CreatureHit(const vrk::CollisionSummary& hit) {
  vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != kCreatureCollideable) return nullptr;
  return static_cast<vrk::Creature*>(owner);
}

}  // namespace

MeleeAction::MeleeAction(vrk::Creature* o, PlayerData* pd, const PlayerTune* tune) : WeaponAction(o, pd, tune) {
  type = kActionMelee;
  hasFlash = ReadFlash(tune, flash);
  if (hasFlash) {
    flashDelay = flash.delay;
    flashPending_ = true;
  }
  if (PlayPlayerAnimation(owner, "gunover", 1)) {
    gunoverPlaying = 1;
  } else if (PlayPlayerAnimation(owner, "melee_punch", 2)) {
    punchPlaying = 1;
  } else {
    done = 1;
  }
}

bool MeleeAction::Allows(int32_t t) { return t == kActionReload || t == kActionSwitch; }

void MeleeAction::Update() {
  if (gunoverPlaying == 0 && gunbackPlaying == 0 && punchPlaying == 0) {
    done = 1;
    if (finished == 0) RestartLayer(owner, 1);
    return;
  }
  if (hasFlash) UpdateFlash();
}

// The flash waits out its delay, then fades in over its fade-in time.
void MeleeAction::UpdateFlash() {
  const float dt = playerData->frameTime;
  const float fadeIn = flash.fadeIn == 0.0f ? kDefaultFadeIn : flash.fadeIn;
  if (flashPending_) {
    flashDelay -= dt;
    if (flashDelay <= 0.0f) {
      flashDelay = 0.0f;
      flashFade = fadeIn;
      flashPending_ = false;
    }
  }
  if (flashFade == 0.0f) return;
  flashFade -= dt;
  float scale = 1.0f;
  if (flashFade > 0.0f) {
    scale = 1.0f - flashFade / fadeIn;
  } else {
    flashFade = 0.0f;
  }
  const vrk::Vector4 colour(flash.values[0] * scale, flash.values[1] * scale, flash.values[2] * scale,
                            flash.values[3] * scale);
  StartColourPulse(playerData->tint.meleePulse, flash.duration, colour);
}

void MeleeAction::OnAnimationEvent(const vrk::CreatureMessage&) {
  if (LayerIs(owner, 1, "gunover") && PlayerLayerBaseName(owner, 2) == vrk::Symbol()) {
    if (PlayPlayerAnimation(owner, "melee_punch", 2)) punchPlaying = 1;
    return;
  }
  if (LayerIs(owner, 2, "melee_punch")) Strike();
}

void MeleeAction::Strike() {
  if (owner == nullptr) return;
  GetPlayerStats().shotsFired += 1;
  GameCallback* callback = NewShotCallback(kMeleeStatId, 0);
  const PlayerTune* tune = playerTune;
  const float reach = tune != nullptr ? tune->F(T::kMeleeReach) : 0.0f;
  const vrk::Matrix& view = playerData->viewMatrix;
  const vrk::Vector3 eye(view.m[3][0], view.m[3][1], view.m[3][2]);
  vrk::Vector3 end(eye.x + view.m[0][0] * reach, eye.y + view.m[0][1] * reach, eye.z + view.m[0][2] * reach);
  vrk::CollisionSummary hit;
  const float radius = tune != nullptr ? tune->F(T::kMeleeRadius) : 0.0f;
  if (vrk::CollideSphereAndWorld(eye, end, radius, owner, nullptr, &hit, kSweepMask, kSweepFlags)) {
    if (vrk::Creature* target = CreatureHit(hit)) {
      const vrk::Vector4& at = target->GetPosition();
      DamageRequest request;
      request.target = target;
      request.type = kBash;
      request.position = vrk::Vector3(at.x, at.y, at.z);
      request.attacker = owner;
      request.networkIdentity = static_cast<uint32_t>(playerData->persona);
      callback->AddRef();
      request.source = callback;
      request.amount = tune != nullptr ? tune->F(T::kMeleeDamage) : 0.0f;
      request.senderFlag = 1;
      SendDamage(request);
      vrk::Vector3 d(end.x - eye.x, end.y - eye.y, end.z - eye.z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const float push = (tune != nullptr ? tune->F(T::kMeleePush) : 0.0f) * kPushScale;
      const float k = length > 0.0f ? push / length : 0.0f;
      ImpulseMessage impulse;
      impulse.impulse = vrk::Vector4(d.x * k, d.y * k, d.z * k, 0.0f);
      impulse.point = vrk::Vector4(end.x, end.y, end.z, 1.0f);
      impulse.source = owner;
      SendGameMessage(target, impulse);
    } else {
      const vrk::Vector3 node = owner->GetNodePosition(kWorldSoundNode, nullptr);
      const vrk::Vector4 at(node.x, node.y, node.z, 1.0f);
      vrk::PlaySound(tune != nullptr ? tune->Name(T::kMeleeWorldSound) : nullptr, &at);
    }
    Rumble(tune);
  }
  callback->Release();
}

bool MeleeAction::OnLayerFinished(const vrk::Symbol& full, int32_t layer) {
  const vrk::String cut = CutAnimationName(full.GetText() != nullptr ? full.GetText() : "");
  if (cut.Compare("gunover") == 0 && layer == 1) {
    gunoverPlaying = 0;
    if (PlayPlayerAnimation(owner, "gunback", 1)) gunbackPlaying = 1;
  } else if (cut.Compare("gunback") == 0 && layer == 1) {
    gunbackPlaying = 0;
    RestartLayer(owner, 1);
    finished = 1;
  } else if (cut.Compare("melee_punch") == 0) {
    punchPlaying = 0;
    RestartLayer(owner, 2);
  } else {
    RestartLayer(owner, layer);
  }
  return true;
}

void RequestMelee(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  if (pd.scoped != 0) return;
  const bool request = player.Tune().U(PlayerTuneOffset::kMeleeInputMode) == 0
                           ? pd.meleeDown[kMeleeDown] != 0 && pd.meleePressed[kMeleePress] != 0
                           : pd.meleePressed[kMeleeDown] != 0;
  if (!request || IsActionBlocked(pd, kActionMelee)) return;
  CancelActions(pd, kActionMelee);
  AppendAction(pd, new MeleeAction(player.GetOwner(), &pd, &player.Tune()));
}

}  // namespace game
