#include "game/player/PlayerView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "anim/AnimController.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BlendFilter.h"
#include "anim/BoneMask.h"
#include "anim/BoneHandle.h"
#include "cinematics/CameraManager.h"
#include "foundation/Math.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerStates.h"
#include "game/player/WeaponAction.h"
#include "render/screen/FullScreenEffect.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// Degrees to radians as the view rotations use it.
constexpr float kDegreesToRadians = 0.017453292f;
// The sway's squared offset below which the joint is left alone.
constexpr float kSwayRest = 0.0001f;
// The creature flag bits that hold an animation's bounds.
constexpr uint32_t kAnimationHoldBits = vrk::Creature::kAnimBoundsA | vrk::Creature::kAnimBoundsB;

// Body animations the player plays on layers above 0 without a weapon.
constexpr const char* kUnarmedLayerAnimations[] = {"grenade_windup", "grenade_throw", "melee_punch",   "biomod_cloak",
                                                   "biomod_estorm",  "biomod_shield", "biomod_slow",   "biomod_vision"};

bool IsUnarmedLayerAnimation(const vrk::Symbol& symbol) {
  const char* name = symbol.GetText();
  if (name == nullptr) return false;
  for (const char* allowed : kUnarmedLayerAnimations) {
    if (std::strcmp(name, allowed) == 0) return true;
  }
  return false;
}

// The full name of the animation the layer plays ("" for none).
vrk::String FullLayerName(const vrk::AnimController& controller, int32_t layer) {
  const vrk::AnimationRef* ref = controller.GetLayerRef(layer);
  const int32_t index = controller.GetLayerAnimation(layer);
  vrk::AnimClass* cls = ref != nullptr ? ref->GetClass() : controller.GetClass();
  const int32_t at = ref != nullptr ? ref->GetIndex() : index;
  if (cls == nullptr || at < 0) return vrk::String("");
  const char* text = cls->GetName(at).GetText();
  return vrk::String(text != nullptr ? text : "");
}

vrk::Matrix DefaultEye(const PlayerData& d) {
  vrk::Matrix m;
  vrk::Matrix::SetTranslation(m, vrk::Vector3(0.0f, 0.0f, d.eyeHeight));
  return m;
}

vrk::Matrix TranslationOnly(const vrk::Matrix& m, const vrk::Vector3& offset) {
  vrk::Matrix out;
  vrk::Matrix::SetTranslation(out, vrk::Vector3(m.m[3][0] + offset.x, m.m[3][1] + offset.y, m.m[3][2] + offset.z));
  return out;
}

bool PlaysOn(vrk::AnimController& controller, vrk::Creature& creature, const vrk::Symbol& symbol, int32_t layer) {
  creature.ClearSecondFlagBits(kAnimationHoldBits);
  if (symbol.IsEmpty()) return controller.PlayAnimationIndex(-1, &creature, layer) != vrk::AnimClass::kNotFound;
  return controller.PlayAnimation(symbol, &creature, layer) >= 0;
}

bool PlayWithWeapon(vrk::AnimController& controller, vrk::Creature& creature, PlayerData& d, const vrk::Symbol& symbol,
                    int32_t layer) {
  if (symbol.IsEmpty()) return PlaysOn(controller, creature, symbol, layer);
  const vrk::String current = GetPlayerAnimationName(creature, 0);
  if (d.viewModel != nullptr && current.Compare("idle") == 0 &&
      std::strstr(FullLayerName(controller, 0).CStr(), "streamed") != nullptr) {
    d.viewModel->SetOutOfWorld(false);
  }
  // A carried object keeps the weapon away.
  if (current.Compare("offscreen") == 0 && symbol != vrk::Symbol("offscreen") && d.heldObject.GetRaw() != nullptr) {
    return true;
  }
  vrk::AnimController* viewController = d.viewModel != nullptr ? vrk::GetAnimController(d.viewModel) : nullptr;
  if (viewController != nullptr && viewController->GetClass() != nullptr) {
    vrk::String variant(symbol.GetText());
    variant += "::fpweapon";
    vrk::AnimClass* cls = viewController->GetClass();
    const int32_t index = cls->FindAnimation(vrk::Symbol(variant));
    if (index >= 0) {
      creature.ClearSecondFlagBits(kAnimationHoldBits);
      vrk::RefPtr<vrk::AnimationRef> ref(new (vrk::AnimationRef::kCategory) vrk::AnimationRef(cls, index));
      return controller.PlayAnimationRef(ref.Get(), &creature, layer) >= 0;
    }
  }
  return PlaysOn(controller, creature, symbol, layer);
}

}  // namespace

