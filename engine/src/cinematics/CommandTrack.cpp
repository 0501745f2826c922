#include "cinematics/CommandTrack.h"

#include "anim/AnimClass.h"
#include "anim/AnimManager.h"
#include "anim/AnimStream.h"
#include "cinematics/CameraShake.h"
#include "render/device/RenderDevice.h"
#include "render/screen/FullScreenEffect.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureMessage.h"
#include "world/environment/TimeGroups.h"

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
  CloseAnimStream();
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
  if (!blurRamp.done) {
    const float blur = blurRamp.Advance(dt);
    if (PS2RenderDevice* device = GetRenderDevice()) device->SetBlurFactor(blur);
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

void CinematicCommandTrack::OpenAnimStream(const Symbol& creatureClass, int32_t parameter) {
  CreatureFactoryType* factories = CreatureFactoryType::Get();
  CreatureFactory* factory = factories && !creatureClass.IsEmpty() ? factories->FindFactory(creatureClass) : nullptr;
  AnimClass* set = factory ? factory->GetAnimClass() : nullptr;
  if (streamSet_) {
    if (set != nullptr && streamSet_.Get() == set) return;
    CloseAnimStream();
  }
  AnimManager* anims = AnimManager::Get();
  if (set == nullptr || anims == nullptr) return;
  streamSet_ = RefPtr<AnimClass>(set);
  RefPtr<AnimStream> stream = anims->OpenAnimStream(creatureClass, parameter);
  if (!stream) return;
  // Held by the track, the stream outlives its animations' users until the
  // track closes it. One without its file is let go at once: the hold
  // taken and dropped, it leaves the manager unless someone else uses it.
  if (stream->GetHolder() == nullptr) stream->SetHolder(this);
  if (stream->HasFile()) {
    stream_ = stream;
  } else if (stream->GetHolder() == this) {
    stream->ClearHolder();
  }
}

void CinematicCommandTrack::CloseAnimStream() {
  if (stream_ && stream_->GetHolder() == this) stream_->ClearHolder();
  stream_.Reset();
  streamSet_.Reset();
}

RefPtr<AnimationRef> CinematicCommandTrack::FindStreamAnimation(const Symbol& name) {
  AnimManager* anims = AnimManager::Get();
  if (!stream_ || !streamSet_ || anims == nullptr || name.IsEmpty()) return nullptr;
  return anims->CreateAnimation(streamSet_.Get(), name, stream_.Get());
}

bool CinematicCommandTrack::HoldStreamForSounds() {
  bool sounds = false;
  for (SoundInst* sound : soundSlots) sounds = sounds || sound != nullptr;
  if (!sounds || !stream_) return false;
  stream_->Hold(1);
  return true;
}

void CinematicCommandTrack::ReleaseStreamHold() {
  if (stream_) stream_->Hold(0);
}

void CinematicCommandTrack::End() {
  CloseAnimStream();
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
