// The player's controller step: the logical buttons and sticks of the
// game's on-foot input map read into PlayerData each process step, the
// local and world move direction, and the view's turn and pitch.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"

class InputMap;

namespace game {


// Logical ids of the input mapping the player reads.
namespace PlayerInputId {
inline constexpr int32_t kForward = 40;
inline constexpr int32_t kBackward = 41;
inline constexpr int32_t kStrafeLeft = 42;
inline constexpr int32_t kStrafeRight = 43;
inline constexpr int32_t kStickWalk = 0;
inline constexpr int32_t kStickStrafe = 1;
inline constexpr int32_t kStickPitch = 2;
inline constexpr int32_t kStickTurn = 3;
inline constexpr int32_t kMouseYaw = 40;
inline constexpr int32_t kMousePitch = 41;
// The inventory buttons, in InventoryButton order.
inline constexpr int32_t kInventoryButtons[kInventoryButtonCount] = {12, 13, 14, 11, 9};
// "BUT_PlayerInventory".
inline constexpr int32_t kInventory = 1;
// "BUT_PlayerMeleeDown" and "BUT_PlayerMeleePress", in MeleeInput order.
inline constexpr int32_t kMeleeButtons[2] = {15, 16};
}  // namespace PlayerInputId

// What one frame of input reads: the 13 logical buttons and six sticks.
struct PlayerInputFrame {
  bool buttons[kPlayerButtonCount] = {};
  float strafe = 0.0f, walk = 0.0f, turn = 0.0f, pitch = 0.0f;
  float mouseYaw = 0.0f, mousePitch = 0.0f;
  bool inventory[kInventoryButtonCount] = {};
  bool melee[2] = {};
  bool inventoryButton = false;  // "BUT_PlayerInventory"
};
// The frame a map reads (a null map reads nothing).
PlayerInputFrame ReadInputFrame(const InputMap* map);

// The game's input mapping as the player sees it. The application installs
// it (it owns the input maps); without one the player reads no input.
class PlayerControls {
 public:
  virtual ~PlayerControls() = default;
  // Selects the input set: 1 on foot, 0 stops input.
  virtual void SetControlScheme(int32_t set) = 0;
  // This frame's buttons and sticks of the on-foot set.
  virtual PlayerInputFrame ReadFrame() = 0;
};
void SetPlayerControls(PlayerControls* controls);
PlayerControls* GetPlayerControls();

// The player's look settings: the sensitivity the look sticks are scaled
// by and whether the pitch is inverted.
struct LookSettings {
  float sensitivity = 1.0f;
  bool inverted = false;
};
// The settings the UI data store holds (value 6 non-zero: inverted; float
// 12: the sensitivity, 1 when absent); the defaults without a store.
LookSettings ReadLookSettings();
inline constexpr uint32_t kInvertLookValue = 6;
inline constexpr uint32_t kLookSensitivityValue = 12;

// The controller step: edges, the three timers, the axes (the look axes
// scaled by the sensitivity, the pitch negated when inverted), look-hold
// and mouse look.
void ApplyPlayerInput(PlayerData& data, const PlayerTune& tune, const PlayerInputFrame& frame, float realFrameTime,
                      const LookSettings& look = LookSettings());

// Local direction (+x forward, +y left), normalised, also kept in
// lastMoveInput; the sticks win over the buttons, forward over backward and
// left over right.
vrk::Vector3 GetLocalMoveDirection(PlayerData& data);
// The local direction turned about z by yaw; zero without input.
vrk::Vector3 GetWorldMoveDirection(PlayerData& data, float yaw);

// Moves speed towards target by at most (acceleration or, towards zero or
// against the current sign, deceleration) x dt.
float SmoothLookSpeed(float speed, float target, const PlayerTune& tune, float dt);
// The view step of a live player: the turn (with the look-hold ramp and
// dead zone) and pitch speeds, the yaw change (returned) and viewPitch.
float TurnAndPitchView(PlayerData& data, const PlayerTune& tune, float dt);
// The view of a dead player: viewPitch + viewPitchOffset returns towards 0
// by at most the pitch rate x dt, and snaps to 0 below 0.0001.
void ReturnViewPitch(PlayerData& data, const PlayerTune& tune, float dt);

}  // namespace game