// ---------------------------------------------------------------------------
// The eye

const vrk::Matrix& GetEyeMatrix(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (d.eyeMatrixCached) return d.eyeMatrix;
  if (d.viewOverrideTime > 0.0f || d.viewOverrideActive) {
    d.eyeMatrix = d.anchorActive ? TranslationOnly(d.viewOverrideMatrix, d.anchorOffset) : d.viewOverrideMatrix;
  } else {
    d.eyeMatrix = DefaultEye(d);
  }
  d.eyeMatrixCached = 1;
  return d.eyeMatrix;
}

void SetViewOverride(PlayerData& d, bool on) {
  if (on) {
    if (d.viewOverrideActive) return;
    // Switching back on within the hand-over keeps the moving eye.
    if (d.viewOverrideTime == 0.0f) d.viewOverrideMatrix = DefaultEye(d);
    d.viewOverrideTarget = d.viewOverrideMatrix;
    d.viewOverrideTime = kViewOverrideTime;
    d.viewOverrideActive = 1;
    return;
  }
  if (!d.viewOverrideActive) return;
  if (d.anchorOverridePending) {
    d.anchorOverridePending = 0;
    d.viewOverrideMatrix = TranslationOnly(d.viewOverrideMatrix, d.anchorOffset);
  }
  d.viewOverrideTarget = DefaultEye(d);
  d.viewOverrideTime = kViewOverrideTime;
  d.viewOverrideActive = 0;
}

void UpdateViewOverride(PlayerData& d, float dt) {
  if (CountDown(d.viewOverrideTime, dt)) d.viewOverrideMatrix = d.viewOverrideTarget;
}

namespace {

// The anchor stands at the eye, turned as the view.
void PlaceViewAnchor(PlayerData& d) {
  vrk::Creature* anchor = d.viewAnchor.Get<vrk::Creature>();
  if (anchor == nullptr) return;
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, d.viewMatrix);
  anchor->SetPositionOrientation(vrk::Vector4(d.viewMatrix.m[3][0], d.viewMatrix.m[3][1], d.viewMatrix.m[3][2], 1.0f),
                                 vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
  anchor->UpdateTransform();
}

}  // namespace

