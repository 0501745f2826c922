#include "game/objects/ModelHelpers.h"

#include <cfloat>

#include "anim/AnimController.h"
#include "cinematics/CameraManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/ModelSetInst.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

// Asks the player for those models (null: the default); true when the
// player took the request.
bool AskPlayer(const void* models) {
  AttachedModels request;
  request.models = models;
  return SendGameMessage(vrk::GetPlayerCreature(), request);
}

}  // namespace

// The helper runs every frame until the player has taken the request.
void ChangeModelHelper::Initialise(const void* parameters) {
  model_ = parameters;
  requested_ = false;
  if (vrk::Creature* owner = GetOwner()) owner->ForceProcessFrameDt();
}

bool ChangeModelHelper::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  TryRequest();
  return true;
}

// Nothing until there is a player; once it accepts, processing stops.
void ChangeModelHelper::TryRequest() {
  if (model_ == nullptr || requested_ || !AskPlayer(model_)) return;
  requested_ = true;
  if (vrk::Creature* owner = GetOwner()) owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

void ChangeModelHelper::Shutdown() {
  if (requested_) AskPlayer(nullptr);
}

vrk::Behavior* ChangeModelHelperFactory(vrk::Creature*) { return new ChangeModelHelper; }

// ---------------------------------------------------------------------------
// Texture scroller

const TextureAnimScrollTune* CheckTextureAnimScrollTune(const void* record, const vrk::RecordExtent& extent,
                                                        const char* reader) {
  const auto* t = vrk::CheckedRecord<TextureAnimScrollTune>(record, extent, reader);
  if (t == nullptr) return nullptr;
  if (t->entryCount < 0) {
    vrk::ReportError("%s: entry count %d is negative\n", reader, t->entryCount);
    return nullptr;
  }
  if (t->entryCount > 0 && vrk::CheckedRecords(t->entries, t->entryCount, extent, reader, "entries") == nullptr)
    return nullptr;
  if (t->trackName.raw() != 0 && vrk::CheckedText(t->trackName, extent, reader) == nullptr) return nullptr;
  return t;
}

void TextureAnimScroll::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  if (vrk::AnimController* anim = owner->GetAnimationInstance())
    anim->PlayAnimation(vrk::Symbol("default"), owner, 0);
  const TextureAnimScrollTune* tune = CheckTextureAnimScrollTune(GetClassData(), GetClassDataExtent(),
                                                                 "textureanimscroll");
  if (tune != nullptr) {
    StartEntries(*tune);
    SetUpTrigger(*tune);
  }
  owner->SetOutOfWorld(false);
}

void TextureAnimScroll::StartEntries(const TextureAnimScrollTune& tune) {
  if (tune.entryCount == 0) return;
  vrk::ModelSetInst* model = vrk::GetModelSetInst(GetOwner());
  queue_ = std::make_unique<vrk::ModelAnimQueue>(model);
  for (int32_t i = 0; i < tune.entryCount; ++i) {
    const TextureAnimEntry& e = tune.entries.get()[i];
    if (e.animate == 1) {
      const int32_t length = model != nullptr ? model->GetRenderAnimLength(e.channel) : 0;
      int32_t start = e.startFrame;
      // A model without frames on the channel leaves the start frame alone.
      if (length > 0 && (start < 0 || start >= length)) start = static_cast<int32_t>(vrk::GetRandom().Next() % length);
      queue_->Schedule(e.renderAnim, e.channel, 0, static_cast<float>(e.playback));
      queue_->Overrides().Remove(start, e.channel);
    }
    if (e.scroll == 1)
      queue_->Overrides().Set(0, e.scrollKey, e.channel, e.vector[0], e.vector[1], e.vector[2]);
  }
}

// Thresholds a little either side of the distance, so that a camera near
// it does not fire the track on every frame.
void TextureAnimScroll::SetUpTrigger(const TextureAnimScrollTune& tune) {
  const float d = tune.triggerDistance * tune.triggerDistance;
  track_ = tune.trackName.raw() != 0 ? vrk::Symbol(tune.trackName.get()) : vrk::Symbol();
  mode_ = tune.triggerMode;
  firstFrame_ = true;
  first_ = second_ = d;
  if (mode_ == kApproach) {
    last_ = 0.0f;
    first_ = d * 1.05f;
    second_ = d * 0.95f;
  } else if (mode_ == kLeave) {
    last_ = FLT_MAX;
    first_ = d * 0.95f;
    second_ = d * 1.05f;
  }
}

bool TextureAnimScroll::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  const vrk::CameraManager* cameras = vrk::CameraManager::Get();
  const vrk::Creature* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
  Step(message.GetStep(), camera != nullptr ? &camera->GetPosition() : nullptr);
  return true;
}

void TextureAnimScroll::Step(float dt, const vrk::Vector4* camera) {
  vrk::Creature* owner = GetOwner();
  if (owner->GetAnimationInstance() != nullptr) {
    float step = dt;
    owner->AdvanceAnimation(&step);
    owner->ApplyReferenceTransform();
  }
  if (queue_) queue_->Update(dt);
  if ((mode_ == kApproach || mode_ == kLeave) && camera != nullptr) {
    const vrk::Vector4& at = owner->GetPosition();
    const float dx = camera->x - at.x, dy = camera->y - at.y, dz = camera->z - at.z;
    Trigger(dx * dx + dy * dy + dz * dz);
  }
  firstFrame_ = false;
}

// Approach: crossing outward past the first threshold, or inward past the
// second; leave: the same with the directions swapped.
void TextureAnimScroll::Trigger(float c) {
  const bool approach = mode_ == kApproach;
  const bool pastFirst = approach ? (c >= first_ && (last_ < first_ || firstFrame_))
                                  : (c <= first_ && (last_ > first_ || firstFrame_));
  const bool pastSecond = approach ? (c <= second_ && (last_ > second_ || firstFrame_))
                                   : (c >= second_ && (last_ < second_ || firstFrame_));
  if (pastFirst)
    Cross();
  else if (pastSecond)
    PlayTrack();
  last_ = c;
}

void TextureAnimScroll::Cross() {
  if (firstFrame_)
    GetOwner()->SetOutOfWorld(true);
  else
    PlayTrack();
}

// The named track: one key that brings the model to full colour at once
// (and so back into the world), with the name for the object's behaviours
// and script.
void TextureAnimScroll::PlayTrack() {
  vrk::PathTrackPayload track;
  track.trackName = track_;
  track.durations.Add(0.0f);
  track.values.Add(vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &track));
}

vrk::Behavior* TextureAnimScrollFactory(vrk::Creature*) { return new TextureAnimScroll; }

}  // namespace game
