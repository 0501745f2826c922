#include "cinematics/CommandTrack.h"

#include "cinematics/CameraShake.h"
#include "render/FullScreenEffect.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/Cell.h"
#include "world/Creature.h"
#include "world/CreatureMessage.h"
#include "world/TimeGroups.h"

namespace vrk {
namespace {

// The sound-node parameter that group fades drive.
constexpr int32_t kGroupFadeParam = 6;
// Shows a hidden creature again (payload: u8 0).
constexpr uint32_t kMsgHide = 0x30012;

SoundGroup* GroupNode(const Symbol& name) {
  SoundManager* manager = GetSoundManager();
  return manager ? manager->GetSound(name) : nullptr;
}

SoundEmitter* Emitter() {
  SoundManager* manager = GetSoundManager();
  return manager ? manager->GetEmitter() : nullptr;
}

}  // namespace

CinematicCommandTrack::CinematicCommandTrack() {
  SetName(Symbol("Command"));
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    volumeRamps[i] = LinearRamp{1.0f, 1.0f, 0.0f, 0.0f, 1, 0};
    pitchRamps[i] = LinearRamp{0.0f, 0.0f, 0.0f, 0.0f, 1, 0};
    effectRamps[i].done = 1;
  }
  shakeRamp.done = 1;
  timeScaleRamp.done = 1;
}

CinematicCommandTrack::~CinematicCommandTrack() {
  for (int32_t i = 0; i < kCinematicSlots; ++i) ReleaseSound(i);
}

void CinematicCommandTrack::Update(const CinematicCommandArgs& args, float from, float to) {
  CinematicEventTrack::Update(args, from, to);
  UpdateRamps(to - from);
}

void CinematicCommandTrack::UpdateRamps(float dt) {
  if (!timeScaleRamp.done) SetTimeGroupScale(0, timeScaleRamp.Advance(dt));
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    if (!volumeRamps[i].done && soundSlots[i] != nullptr) soundSlots[i]->SetVolume(volumeRamps[i].Advance(dt));
    if (!pitchRamps[i].done && soundSlots[i] != nullptr) soundSlots[i]->SetPitch(pitchRamps[i].Advance(dt));
  }
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    if (effects[i]) FullScreenEffectManager::AddActive(effects[i].Get(), effectRamps[i].Advance(dt));
  }
  if (shakeInstance >= 0 && !shakeRamp.done) {
    if (CameraShakeManager* shakes = CameraShakeManager::Get()) {
      const float target = shakeRamp.descending ? shakeRamp.low : shakeRamp.high;
      shakes->RampEnvelope(shakeChannel, shakeInstance, target, shakeRamp.duration);
    }
  }
  for (auto& [index, fade] : groupFades_) {
    if (fade.ramp.done) continue;
    if (SoundGroup* node = GroupNode(fade.name)) {
      SoundEmitter::SetVectorParam(Emitter(), node, kGroupFadeParam, fade.ramp.Advance(dt));
    }
  }
}

void CinematicCommandTrack::FadeSoundGroup(const Symbol& group, float target, float seconds) {
  SoundGroup* node = GroupNode(group);
  if (node == nullptr) return;
  GroupFade& fade = groupFades_[group.GetIndex()];
  fade.name = group;
  fade.ramp.Retarget(node->GetVolume(), target, seconds);
}

void CinematicCommandTrack::SetTimeScale(float target, float seconds) {
  timeScaleRamp.Retarget(GetTimeGroupScale(0), target, seconds);
}

void CinematicCommandTrack::AddHiddenCreature(Creature* creature) {
  if (creature != nullptr) hidden_.Add(creature->GetWeakRef());
}

void CinematicCommandTrack::ReleaseSound(int32_t slot) {
  if (soundSlots[slot] != nullptr) soundSlots[slot]->Release();
  soundSlots[slot] = nullptr;
  slotOwners[slot] = nullptr;
}

bool CinematicCommandTrack::AreSoundsReady() {
  if (SoundManager* manager = GetSoundManager()) manager->Update();
  for (SoundInst* sound : soundSlots) {
    if (sound != nullptr && sound->IsPlaying() && !sound->IsMarked()) return false;
  }
  return true;
}

void CinematicCommandTrack::End() {
  for (auto& [index, fade] : groupFades_) {
    if (SoundGroup* node = GroupNode(fade.name)) SoundEmitter::ClearVolumeLayer(Emitter(), node, kGroupFadeParam);
  }
  for (RefPtr<FullScreenEffect>& effect : effects) effect.Reset();
  if (cellEffectsSuppressed) {
    SetCellFullScreenEffectsEnabled(true);
    cellEffectsSuppressed = 0;
  }
  SetTimeGroupScale(0, 1.0f);
  timeScaleRamp = LinearRamp{1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
  for (const WeakRef& handle : hidden_) {
    if (Creature* creature = handle.Get<Creature>()) {
      uint8_t hide = 0;
      creature->SendMessage(CreatureMessage(kMsgHide, CreatureMessage::kModeTargeted, &hide));
    }
  }
  hidden_.Clear();
}

}  // namespace vrk