void UpdateViewMatrix(PlayerBehavior& player) {
  vrk::Creature& creature = *player.GetOwner();
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  creature.UpdateTransform();
  vrk::Matrix view;
  creature.GetNodeMatrix(view, static_cast<int32_t>(t.U(T::kEyeNode)));
  vrk::Vector3 p(view.m[3][0] + t.F(T::kEyeOffset), view.m[3][1] + t.F(T::kEyeOffset + 4),
                 view.m[3][2] + t.F(T::kEyeOffset + 8));
  p.x += std::clamp(d.viewForwardOffset, t.F(T::kViewForwardMin), std::max(t.F(T::kViewForwardMin), t.F(T::kViewForwardMax)));
  // The eye node and offset give the standing eye; with no head control to
  // lower the node, the eye itself follows the stance's eye height (the
  // crouch blend, the eye of the dead). An eye not yet set stands.
  if (d.eyeHeight != 0.0f) p.z += d.eyeHeight - t.F(T::kStandEyeHeight);
  // Crouching bobs the eye forward and down while the blend runs.
  float bob = 0.0f;
  if (d.eyeBlendTimeLeft != 0.0f) {
    const float duration = t.F(T::kEyeBlendDuration);
    const float g = duration != 0.0f ? std::clamp(d.eyeBlendTimeLeft / duration, 0.0f, 1.0f) : 0.0f;
    bob = vrk::Sin((1.0f - g) * vrk::kPi);
    p.x += bob * t.F(T::kEyeForwardBob);
  }
  view.m[3][0] = p.x;
  view.m[3][1] = p.y;
  view.m[3][2] = p.z;
  float s = 0.0f, c = 1.0f;
  // The head look: no head control bends an eye node here, so the eye
  // itself turns down by the view's pitch (up for a negative one).
  vrk::SinCos(d.viewPitch + d.viewPitchOffset, s, c);
  vrk::Matrix::RotateY(view, s, c);
  vrk::SinCos(d.viewRoll * kDegreesToRadians, s, c);
  vrk::Matrix::RotateX(view, s, c);
  vrk::SinCos(d.viewTilt * kDegreesToRadians, s, c);
  vrk::Matrix::RotateY(view, s, c);
  if (d.eyeBlendTimeLeft != 0.0f) {
    vrk::SinCos(bob * t.F(T::kEyePitchBob), s, c);
    vrk::Matrix::RotateY(view, s, c);
  }
  d.viewMatrix = view;
  PlaceViewAnchor(d);
}

void CreateViewAnchor(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature* owner = player.GetOwner();
  const char* className = player.Tune().IsValid() ? player.Tune().Name(T::kViewAnchorClass) : nullptr;
  if (owner == nullptr || className == nullptr || className[0] == '\0' || d.viewAnchor.Get<vrk::Creature>() != nullptr)
    return;
  const vrk::Vector4& p = owner->GetPosition();
  const vrk::Vector4& o = owner->GetOrientation();
  vrk::Creature* anchor = vrk::CreateCreature(className, vrk::Vector3(p.x, p.y, p.z), vrk::Vector3(o.x, o.y, o.z),
                                              vrk::Vector3::kOne, nullptr, vrk::String(), nullptr, nullptr);
  d.viewAnchor = anchor != nullptr ? anchor->GetWeakRef() : vrk::WeakRef();
  d.playerCamera = d.viewAnchor;
  // The local player looks through its anchor: it takes the world's player
  // seat, which is the view while the cameras show the world (index 0).
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  if (anchor != nullptr && cameras != nullptr && owner == vrk::GetPlayerCreature()) cameras->SetPlayerCamera(anchor);
}

void ReleaseViewAnchor(PlayerData& data) {
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  vrk::Creature* seated = cameras != nullptr ? cameras->GetPlayerCamera() : nullptr;
  if (seated != nullptr && seated == data.viewAnchor.Get<vrk::Creature>()) cameras->SetPlayerCamera(nullptr);
  if (vrk::Creature* anchor = data.viewAnchor.Get<vrk::Creature>()) vrk::QueueCreatureDeletion(anchor);
  data.viewAnchor = vrk::WeakRef();
  data.playerCamera = vrk::WeakRef();
}

void UpdateViewModel(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (vrk::Creature* viewModel = d.viewModel) {
    // A player without a model component is drawn as its own model set.
    const vrk::ModelSetInst* model = vrk::GetModelSetInst(player.GetOwner());
    if (model == nullptr) model = player.GetOwner();
    vrk::ModelSetInst::Marker marker;
    if (model != nullptr && model->GetMarkerTransform(1, marker)) {
      const vrk::Vector3& p = marker.position;
      const vrk::Vector3& r = marker.rotation;
      viewModel->SetPositionOrientation(vrk::Vector4(p.x, p.y, p.z, 1.0f), vrk::Vector4(r.x, r.y, r.z, 0.0f));
      viewModel->UpdateTransform();
    }
    if (vrk::GetAnimController(viewModel) != nullptr) {
      float step = d.animationStepTime;
      viewModel->AdvanceAnimation(&step);
    }
  }
  d.animationStepTime = 0.0f;
}

