// The commands that act on the actor whose track holds them.
#include <cmath>

#include "cinematics/Cinematic.h"
#include "cinematics/CinematicCommands.h"
#include "cinematics/CinematicHost.h"
#include "cinematics/CommandTrack.h"
#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/ModelAnimQueue.h"
#include "collision/CollisionRegistration.h"
#include "foundation/ResourceInput.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureShadow.h"

namespace vrk {
namespace {

constexpr uint32_t kMsgTurnPlayer = 0x3002D;

bool IsPlay(const CinematicCommandArgs& args) { return args.mode == CinematicCommandArgs::kModePlay; }
bool IsSeekOrPlay(const CinematicCommandArgs& args) {
  return args.mode == CinematicCommandArgs::kModeSeek || args.mode == CinematicCommandArgs::kModePlay;
}

bool Send(Creature* creature, uint32_t id, void* payload) {
  return creature != nullptr && creature->SendMessage(CreatureMessage(id, CreatureMessage::kModeTargeted, payload));
}

}  // namespace

bool EffectOnceCommand::Read(ResourceInput& input) {
  return cinread::Name(input, effect_) && cinread::I32(input, slot_) && slot_ >= 0 && slot_ < kCinematicSlots &&
         cinread::I32(input, node_) && cinread::U8(input, follow_);
}

void EffectOnceCommand::Prepare(CinematicTrack&, ResourceRefArray& resources) {
  if (effect_.IsEmpty()) return;
  if (RefPtr<EffectFactory> factory = EffectManager::FindFactory(effect_)) resources.Add(RefPtr<RefObject>(factory.Get()));
}

void EffectOnceCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (!IsSeekOrPlay(args) || actor == nullptr) return;
  WeakRef& slot = actor->effectSlots[slot_];
  EffectHandle::Release(&slot);  // a live effect ends by itself
  if (effect_.IsEmpty()) return;
  const Vector3 at = actor->GetPathPosition(args.time, args.cinematic);
  EffectInstance* effect = StartEffectWithParams(effect_, at, Vector3(), nullptr);
  if (effect == nullptr) return;
  slot = WeakRef(effect);
  if (Creature* own = actor->GetOwnCreature()) {
    const Vector3 zero;
    AttachEffectToNode(AttachmentList::Get(), own, effect, node_, zero, zero, follow_ ? nullptr : &zero);
  }
}

bool CinematicSoundCommand::Read(ResourceInput& input) {
  return cinread::Name(input, sound_) && cinread::I32(input, slot_) && slot_ >= 0 && slot_ < kCinematicSlots &&
         cinread::F32(input, volume_);
}

void CinematicSoundCommand::Prepare(CinematicTrack&, ResourceRefArray& resources) {
  SoundManager* manager = GetSoundManager();
  if (Sound* sound = manager ? manager->FindSound(sound_) : nullptr) resources.Add(RefPtr<RefObject>(sound));
}

void SoundOnceCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (!IsPlay(args) || actor == nullptr) return;
  SoundInst*& slot = actor->soundSlots[slot_];
  if (slot != nullptr) slot->Release();
  slot = nullptr;
  SoundManager* manager = GetSoundManager();
  Sound* sound = manager ? manager->FindSound(sound_) : nullptr;
  if (sound == nullptr) return;
  slot = sound->CreateInstance(nullptr);
  if (slot == nullptr) return;
  const Vector3 at = actor->GetPathPosition(args.time, args.cinematic);
  slot->SetPosition(Vector4(at.x, at.y, at.z, 1.0f));
  slot->SetVolume(volume_);
  slot->Start();
}

namespace {

CreatureFactory* FindFactory(const Symbol& name) {
  CreatureFactoryType* factories = CreatureFactoryType::Get();
  return factories && !name.IsEmpty() ? factories->FindFactory(name) : nullptr;
}

}  // namespace

bool CinematicAnimCommand::Read(ResourceInput& input) {
  return cinread::Name(input, animation_) && cinread::Name(input, source_) && cinread::I32(input, sourceKind_) &&
         cinread::U8(input, wait_) && cinread::U8(input, move_);
}

