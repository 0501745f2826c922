// The commands that start the cinematic-wide state of the command track:
// non-positioned sounds, ramps, sound-group fades, the time scale, camera
// shake, full-screen effects and blur, the animation stream and hidden
// creatures.
#include "cinematics/CameraShake.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicCommands.h"
#include "cinematics/CommandTrack.h"
#include "foundation/ResourceInput.h"
#include "render/screen/FullScreenEffect.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"

namespace vrk {
namespace {

constexpr uint32_t kMsgHide = 0x30012;

bool IsPlay(const CinematicCommandArgs& args) { return args.mode == CinematicCommandArgs::kModePlay; }
bool IsSeekOrPlay(const CinematicCommandArgs& args) {
  return args.mode == CinematicCommandArgs::kModeSeek || args.mode == CinematicCommandArgs::kModePlay;
}

bool ReadSlot(ResourceInput& input, int32_t& slot) {
  return cinread::I32(input, slot) && slot >= 0 && slot < kCinematicSlots;
}

}  // namespace

void Sound2dOnceCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsPlay(args) || commands == nullptr) return;
  // This very command's sound still in the slot is not restarted.
  if (commands->soundSlots[slot_] != nullptr && commands->slotOwners[slot_] == this) return;
  commands->ReleaseSound(slot_);
  SoundManager* manager = GetSoundManager();
  Sound* sound = manager ? manager->FindSound(sound_) : nullptr;
  SoundInst* instance = sound ? sound->CreateInstance(nullptr) : nullptr;
  if (instance == nullptr) return;
  commands->soundSlots[slot_] = instance;
  instance->SetVolume(volume_);
  instance->Start();
  commands->slotOwners[slot_] = this;
}

bool SoundStopCommand::Read(ResourceInput& input) { return ReadSlot(input, slot_); }

void SoundStopCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  if (!IsPlay(args)) return;
  if (CinematicCommandTrack* commands = track.AsCommandTrack()) {
    if (commands->soundSlots[slot_] != nullptr) commands->soundSlots[slot_]->Stop();
    commands->slotOwners[slot_] = nullptr;
  } else if (CinematicActorTrack* actor = track.AsActorTrack()) {
    if (actor->soundSlots[slot_] != nullptr) actor->soundSlots[slot_]->Stop();
  }
}

bool SoundRampCommand::Read(ResourceInput& input) {
  return ReadSlot(input, slot_) && cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void SoundRampCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  if (!IsPlay(args) || !args.active) return;
  SoundInst* sound = nullptr;
  LinearRamp* ramp = nullptr;
  if (CinematicCommandTrack* commands = track.AsCommandTrack()) {
    sound = commands->soundSlots[slot_];
    ramp = pitch_ ? &commands->pitchRamps[slot_] : &commands->volumeRamps[slot_];
  } else if (CinematicActorTrack* actor = track.AsActorTrack()) {
    sound = actor->soundSlots[slot_];
    ramp = pitch_ ? &actor->pitchRamps[slot_] : &actor->volumeRamps[slot_];
  }
  if (sound == nullptr) return;
  ramp->Retarget(pitch_ ? sound->GetPitch() : sound->GetVolume(), target_, seconds_);
}

bool SoundGroupFadeCommand::Read(ResourceInput& input) {
  return cinread::Name(input, group_) && cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void SoundGroupFadeCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (IsPlay(args) && args.active && commands != nullptr) commands->FadeSoundGroup(group_, target_, seconds_);
}

bool TimeScaleCommand::Read(ResourceInput& input) {
  return cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void TimeScaleCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (CinematicCommandTrack* commands = track.AsCommandTrack()) commands->SetTimeScale(target_, seconds_);
}

bool CameraShakeCommand::Read(ResourceInput& input) {
  return cinread::F32(input, seconds_) && cinread::Vec3(input, amplitude_) && cinread::I32(input, period_) &&
         cinread::F32(input, intensity_);
}

void CameraShakeCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsPlay(args) || commands == nullptr) return;
  commands->shakeChannel = args.active ? 2 : 0;
  CameraShakeManager* shakes = CameraShakeManager::Get();
  commands->shakeInstance = shakes ? shakes->StartCustom(commands->shakeChannel, amplitude_, false, period_, Vector3(),
                                                         seconds_, 0.0f, 0.0f, 0.0f)
                                   : -1;
  commands->shakeRamp = LinearRamp{intensity_, intensity_, 0.0f, 0.0f, 0, 0};
}

bool ShakeRampCommand::Read(ResourceInput& input) {
  return cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void ShakeRampCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsPlay(args) || commands == nullptr) return;
  const float current = commands->shakeRamp.Value();
  commands->shakeRamp.Retarget(current, target_, seconds_);
}

void StopCellFsfxCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsPlay(args) || !args.active || args.cinematic == nullptr || commands == nullptr) return;
  SetCellFullScreenEffectsEnabled(false);
  commands->cellEffectsSuppressed = 1;
}

bool HideActorCommand::Read(ResourceInput& input) {
  return cinread::Name(input, creature_) && cinread::U8(input, hide_);
}

void HideActorCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  if (!args.active || creature_.IsEmpty()) return;
  CinematicCommandTrack* commands = track.AsCommandTrack();
  for (Creature* creature : SnapshotAllCreatures()) {
    if (creature->GetName() != creature_) continue;
    uint8_t hide = hide_ != 0;
    creature->SendMessage(CreatureMessage(kMsgHide, CreatureMessage::kModeTargeted, &hide));
    if (hide_ && commands != nullptr) commands->AddHiddenCreature(creature);
  }
}

bool FsfxCommand::Read(ResourceInput& input) {
  return cinread::Name(input, effect_) && ReadSlot(input, slot_) && cinread::F32(input, intensity_);
}

void FsfxCommand::Prepare(CinematicTrack&, ResourceRefArray& resources) {
  if (effect_.IsEmpty()) return;
  if (FullScreenEffect* effect = FullScreenEffectManager::GetEffect(effect_)) resources.Add(RefPtr<RefObject>(effect));
}

void FsfxCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!args.active || commands == nullptr) return;
  commands->effects[slot_].Reset();
  if (effect_.IsEmpty()) return;
  commands->effects[slot_] = FullScreenEffectManager::GetEffect(effect_);
  if (commands->effects[slot_]) commands->effectRamps[slot_] = LinearRamp{intensity_, intensity_, 0.0001f, 0.0f, 0, 0};
}

bool FsfxRampCommand::Read(ResourceInput& input) {
  return ReadSlot(input, slot_) && cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void FsfxRampCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsPlay(args) || !args.active || commands == nullptr) return;
  LinearRamp& ramp = commands->effectRamps[slot_];
  ramp.Retarget(ramp.Value(), target_, seconds_);
}

bool FullScreenBlurCommand::Read(ResourceInput& input) {
  return cinread::F32(input, target_) && cinread::F32(input, seconds_);
}

void FullScreenBlurCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicCommandTrack* commands = track.AsCommandTrack();
  if (!IsSeekOrPlay(args) || !args.active || commands == nullptr) return;
  commands->blurRamp.Retarget(commands->blurRamp.Value(), target_, seconds_);
}

bool OpenAnimStreamCommand::Read(ResourceInput& input) {
  String name;
  if (!cinread::Text(input, name) || !cinread::I32(input, parameter_)) return false;
  // The stream belongs to the creature class before the first '.'.
  const int32_t dot = name.Find(".");
  class_ = dot < 0 ? Symbol(name) : Symbol(String::SubString(name, 0, static_cast<uint32_t>(dot)));
  return true;
}

void OpenAnimStreamCommand::Prepare(CinematicTrack&, ResourceRefArray& resources) {
  CreatureFactoryType* factories = CreatureFactoryType::Get();
  CreatureFactory* factory = factories && !class_.IsEmpty() ? factories->FindFactory(class_) : nullptr;
  if (factory != nullptr) resources.Add(RefPtr<RefObject>(factory));
}

void OpenAnimStreamCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (CinematicCommandTrack* commands = track.AsCommandTrack()) commands->OpenAnimStream(class_, parameter_);
}

}  // namespace vrk