void UpdateSwayJoint(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  const vrk::Vector4& sway = d.weaponSway[0];
  if (d.viewModel == nullptr || !t.IsValid()) return;
  if (sway.x * sway.x + sway.y * sway.y + sway.z * sway.z <= kSwayRest) return;
  const auto divY = static_cast<int32_t>(t.U(T::kSwayAngleDivisorY));
  const auto divZ = static_cast<int32_t>(t.U(T::kSwayAngleDivisorZ));
  if (divY == 0 || divZ == 0) return;
  const uint32_t node = t.U(T::kSwayJoint);
  if (node > 0xFFFF) return;
  const auto nodeId = static_cast<uint16_t>(node);
  if (d.swayJoint == nullptr) {
    vrk::BoneMask mask(vrk::BoneHandle::kMaskDefault);
    mask.SetPriority(nodeId, vrk::BoneHandle::kBonePriority);
    d.swayJoint = std::make_unique<vrk::BoneLocalHandle>(kSwayJointLayer, player.GetOwner()->GetSkeletonInstance(), mask);
  }
  d.swayJoint->SetBoneRotation(nodeId, SwayJointAngles(sway, divY, divZ));
}

vrk::Vector3 SwayJointAngles(const vrk::Vector4& sway, int32_t divisorY, int32_t divisorZ) {
  // A sway beyond a divisor turns a quarter at most.
  const auto turn = [](float v, int32_t divisor) {
    const float s = divisor != 0 ? v / static_cast<float>(divisor) : 0.0f;
    return std::isfinite(s) ? std::asin(std::clamp(s, -1.0f, 1.0f)) : 0.0f;
  };
  return vrk::Vector3(0.0f, turn(sway.z, divisorZ), turn(sway.y, divisorY));
}

// ---------------------------------------------------------------------------
// Body animation

bool PlayPlayerAnimationOn(vrk::Creature& creature, PlayerData& d, const vrk::Symbol& symbol, int32_t layer) {
  vrk::AnimController* controller = vrk::GetAnimController(&creature);
  if (controller == nullptr) return false;
  // The inventory's selection is the one the weapons keep.
  if (d.inventory.primary.selected != 0) return PlayWithWeapon(*controller, creature, d, symbol, layer);
  if (layer != 0) {
    if (!symbol.IsEmpty() && !IsUnarmedLayerAnimation(symbol)) return false;
    return PlaysOn(*controller, creature, symbol, layer);
  }
  // Without a weapon the body stays off screen.
  if (GetPlayerAnimationName(creature, 0).Compare("offscreen") != 0) {
    PlaysOn(*controller, creature, vrk::Symbol("offscreen"), 0);
  }
  return false;
}

bool PlayPlayerAnimation(PlayerBehavior& player, const vrk::Symbol& symbol, int32_t layer) {
  return PlayPlayerAnimationOn(*player.GetOwner(), player.Data(), symbol, layer);
}

vrk::String CutAnimationName(const char* full) {
  const char* colon = std::strchr(full, ':');
  vrk::String name = colon != nullptr ? vrk::String(full, colon) : vrk::String(full);
  if (name.Compare("streamedidle") == 0) return vrk::String("idle");
  return name;
}

vrk::String GetPlayerAnimationName(const vrk::Creature& creature, int32_t layer) {
  const vrk::AnimController* controller = vrk::GetAnimController(&creature);
  if (controller == nullptr) return vrk::String("");
  return CutAnimationName(FullLayerName(*controller, layer).CStr());
}

