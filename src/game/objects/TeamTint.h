// The team tint: colours a model two ways at once. The whole model carries
// white whose alpha fades between 0 (off) and 1 (on), and a list of its
// colour slots carries the team's colour with the same alpha. Each fade
// plays a start sound, holds a looping sound while it runs and plays an end
// sound when it finishes.
#pragma once
#include <cstdint>
#include <memory>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "world/creatures/TimedRamp.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class ModelSetInst;
class SoundInst;
}  // namespace vrk

namespace game {

// The tune record (44 bytes; its first word is not read).
struct TeamTintParams {
  uint32_t unused0;
  console::Ptr32<const int32_t> items;  // colour slots that take the team colour (0: skipped)
  int32_t itemCount;
  float onTime;
  console::Ptr32<const char> onStart;
  console::Ptr32<const char> onHold;
  console::Ptr32<const char> onEnd;
  float offTime;
  console::Ptr32<const char> offStart;
  console::Ptr32<const char> offHold;
  console::Ptr32<const char> offEnd;
};
static_assert(sizeof(TeamTintParams) == 44);

// The record at p when it, its slot list and its sound names lie in the
// extent; null (reported) otherwise.
const TeamTintParams* CheckTeamTintParams(const void* p, const vrk::RecordExtent& extent, const char* reader);

// Sets colour slot `slot` (-1: every slot) of the model on both colour
// channels.
void SetSlotColour(vrk::ModelSetInst* model, int32_t slot, const vrk::Vector4& colour);

class TeamTint {
 public:
  enum State : int32_t { kUnset = 0, kOff = 1, kFadingOff = 2, kOn = 3, kFadingOn = 4 };
  // Apply modes: 0 the whole model and then the team slots, 1 the team
  // slots only.
  static constexpr int32_t kApplyAll = 0;
  static constexpr int32_t kApplyTeam = 1;

  TeamTint();
  ~TeamTint();
  TeamTint(const TeamTint&) = delete;
  TeamTint& operator=(const TeamTint&) = delete;

  // Keeps both (params checked by CheckTeamTintParams) and shows white with
  // alpha 0 at once.
  void Attach(const TeamTintParams* params, vrk::ModelSetInst* model);
  // Forgets parameters, model and state; no colour change, no sound.
  void Detach();
  void SetOn(bool on);
  // A new team re-applies the team colour with the current alpha.
  void SetTeam(int32_t team);
  void Update(float dt);
  void Apply(const vrk::Vector4& colour, int32_t mode);

  State GetState() const { return state_; }
  bool IsAttached() const { return params_ != nullptr; }
  float GetAlpha() const { return alpha_; }
  int32_t GetTeam() const { return team_; }
  const vrk::TimedRamp* GetRamp() const { return ramp_.get(); }

 private:
  void EndFade();
  void PlayAtModel(const char* name);
  vrk::Vector4 ModelPosition() const;

  const TeamTintParams* params_ = nullptr;
  vrk::ModelSetInst* model_ = nullptr;
  std::unique_ptr<vrk::TimedRamp> ramp_;
  vrk::SoundInst* hold_ = nullptr;
  State state_ = kUnset;
  float alpha_ = 0.0f;
  int32_t team_ = -1;
};

}  // namespace game
