#include "game/objects/SpreadBomb.h"

#include <cmath>

#include "collision/Overlap.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "game/objects/GameMessages.h"
#include "game/objects/LocalPlayerWarnings.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Squib.h"
#include "render/effects/EffectInstance.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "foundation/Math.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr const char* kReader = "spreadbomb";

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

vrk::WeakRef RefTo(vrk::Creature* creature) { return creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef(); }

vrk::EffectInstance* Effect(const vrk::WeakRef& handle) {
  return static_cast<vrk::EffectInstance*>(handle.Get<vrk::RefObject>());
}


// A bomb lies on the nearest surface within this reach.
constexpr float kSurfaceReach = 12.0f;

// Turns the bomb so that its frame's third axis is the normal of the
// nearest world surface; a bomb with no surface in reach keeps its turn.
void LieOnNearestSurface(vrk::Creature& bomb) {
  vrk::NearestSurface surface;
  if (!vrk::FindNearestWorldSurface(Xyz(bomb.GetPosition()), kSurfaceReach, surface, &bomb, 0xFFFFFFFFu)) return;
  vrk::Matrix frame;
  vrk::Matrix::FrameFromNormal(frame, surface.normal);
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, frame);
  bomb.SetOrientation(vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
}

}  // namespace

const SpreadBombTune* CheckSpreadBombTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<SpreadBombTune>(record, extent, reader);
  return t != nullptr && vrk::NameFits(t->loopSound, extent, reader) ? t : nullptr;
}

SpreadBomb::~SpreadBomb() { Release(); }

void SpreadBomb::Initialise(const void* parameters) {
  vrk::Creature* bomb = GetOwner();
  // Parameters from a record (a known extent) are a placed bomb's own; only
  // an object made by code is what a placer handed over.
  const SpreadBombSpawnParams* p = nullptr;
  if (parameters != nullptr && !GetParametersExtent().IsKnown())
    p = dynamic_cast<const SpreadBombSpawnParams*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  if (bomb == nullptr) return;
  if (p != nullptr) {
    owner_ = RefTo(p->owner);
    sourceId_ = p->sourceId;
    second_ = RefTo(p->second);
    squibClass_ = vrk::String(p->squibClass != nullptr ? p->squibClass : "");
    target_ = RefTo(p->target);
    if (p->blastContext != nullptr) {
      blastContext_ = p->blastContext;
      blastContext_->AddRef();
    }
    goOffWithHost_ = p->attachment.IsRelative();
    follower_.Init(bomb, p->attachment);
    fuseTime_ = p->fuseTime != nullptr ? *p->fuseTime : kDefaultFuse;
  }
  LieOnNearestSurface(*bomb);
  const SpreadBombTune* tune = CheckSpreadBombTune(GetClassData(), GetClassDataExtent(), kReader);
  if (tune != nullptr && tune->loopSound.raw() != 0)
    vrk::PlaySoundWithHandle(tune->loopSound.get(), &loopSound_, &bomb->GetPosition());
  if (p != nullptr && p->effect != nullptr && p->effect[0] != '\0') {
    const vrk::Vector3 at = goOffWithHost_ ? vrk::Vector3() : Xyz(bomb->GetPosition());
    if (vrk::EffectInstance* e = vrk::StartEffectWithParams(vrk::Symbol(p->effect), at, Xyz(bomb->GetOrientation()), nullptr))
      effect_ = vrk::WeakRef(e);
  }
  if (vrk::Creature* host = LiveHost()) {
    AttachedNotice notice;
    notice.attacher = owner_;
    notice.seconds = fuseTime_;
    SendGameMessage(host, notice);
    // The local player sees where the bomb sits on it.
    warned_ = WarnLocalPlayerOfBomb(host, bomb);
  }
  bomb->EnableMessageHook(vrk::Symbol("process_msg"));
  bomb->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  bomb->ForceProcess();
}

void SpreadBomb::RestoreState(const void*, vrk::StateReader& reader) {
  // A damaged save's timer that is not a number would never run out.
  fuseTimer_ = reader.ReadFloat(0.0f);
  if (!std::isfinite(fuseTimer_)) fuseTimer_ = 0.0f;
  if (reader.ReadBool(false)) {
    // A bomb saved after going off does not go off again.
    exploded_ = true;
    if (GetOwner() != nullptr) vrk::QueueCreatureDeletion(GetOwner());
  }
}

void SpreadBomb::SaveState(vrk::StateWriter& writer) {
  writer.WriteFloat(fuseTimer_);
  writer.WriteBool(exploded_);
}

bool SpreadBomb::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      fuseTimer_ += message.GetStep();
      if (fuseTimer_ > fuseTime_) Explode();
      return true;
    case vrk::kMsgEndOfTick:
      EndOfTick();
      return true;
    default:
      return false;
  }
}

vrk::Creature* SpreadBomb::LiveHost() const {
  constexpr uint32_t kGoing = vrk::Creature::kQueuedForDeletion | vrk::Creature::kUnbirthed;
  vrk::Creature* host = follower_.GetHost();
  if (host == nullptr || !host->IsInitialised()) return nullptr;
  return (host->GetStateWord() & kGoing) != 0 ? nullptr : host;
}

void SpreadBomb::EndOfTick() {
  vrk::Creature* bomb = GetOwner();
  if (goOffWithHost_ && LiveHost() == nullptr) Explode();
  follower_.Follow();
  const vrk::Vector4& at = bomb->GetPosition();
  if (loopSound_ != nullptr) loopSound_->SetPosition(at);
  if (vrk::EffectInstance* e = Effect(effect_)) e->SetPosition(Xyz(at), 0);
}

void SpreadBomb::Explode() {
  vrk::Creature* bomb = GetOwner();
  if (exploded_ || bomb == nullptr) return;
  exploded_ = true;
  vrk::Matrix frame;
  vrk::Matrix::FromEuler(frame, Xyz(bomb->GetOrientation()));
  const vrk::Vector3 direction(-frame.m[0][0], -frame.m[0][1], -frame.m[0][2]);
  const int32_t sourceRecord[2] = {0, sourceId_};
  SpawnAndDetonateSquib(bomb, squibClass_.CStr(), Xyz(bomb->GetPosition()), Xyz(bomb->GetOrientation()),
                        owner_.Get<vrk::Creature>(), sourceRecord, second_.Get<vrk::Creature>(), &direction,
                        &blastContext_, 0);
  vrk::QueueCreatureDeletion(bomb);
  if (vrk::Creature* host = LiveHost()) host->SendMessage(vrk::CreatureMessage(kBombGoneNoticeId, 0, nullptr));
  EndWarning();
}

void SpreadBomb::Release() {
  vrk::EffectHandle::Release(&effect_);
  vrk::ReleaseSoundHandle(&loopSound_);
  if (blastContext_ != nullptr) {
    blastContext_->Release();
    blastContext_ = nullptr;
  }
}

void SpreadBomb::Shutdown() {
  EndWarning();
  Release();
}

// The warning goes with the bomb rather than pointing at it forever.
void SpreadBomb::EndWarning() {
  if (!warned_) return;
  warned_ = false;
  EndLocalPlayerBombWarning();
}

vrk::Behavior* SpreadBombFactory(vrk::Creature*) { return new SpreadBomb; }

}  // namespace game
