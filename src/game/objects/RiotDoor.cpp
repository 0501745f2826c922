#include "game/objects/RiotDoor.h"

#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "game/objects/GameMessages.h"
#include "game/objects/LevelHelpers.h"
#include "game/objects/TeamGame.h"
#include "game/objects/TeamTint.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/Model.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace game {

namespace {

constexpr const char* kReader = "riot door";
constexpr float kPi = 3.14159265358979f;

const char* Name(const console::Ptr32<const char>& name) { return name.raw() != 0 ? name.get() : nullptr; }

}  // namespace

// A tune whose lists or names do not lie in its data is refused whole.
const RiotDoorParams* CheckRiotDoorParams(const void* p, const vrk::RecordExtent& extent) {
  const auto* params = vrk::CheckedRecord<RiotDoorParams>(p, extent, kReader);
  if (params == nullptr) return nullptr;
  if (!vrk::ListFits(params->teamItems, params->teamItemCount, extent, kReader, "team slots") ||
      !vrk::ListFits(params->fadeItems, params->fadeItemCount, extent, kReader, "fading slots"))
    return nullptr;
  for (const auto* name : {&params->openStart, &params->openHold, &params->openEnd, &params->closeStart,
                           &params->closeHold, &params->closeEnd, &params->promptClosed, &params->promptOpen,
                           &params->panelClass}) {
    if (!vrk::NameFits(*name, extent, kReader)) return nullptr;
  }
  return params;
}

RiotDoor::~RiotDoor() { vrk::ReleaseSoundHandle(&hold_); }

vrk::Creature* RiotDoor::GetPanel(int i) const { return panels_[i].Get<vrk::Creature>(); }

vrk::String RiotDoor::GetTypeName() const { return vrk::String("riotdoor"); }

// The team is the first word of the placement's record (0 without one).
void RiotDoor::Initialise(const void* parameters) {
  state_ = kUnset;
  collision_ = kNone;
  ramp_.reset();
  params_ = CheckRiotDoorParams(GetClassData(), GetClassDataExtent());
  const auto* team = vrk::CheckedRecord<int32_t>(parameters, GetParametersExtent(), kReader);
  team_ = team != nullptr ? *team : 0;
  MakePanels();
  const TeamGame* game = GetTeamGame();
  doorId_ = game != nullptr && game->doorId != nullptr ? game->doorId(GetOwner()) : 0;
  if (!IsNetworkGame()) {
    SetOpen(false);
    SetCollision(false, false);
    return;
  }
  if (game->registerDoor != nullptr) game->registerDoor(doorId_, GetOwner(), team_);
  Sync();
}

// Markers 1 and 2 of the door model's first part place the panels; the
// second faces the other way.
void RiotDoor::MakePanels() {
  vrk::Creature* owner = GetOwner();
  const char* panelClass = params_ != nullptr ? Name(params_->panelClass) : nullptr;
  const vrk::ModelSet* set = owner != nullptr ? owner->GetModelSet() : nullptr;
  const vrk::ModelSetModel* first = set != nullptr ? set->GetModel(0) : nullptr;
  const vrk::Model* part = first != nullptr && first->GetPartCount() > 0 ? first->parts[0].Get() : nullptr;
  if (panelClass == nullptr || part == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    const vrk::ModelPoint* marker = part->FindMarker(static_cast<uint16_t>(i + 1));
    if (marker == nullptr) continue;
    vrk::Vector3 at = marker->position;
    if (const vrk::Matrix* world = owner->GetWorldMatrix()) vrk::Matrix::TransformPoint(at, *world, marker->position);
    const vrk::Vector4& o = owner->GetOrientation();
    const vrk::Vector3 turn(o.x, o.y, o.z + (i == 1 ? kPi : 0.0f));
    vrk::Creature* panel = vrk::CreateCreature(panelClass, at, turn, vrk::Vector3(1.0f, 1.0f, 1.0f),
                                               new DoorSwitchRecord(owner), vrk::String(), nullptr, owner);
    if (panel != nullptr) panels_[i] = panel->GetWeakRef();
  }
}

bool RiotDoor::BarsLocalTeam() const {
  if (!IsNetworkGame()) return true;
  bool open = false, passable = false;
  const TeamGame* game = GetTeamGame();
  if (game->doorState == nullptr || !game->doorState(doorId_, open, passable)) return true;
  return !passable;
}

void RiotDoor::Sync() {
  const TeamGame* game = GetTeamGame();
  bool open = false, passable = false;
  if (!IsNetworkGame() || game->doorState == nullptr || !game->doorState(doorId_, open, passable)) return;
  SetOpen(open);
  SetCollision(open, passable);
}

void RiotDoor::SetCollision(bool open, bool friendly) {
  const Collision mode = open ? kOff : friendly ? kFriendly : kHostile;
  if (mode == collision_) return;
  collision_ = mode;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (mode == kOff) {
    vrk::DisableObjectCollision(owner);
    return;
  }
  vrk::EnableObjectCollision(owner);
  vrk::SetObjectCollisionFlags(owner, mode == kFriendly ? kFriendlyCategory : kHostileCategory, 0, -1);
}

vrk::Vector4 RiotDoor::ClosedColour() const { return TeamColour(team_); }