void CinematicAnimCommand::Prepare(CinematicTrack& track, ResourceRefArray& resources) {
  if (sourceKind_ != kSourceReel && sourceKind_ != kSourceFactory) return;
  const Symbol& factoryName = sourceKind_ == kSourceReel ? track.GetCreatureClass() : source_;
  if (CreatureFactory* factory = FindFactory(factoryName)) resources.Add(RefPtr<RefObject>(factory));
  RefPtr<AnimationRef> animation = CinematicSourceAnimation(sourceKind_, animation_, source_, track.GetCreatureClass());
  if (animation) resources.Add(RefPtr<RefObject>(animation.Get()));
}

void CinematicAnimCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* creature = actor ? actor->GetCreature() : nullptr;
  AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr;
  if (controller == nullptr) return;
  if (wait_ && actor->playingAnimation) {
    // Started by the actor's step when the running animation ends.
    actor->pending = 1;
    actor->pendingAnimation = animation_;
    actor->pendingMove = move_;
    actor->looping = 0;
    actor->pendingLooping = looping_;
    if (!looping_) {
      actor->pendingSource = source_;
      actor->pendingSourceKind = sourceKind_;
    }
    return;
  }
  actor->PlayAnimation(sourceKind_, animation_, source_, looping_, move_);
}

bool AugsCommand::Read(ResourceInput& input) {
  return cinread::I32(input, value_) && cinread::U8(input, first_) && cinread::U8(input, second_);
}

void AugsCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (actor == nullptr) return;
  AugsPayload payload{first_ != 0, second_ != 0, value_, 0};
  Send(actor->GetCreature(), kMsgAugs, &payload);
}

void LinkCreatureCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (actor == nullptr || actor->GetOwnCreature() != nullptr) return;
  Creature* creature = FindCreatureByName(name_, nullptr);
  actor->SetLinkedCreature(creature);
  if (creature != nullptr) DisableObjectCollision(creature);
}

void RotatePlayerCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* player = GetPlayerCreature();
  if (!IsPlay(args) || !args.active || actor == nullptr || player == nullptr) return;
  const Vector3 at = actor->GetPathPosition(args.time, args.cinematic);
  const Vector4& from = player->GetPosition();
  alignas(16) Vector4 rotation = player->GetOrientation();
  rotation.z = std::atan2(at.y - from.y, at.x - from.x);
  Send(player, kMsgTurnPlayer, &rotation);
}

void FloorCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (CinematicActorTrack* actor = track.AsActorTrack()) actor->floor = GetFlag();
}

void HideCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (Creature* creature = actor ? actor->GetCreature() : nullptr) creature->SetOutOfWorld(GetFlag());
}

bool FlashCommand::Read(ResourceInput& input) {
  return cinread::F32(input, seconds_) && cinread::Colour(input, colour_) && cinread::F32(input, radius_) &&
         cinread::U8(input, attached_);
}

void FlashCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (!IsSeekOrPlay(args) || args.host == nullptr || actor == nullptr) return;
  const Vector3 at = actor->GetPathPosition(args.time, args.cinematic);
  args.host->Flash(at, colour_, attached_ != 0, actor->GetCreature(), radius_, seconds_);
}

void TargetCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* creature = actor ? actor->GetOwnCreature() : nullptr;
  if (creature == nullptr) return;
  Creature* target = nullptr;
  const int32_t index = args.cinematic ? args.cinematic->FindTrackIndex(name_) : -1;
  if (index >= 0) {
    CinematicActorTrack* other = args.cinematic->GetTrack(index)->AsActorTrack();
    target = other ? other->GetOwnCreature() : nullptr;
    if (target == nullptr) return;
  }
  Send(creature, message_, &target);
}

bool ModulateCommand::Read(ResourceInput& input) {
  return cinread::F32(input, seconds_) && cinread::Colour(input, colour_);
}

void ModulateCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (IsSeekOrPlay(args) && actor != nullptr) actor->Modulate(colour_, seconds_);
}