vrk::Symbol GetPlayerAnimation(const PlayerBehavior& player, int32_t layer) {
  return vrk::Symbol(GetPlayerAnimationName(*player.GetOwner(), layer));
}

uint32_t AdvancePlayerAnimation(PlayerBehavior& player, float dt) {
  PlayerData& d = player.Data();
  float step = dt;
  d.animationEvents = player.GetOwner()->AdvanceAnimation(&step);
  d.animationStepTime = dt;
  return d.animationEvents;
}

void RestartBodyAnimation(PlayerBehavior& player, int32_t layer) {
  const vrk::Symbol current = GetPlayerAnimation(player, 0);
  PlayPlayerAnimation(player, vrk::Symbol("idle_interp_hack"), 0);
  PlayPlayerAnimation(player, current, 0);
  PlayPlayerAnimation(player, vrk::Symbol(), layer);
}

namespace {

// The player creature plays through the body-animation service (weapon
// variants, unarmed rules); any other creature is the first-person model
// and plays the name as it is.
class ViewAnimationLink : public PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature* creature) override { return vrk::GetAnimController(creature) != nullptr; }
  bool Play(vrk::Creature* creature, const vrk::Symbol& name, int32_t layer) override {
    if (PlayerData* data = PlayerDataOf(creature)) return PlayPlayerAnimationOn(*creature, *data, name, layer);
    vrk::AnimController* controller = vrk::GetAnimController(creature);
    return controller != nullptr && PlaysOn(*controller, *creature, name, layer);
  }
  // The full name: the weapons tell "reload_loop::fpweapon" from the plain
  // "reload_loop".
  vrk::Symbol LayerName(vrk::Creature* creature, int32_t layer) override {
    const vrk::AnimController* controller = vrk::GetAnimController(creature);
    if (controller == nullptr) return vrk::Symbol();
    const vrk::String full = FullLayerName(*controller, layer);
    return full.CStr()[0] != '\0' ? vrk::Symbol(full) : vrk::Symbol();
  }
  bool LayerFinished(vrk::Creature* creature, int32_t layer) override {
    const vrk::AnimController* controller = vrk::GetAnimController(creature);
    return controller != nullptr && controller->IsLayerFinished(layer);
  }
  // Layer 0 goes back to "idle"; any other layer is cleared so the base
  // animation shows through.
  void ReturnToIdle(vrk::Creature* creature, int32_t layer) override {
    Play(creature, layer == 0 ? vrk::Symbol("idle") : vrk::Symbol(), layer);
  }

 private:
  static PlayerData* PlayerDataOf(vrk::Creature* creature) {
    return GetPlayerData(creature->GetMainBehavior());
  }
};

}  // namespace

PlayerAnimationLink& GetViewAnimationLink() {
  static ViewAnimationLink link;
  return link;
}

namespace {

constexpr int32_t kMultitoolId = 301;

// Offers the finished animation of the layer to the current action; true
// when it took it.
bool OfferToAction(PlayerData& d, const vrk::String& full, int32_t layer) {
  WeaponAction* action = CurrentAction(d);
  return action != nullptr && action->OnLayerFinished(vrk::Symbol(full), layer);
}

// What layer 1 does with a finished animation no action took.
void KeepOrRestartLayer1(PlayerBehavior& player, const vrk::String& name) {
  PlayerData& d = player.Data();
  if (name.Compare("death_falling") == 0 || name.Compare("reload") == 0) return;
  if (name.Compare("shot_loop") == 0) {
    if (d.inventory.primary.selected == kMultitoolId) return;
    if (d.IsDown(kButtonAttack)) {
      const InventoryWeapon* weapon = GetSelectedPrimary(d.inventory);
      const bool stops = weapon == nullptr || !SelectedWeaponCanFire(player) || (weapon->clipSize != 0 && weapon->clip == 0);
      if (stops) RestartBodyAnimation(player, 1);
      return;
    }
  }
  // A zoom-in no zoom action claimed still ends in the scope view.
  if (name.Compare("sniper_zoomin") == 0) EnterWeaponScope(d, &player.Tune());
  RestartBodyAnimation(player, 1);
}

void UpdateViewModelIdle(PlayerData& d) {
  vrk::Creature* model = d.viewModel;
  vrk::AnimController* controller = model != nullptr ? vrk::GetAnimController(model) : nullptr;
  if (controller == nullptr || !controller->IsLayerFinished(0)) return;
  const vrk::String name = CutAnimationName(FullLayerName(*controller, 0).CStr());
  if (name.Compare("idle") == 0 || name.Compare("idle2") == 0) return;
  // Without a weapon the model shows the empty idle, as the weapons' idle
  // refresh does.
  const bool armed = GetSelectedPrimary(d.inventory) != nullptr;
  PlaysOn(*controller, *model, vrk::Symbol(armed ? "idle" : "idle2"), 0);
}

}  // namespace

