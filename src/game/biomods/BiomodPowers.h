// The five biomod powers: how the player's biomod set makes them, and what
// they share: the screen-effect sequence each shows while on, and the
// parameters the two screen distortions (cloak, ripples) answer.
#pragma once
#include <cstdint>

#include "game/player/PlayerBiomods.h"
#include "render/screen/ScreenGrid.h"
#include "world/environment/VisionMode.h"

namespace game {

// Makes the power object of a type (null for a type without a class).
Biomod* CreateBiomodPower(int32_t type, const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
// Installs the powers into the player's biomod set.
void InstallBiomodPowers();

// A screen-effect sequence of the tune, read once; a missing or bad one
// shows nothing.
class ScreenSequence {
 public:
  ScreenSequence() = default;
  // The view effects keep the definition while it shows: it ends at once.
  ~ScreenSequence();
  ScreenSequence(const ScreenSequence&) = delete;
  ScreenSequence& operator=(const ScreenSequence&) = delete;
  void Read(const PlayerTune* tune, uint32_t at);
  // Starts it at weight 1 in the view effects; Stop fades it out.
  void Start() const;
  void Stop() const;
  bool IsValid() const { return valid_; }
  const vrk::VisionFlashDef* Def() const { return valid_ ? &def_ : nullptr; }

 private:
  bool valid_ = false;
  vrk::VisionFlashDef def_;
};

// What both distortions answer the scene for a parameter number: 0 -> 0,
// 3 -> 0, 4 -> 1, 9 and 10 -> 32 (the grid), 20 -> 1. False for every other
// number (19, the grid point function, included), which is the scene's.
bool DistortionParameter(int32_t number, float& value);
inline constexpr int32_t kDistortionGrid = 32;

// A distortion's grid point function, answered to the screen-grid pass
// (parameter 19) beside the parameters above.
struct ScreenDistortion {
  vrk::ScreenGridVertexFn point;
};
// The screen-grid pass's query of a distortion (user: the ScreenDistortion).
uintptr_t DistortionQuery(int32_t code, void* user);
// Registers the distortion as a draw callback of the world scene; the
// slot, or -1 without a scene or a free slot.
int32_t AddScreenDistortion(const ScreenDistortion& distortion);
// Removes the callback of a slot of 0 or more and sets it to -1.
void RemoveScreenDistortion(int32_t& slot);

}  // namespace game