void RiotDoor::SetOpen(bool open) {
  if (open ? (state_ == kOpening || state_ == kOpen) : (state_ == kClosed || state_ == kClosing)) return;
  if (state_ == kOpening || state_ == kClosing) {
    ramp_.reset();
    vrk::StopSoundHandle(&hold_);
  }
  const vrk::Vector4 closed = ClosedColour();
  const vrk::Vector4 opened(closed.x, closed.y, closed.z, 0.0f);
  if (state_ == kUnset) {
    Apply(TeamTint::kApplyAll, open ? opened : closed);
    state_ = open ? kOpen : kClosed;
    return;
  }
  ramp_ = std::make_unique<vrk::TimedRamp>();
  ramp_->mode = vrk::TimedRamp::kOnceAndHold;
  ramp_->renderAnim = TeamTint::kApplyTeam;  // the apply mode the ramp hands on
  ramp_->from = open ? closed : opened;
  ramp_->to = open ? opened : closed;
  ramp_->value = ramp_->from;
  ramp_->rise = params_ != nullptr ? (open ? params_->openTime : params_->closeTime) : 0.0f;
  ramp_->active = 1;
  if (params_ != nullptr) {
    Play(open ? params_->openStart : params_->closeStart);
    if (const char* hold = Name(open ? params_->openHold : params_->closeHold))
      vrk::PlaySoundWithHandle(hold, &hold_, &GetOwner()->GetPosition());
  }
  state_ = open ? kOpening : kClosing;
}

// Mode 0: the team slots take the colour. Mode 1: the fading slots take it
// when they are team slots too, else white with its alpha.
void RiotDoor::Apply(int32_t mode, const vrk::Vector4& colour) {
  if (params_ == nullptr) return;
  vrk::Creature* owner = GetOwner();
  const int32_t* team = params_->teamItemCount > 0 ? params_->teamItems.get() : nullptr;
  auto isTeam = [&](int32_t slot) {
    for (int32_t i = 0; i < params_->teamItemCount; ++i)
      if (team[i] == slot) return true;
    return false;
  };
  if (mode == TeamTint::kApplyAll) {
    for (int32_t i = 0; i < params_->teamItemCount; ++i) SetSlotColour(owner, team[i], colour);
    return;
  }
  const int32_t* fade = params_->fadeItemCount > 0 ? params_->fadeItems.get() : nullptr;
  for (int32_t i = 0; i < params_->fadeItemCount; ++i) {
    SetSlotColour(owner, fade[i], isTeam(fade[i]) ? colour : vrk::Vector4(1.0f, 1.0f, 1.0f, colour.w));
  }
}

void RiotDoor::Update(float dt) {
  Sync();
  if ((state_ != kOpening && state_ != kClosing) || ramp_ == nullptr) return;
  if (ramp_->Update(nullptr, dt)) Apply(ramp_->renderAnim, ramp_->value);
  if (ramp_->mode < vrk::TimedRamp::kLoop && ramp_->elapsed >= ramp_->rise + ramp_->fall) EndFade();
}

void RiotDoor::EndFade() {
  const bool opening = state_ == kOpening;
  ramp_.reset();
  vrk::StopSoundHandle(&hold_);
  if (params_ != nullptr) Play(opening ? params_->openEnd : params_->closeEnd);
  state_ = opening ? kOpen : kClosed;
}

void RiotDoor::Play(const console::Ptr32<const char>& name) {
  if (const char* sound = Name(name)) vrk::PlaySound(sound, &GetOwner()->GetPosition());
}

bool RiotDoor::UsePrompt(const vrk::CreatureMessage& message) const {
  if (state_ == kUnset) return false;
  const bool closed = state_ == kClosed || state_ == kClosing;
  game::UsePrompt prompt;
  prompt.Reset();
  if (params_ != nullptr) prompt.LoadText(Name(closed ? params_->promptClosed : params_->promptOpen));
  prompt.button = closed ? 1 : 0;
  return AnswerUseInformation(prompt, message);
}

bool RiotDoor::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case UseInformationQuery::kId:
      return UsePrompt(message);
    case kHackCompleteId:
      if (const TeamGame* game = GetTeamGame(); IsNetworkGame() && game->requestDoorOpen != nullptr)
        game->requestDoorOpen(doorId_);
      return true;
    case HackQuery::kId:
      if (!BarsLocalTeam()) return false;
      if (auto* query = message.Payload<HackQuery>(); query != nullptr && params_ != nullptr)
        query->hackTime = params_->hackTime;
      return true;
    default:
      return false;
  }
}

void RiotDoor::Shutdown() {
  vrk::ReleaseSoundHandle(&hold_);
  ramp_.reset();
  if (const TeamGame* game = GetTeamGame(); IsNetworkGame() && game->unregisterDoor != nullptr)
    game->unregisterDoor(doorId_);
  for (vrk::WeakRef& panel : panels_) {
    if (vrk::Creature* creature = panel.Get<vrk::Creature>()) vrk::KillCreature(creature);
    panel.Reset();
  }
}

vrk::Behavior* RiotDoorFactory(vrk::Creature*) { return new RiotDoor; }

}  // namespace game