void UpdateAnimationLayers(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (const vrk::AnimController* controller = vrk::GetAnimController(player.GetOwner())) {
    if (controller->IsLayerFinished(2) && controller->GetLayerAnimation(2) >= 0) {
      const vrk::String full = FullLayerName(*controller, 2);
      if (!OfferToAction(d, full, 2)) RestartBodyAnimation(player, 2);
    }
    if (controller->IsLayerFinished(1) && controller->GetLayerAnimation(1) >= 0) {
      const vrk::String full = FullLayerName(*controller, 1);
      if (!OfferToAction(d, full, 1)) KeepOrRestartLayer1(player, CutAnimationName(full.CStr()));
    }
  }
  UpdateViewModelIdle(d);
}

void SetPlayerOutOfWorld(PlayerBehavior& player, bool out) {
  player.GetOwner()->SetOutOfWorld(out);
  if (vrk::Creature* viewModel = player.Data().viewModel) viewModel->SetOutOfWorld(out);
  if (ThirdPersonBody* body = player.Data().localPuppet.get()) body->SetOutOfWorld(out);
}

// ---------------------------------------------------------------------------
// Sounds

void StopPlayerSounds(PlayerData& d) {
  for (vrk::SoundInst*& slot : d.soundSlots) vrk::StopSoundHandle(&slot);
}

void UpdateLowHealthSounds(PlayerBehavior& player) {
  if (player.GetStateFactory() == &CreateVehicleState) return;
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  const float low = t.F(T::kLowHealth), critical = t.F(T::kCriticalHealth);
  const struct {
    int slot;
    bool on;
    uint32_t loop;
  } warnings[] = {{PlayerData::kLowHealthSlot, critical < d.health && d.health <= low, T::kLowHealthLoop},
                  {PlayerData::kCriticalHealthSlot, d.health <= critical, T::kCriticalHealthLoop}};
  for (const auto& w : warnings) {
    vrk::SoundInst*& slot = d.soundSlots[w.slot];
    if (!w.on) {
      vrk::StopSoundHandle(&slot);
    } else if (slot == nullptr && d.health > 0.0f && !d.warningSoundsOff) {
      vrk::PlaySoundWithHandle(t.Name(w.loop), &slot, &player.GetOwner()->GetPosition());
    }
  }
}

void EmpReaction(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  const vrk::Vector4& at = player.GetOwner()->GetPosition();
  vrk::SoundInst*& slot = d.soundSlots[PlayerData::kEmpLoopSlot];
  vrk::ReleaseSoundHandle(&slot);
  vrk::PlaySoundWithHandle(t.Name(T::kEmpLoopSound), &slot, &at);
  vrk::PlaySound(t.Name(T::kEmpSound), &at);
  d.empTime = t.F(T::kEmpLoopTime);
}

void UpdateEmpSound(PlayerData& d, float dt) {
  CountDown(d.empTime, dt);
  if (d.empTime == 0.0f) vrk::StopSoundHandle(&d.soundSlots[PlayerData::kEmpLoopSlot]);
}

