#include "game/objects/TeamTint.h"

#include "game/objects/TeamGame.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

const char* Name(const console::Ptr32<const char>& name) { return name.raw() != 0 ? name.get() : nullptr; }

}  // namespace

const TeamTintParams* CheckTeamTintParams(const void* p, const vrk::RecordExtent& extent, const char* reader) {
  const auto* params = vrk::CheckedRecord<TeamTintParams>(p, extent, reader);
  if (params == nullptr) return nullptr;
  if (!vrk::ListFits(params->items, params->itemCount, extent, reader, "tint slots")) return nullptr;
  for (const auto* name : {&params->onStart, &params->onHold, &params->onEnd, &params->offStart, &params->offHold,
                           &params->offEnd}) {
    if (!vrk::NameFits(*name, extent, reader)) return nullptr;
  }
  return params;
}

void SetSlotColour(vrk::ModelSetInst* model, int32_t slot, const vrk::Vector4& colour) {
  if (model == nullptr) return;
  for (int32_t channel : {0, 1}) model->SetRenderAnimColor(slot, colour, channel);
}

TeamTint::TeamTint() = default;
TeamTint::~TeamTint() { vrk::ReleaseSoundHandle(&hold_); }

void TeamTint::Attach(const TeamTintParams* params, vrk::ModelSetInst* model) {
  params_ = params;
  model_ = model;
  Apply(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.0f), kApplyAll);
}

// A running ramp and hold sound are left as they are: Update no longer
// reaches them, and the destructor deletes the ramp.
void TeamTint::Detach() {
  params_ = nullptr;
  model_ = nullptr;
  state_ = kUnset;
}

void TeamTint::Apply(const vrk::Vector4& colour, int32_t mode) {
  if (mode == kApplyAll) {
    SetSlotColour(model_, -1, colour);
    alpha_ = colour.w;
  }
  if (params_ == nullptr || params_->itemCount <= 0) return;
  const vrk::Vector4 team = TeamColour(team_);
  const int32_t* items = params_->items.get();
  for (int32_t i = 0; i < params_->itemCount; ++i) {
    if (items[i] != 0) SetSlotColour(model_, items[i], vrk::Vector4(team.x, team.y, team.z, alpha_));
  }
}

void TeamTint::SetOn(bool on) {
  if (on ? (state_ == kOn || state_ == kFadingOn) : (state_ == kOff || state_ == kFadingOff)) return;
  if (state_ == kFadingOff || state_ == kFadingOn) {
    ramp_.reset();
    vrk::StopSoundHandle(&hold_);
  }
  if (state_ == kUnset) {
    Apply(vrk::Vector4(1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f), kApplyAll);
    state_ = on ? kOn : kOff;
    return;
  }
  ramp_ = std::make_unique<vrk::TimedRamp>();
  ramp_->mode = vrk::TimedRamp::kOnceAndHold;
  ramp_->renderAnim = kApplyAll;  // the apply mode the ramp hands on
  ramp_->from = vrk::Vector4(1.0f, 1.0f, 1.0f, on ? 0.0f : 1.0f);
  ramp_->to = vrk::Vector4(1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f);
  ramp_->value = ramp_->from;
  ramp_->rise = params_ != nullptr ? (on ? params_->onTime : params_->offTime) : 0.0f;
  ramp_->active = 1;
  if (params_ != nullptr) {
    PlayAtModel(Name(on ? params_->onStart : params_->offStart));
    const vrk::Vector4 at = ModelPosition();
    if (const char* hold = Name(on ? params_->onHold : params_->offHold)) vrk::PlaySoundWithHandle(hold, &hold_, &at);
  }
  state_ = on ? kFadingOn : kFadingOff;
}

void TeamTint::SetTeam(int32_t team) {
  if (team == team_) return;
  team_ = team;
  Apply(vrk::Vector4(), kApplyTeam);
}

void TeamTint::Update(float dt) {
  if ((state_ != kFadingOff && state_ != kFadingOn) || ramp_ == nullptr) return;
  if (ramp_->Update(nullptr, dt)) Apply(ramp_->value, ramp_->renderAnim);
  if (ramp_->mode < vrk::TimedRamp::kLoop && ramp_->elapsed >= ramp_->rise + ramp_->fall) EndFade();
}

void TeamTint::EndFade() {
  const bool on = state_ == kFadingOn;
  ramp_.reset();
  vrk::StopSoundHandle(&hold_);
  if (params_ != nullptr) PlayAtModel(Name(on ? params_->onEnd : params_->offEnd));
  state_ = on ? kOn : kOff;
}

void TeamTint::PlayAtModel(const char* name) {
  if (name == nullptr) return;
  const vrk::Vector4 at = ModelPosition();
  vrk::PlaySound(name, &at);
}

vrk::Vector4 TeamTint::ModelPosition() const {
  const vrk::Matrix* world = model_ != nullptr ? model_->GetTransform() : nullptr;
  if (world == nullptr) return vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
  return vrk::Vector4(world->m[3][0], world->m[3][1], world->m[3][2], 1.0f);
}

}  // namespace game