namespace {

AnimationInst* SkeletonOf(Creature* creature) { return creature ? creature->GetSkeletonInstance() : nullptr; }

bool ReadNode(ResourceInput& input, int32_t& node) {
  return cinread::I32(input, node) && node >= AttachToBoneCommand::kNone && node <= 0xFFFF;
}

}  // namespace

bool AttachToBoneCommand::Read(ResourceInput& input) {
  return cinread::FileSymbol(input, other_) && ReadNode(input, first_) && ReadNode(input, second_);
}

void AttachToBoneCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* own = actor ? actor->GetOwnCreature() : nullptr;
  if (own == nullptr) return;
  AnimationInst* skeleton = SkeletonOf(own);
  if (second_ == kNone) {
    if (skeleton != nullptr) skeleton->ClearBoneConstraint();
    actor->boneConstrained = 0;
    return;
  }
  CinematicActorTrack* other = args.cinematic ? args.cinematic->FindActorTrack(other_) : nullptr;
  AnimationInst* target = other ? SkeletonOf(other->GetOwnCreature()) : nullptr;
  if (other == nullptr || other->GetOwnCreature() == nullptr || skeleton == nullptr || target == nullptr) return;
  // A first node of -1 names no bone of the target, which pins nothing.
  skeleton->SetBoneConstraint(target, static_cast<uint16_t>(first_), static_cast<uint16_t>(second_), nullptr,
                              nullptr);
  actor->boneConstrained = 1;
}

void ShadowCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* own = actor ? actor->GetOwnCreature() : nullptr;
  if (own == nullptr || (own->GetStateWord() & Creature::kHasController) == 0) return;
  if (auto* shadow = dynamic_cast<ShadowController*>(own->GetController())) shadow->SetEnabled(GetFlag());
}

void StreamAnimCommand::Execute(CinematicTrack& track, const CinematicCommandArgs& args) {
  CinematicActorTrack* actor = track.AsActorTrack();
  Creature* creature = actor ? actor->GetCreature() : nullptr;
  AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr;
  CinematicCommandTrack* commands = args.cinematic ? args.cinematic->GetCommandTrack() : nullptr;
  if (controller == nullptr || commands == nullptr) return;
  RefPtr<AnimationRef> animation = commands->FindStreamAnimation(name_);
  if (!animation) return;
  creature->ClearSecondFlagBits(Creature::kAnimBoundsA | Creature::kAnimBoundsB);
  controller->PlayAnimationRef(animation.Get(), creature, 0);
  actor->playingAnimation = 1;
  actor->looping = 0;
  // The streamed pose moves the model where the creature stands still.
  if (auto* lighting = dynamic_cast<CreatureLighting*>(creature->GetComponent(kComponentLighting))) {
    lighting->SetModeBits(lighting->GetModeBits() | CreatureLighting::kEvenWhenStill);
  }
}

namespace {

// The own creature's texture-animation queue, or null.
ModelAnimQueue* TextureQueue(CinematicTrack& track) {
  CinematicActorTrack* actor = track.AsActorTrack();
  return actor ? actor->GetTextureQueue() : nullptr;
}

}  // namespace

bool TextureScrollCommand::Read(ResourceInput& input) {
  return cinread::F32(input, first_) && cinread::F32(input, second_) && cinread::I32(input, channel_);
}

void TextureScrollCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (ModelAnimQueue* queue = TextureQueue(track)) queue->Overrides().Set(0, kScrollKey, channel_, first_, second_, 0.0f);
}

bool TextureAnimateCommand::Read(ResourceInput& input) {
  return cinread::F32(input, value_) && cinread::I32(input, channel_);
}

void TextureAnimateCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (ModelAnimQueue* queue = TextureQueue(track)) queue->Schedule(ModelAnimQueue::kLoop, channel_, 0, value_);
}

bool TextureSetFrameCommand::Read(ResourceInput& input) {
  return cinread::I32(input, key_) && cinread::I32(input, id_);
}

void TextureSetFrameCommand::Execute(CinematicTrack& track, const CinematicCommandArgs&) {
  if (ModelAnimQueue* queue = TextureQueue(track)) queue->Overrides().Remove(key_, id_);
}

}  // namespace vrk