// ---------------------------------------------------------------------------
// Flash bang

namespace {

// The starting value of a flash's timers (not 0: 0 means off).
constexpr float kFlashStart = 0.0001f;

bool WithinFlashRange(const vrk::Vector4& player, const vrk::Vector4& blast, float range) {
  const vrk::Vector3 from(player.x, player.y, player.z), to(blast.x, blast.y, blast.z);
  const vrk::Cell* fromCell = vrk::CellManager::FindCellAtPoint(from);
  const vrk::Cell* toCell = vrk::CellManager::FindCellAtPoint(to);
  if (fromCell != nullptr && toCell != nullptr) {
    vrk::Vector3 apparent;
    return vrk::CellManager::FindPortalPath(from, fromCell, to, toCell, &apparent, nullptr, range) < range;
  }
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= range;
}

}  // namespace

void FlashPlayer(PlayerBehavior& player, const vrk::Vector4& blast, bool blind) {
  PlayerData& d = player.Data();
  d.flashDeaf = WithinFlashRange(player.GetOwner()->GetPosition(), blast, player.Tune().F(T::kFlashRange)) ? 1 : 0;
  d.flashPending = 1;
  d.flashBlind = blind ? 1 : 0;
}

void EndFlashEffect(PlayerData& d, bool releaseOnly) {
  d.flashPending = 0;
  d.deafTime = 0.0f;
  for (int slot : {PlayerData::kFlashSlotA, PlayerData::kFlashSlotB}) {
    if (releaseOnly) {
      vrk::ReleaseSoundHandle(&d.soundSlots[slot]);
    } else {
      vrk::StopSoundHandle(&d.soundSlots[slot]);
    }
  }
}

void UpdateFlash(PlayerBehavior& player, float dt) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  vrk::FullScreenEffect* blinding = nullptr;
  if (const char* name = t.Name(T::kFlashEffectName)) blinding = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(name));
  if (d.flashPending) {
    d.flashPending = 0;
    vrk::ReleaseSoundHandle(&d.soundSlots[PlayerData::kFlashSlotA]);
    vrk::ReleaseSoundHandle(&d.soundSlots[PlayerData::kFlashSlotB]);
    if (d.flashBlind) d.blindTime = kFlashStart;
    if (d.flashDeaf) {
      d.deafTime = kFlashStart;
      const vrk::Vector4& at = player.GetOwner()->GetPosition();
      vrk::PlaySoundWithHandle(t.Name(T::kFlashSoundA), &d.soundSlots[PlayerData::kFlashSlotA], &at);
      vrk::PlaySoundWithHandle(t.Name(T::kFlashSoundB), &d.soundSlots[PlayerData::kFlashSlotB], &at);
    }
  }
  if (d.blindTime != 0.0f) {
    d.blindTime += dt;
    if (d.blindTime > t.F(T::kFlashBlindTime)) {
      d.blindTime = 0.0f;
      d.flashPending = 0;
    } else if (blinding != nullptr) {
      vrk::FullScreenEffectManager::AddActive(blinding, 1.0f);
    }
  }
  if (d.deafTime != 0.0f) {
    d.deafTime += dt;
    if (d.deafTime > t.F(T::kFlashFadeIn) + t.F(T::kFlashHold) + t.F(T::kFlashFadeOut)) EndFlashEffect(d, false);
  }
}

// ---------------------------------------------------------------------------
// Tint

void UpdatePlayerTint(PlayerBehavior& player) { UpdateTintRecords(player.Data().tint, player.Data().frameTime); }

void ResetPlayerTint(PlayerBehavior& player) { player.Data().tint.tintColour = vrk::Vector4(); }

// ---------------------------------------------------------------------------
// The charging arm pose

namespace {

// The arm bones the charged pose moves.
constexpr uint16_t kArmBones[] = {18, 19, 20, 36, 37, 38};
constexpr int8_t kArmBonePriority = 1;

// The view model's animation of that name, or null.
vrk::RefPtr<vrk::AnimationRef> ViewModelAnimation(const PlayerData& d, const char* name) {
  vrk::AnimController* controller = d.viewModel != nullptr ? vrk::GetAnimController(d.viewModel) : nullptr;
  vrk::AnimClass* cls = controller != nullptr ? controller->GetClass() : nullptr;
  const int32_t index = cls != nullptr ? cls->FindAnimation(vrk::Symbol(name)) : -1;
  if (index < 0) return vrk::RefPtr<vrk::AnimationRef>();
  return vrk::RefPtr<vrk::AnimationRef>(new (vrk::AnimationRef::kCategory) vrk::AnimationRef(cls, index));
}

// The slot's blend while the layer still holds it.
vrk::BlendFilter* ArmBlend(vrk::AnimationInst* skeleton, uint16_t slot) {
  if (skeleton == nullptr || slot == 0) return nullptr;
  auto* blend = dynamic_cast<vrk::BlendFilter*>(skeleton->GetFilterTable().GetFilter(kArmBlendLayer));
  return blend != nullptr && blend->GetHandle() == slot ? blend : nullptr;
}

void SetArmWeights(vrk::BlendFilter& blend, float fraction) {
  blend.weight[0] = blend.target[0] = 1.0f - fraction;
  blend.weight[1] = blend.target[1] = fraction;
  blend.rate[0] = blend.rate[1] = 0.0f;
}

}  // namespace

bool StartChargeArmBlend(PlayerData& d, vrk::AnimationInst* skeleton, uint16_t& slot, float fraction) {
  vrk::RefPtr<vrk::AnimationRef> ready = ViewModelAnimation(d, "shoot_prep::fpweapon");
  vrk::RefPtr<vrk::AnimationRef> charged = ViewModelAnimation(d, "shoot_secondary::fpweapon");
  if (!ready || !charged || skeleton == nullptr) return false;
  if (vrk::BlendFilter* blend = ArmBlend(skeleton, slot)) {
    SetArmWeights(*blend, fraction);
    return false;
  }
  vrk::AnimLayerPlayer* layer = skeleton->GetLayer(kArmBlendLayer);
  if (layer == nullptr) return false;
  auto* mask = new vrk::BoneMask();
  mask->SetBones(kArmBonePriority, kArmBones, static_cast<int32_t>(std::size(kArmBones)));
  mask->flags |= vrk::BoneMask::kOwnedByFilter;
  auto* blend = new vrk::BlendFilter(layer, mask);
  blend->PlayAnimationRef(0, ready, nullptr);
  blend->PlayAnimationRef(1, charged, nullptr);
  // Starting the blend replaces (and deletes) the filter the layer had.
  skeleton->StartLayerFilter(blend, nullptr, kArmBlendLayer);
  SetArmWeights(*blend, fraction);
  slot = blend->GetHandle();
  return true;
}

void UpdateChargeArmBlend(vrk::AnimationInst* skeleton, uint16_t slot, float fraction) {
  if (vrk::BlendFilter* blend = ArmBlend(skeleton, slot)) SetArmWeights(*blend, fraction);
}

void StopChargeArmBlend(vrk::Creature& creature, PlayerData& d, uint16_t& slot) {
  if (slot == 0) return;
  const vrk::String current = GetPlayerAnimationName(creature, 0);
  PlayPlayerAnimationOn(creature, d, vrk::Symbol(current.CStr()), 0);
  vrk::AnimationInst* skeleton = creature.GetSkeletonInstance();
  if (ArmBlend(skeleton, slot) != nullptr) skeleton->PlayAnimationIndex(-1, nullptr, kArmBlendLayer);
  slot = 0;
}

}  // namespace game
