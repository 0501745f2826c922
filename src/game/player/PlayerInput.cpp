#include "game/player/PlayerInput.h"

#include <algorithm>
#include <cmath>

#include "foundation/Math.h"
#include "platform/InputMap.h"
#include "ui/UIDataStore.h"

namespace game {

namespace {

PlayerControls* s_controls = nullptr;

// Input ids of the buttons 4-11.
constexpr int32_t kButtonIds[kPlayerButtonCount] = {-1, -1, -1, -1, 3, 4, 5, 6, 7, 8, 2, 10, -1};

namespace T = PlayerTuneOffset;

}  // namespace

void SetPlayerControls(PlayerControls* controls) { s_controls = controls; }
PlayerControls* GetPlayerControls() { return s_controls; }

PlayerInputFrame ReadInputFrame(const InputMap* map) {
  PlayerInputFrame f;
  if (map == nullptr) return f;
  const bool forward = map->IsDown(PlayerInputId::kForward), backward = map->IsDown(PlayerInputId::kBackward);
  const bool left = map->IsDown(PlayerInputId::kStrafeLeft), right = map->IsDown(PlayerInputId::kStrafeRight);
  f.buttons[kButtonForward] = forward && !backward;
  f.buttons[kButtonBackward] = backward && !forward;
  f.buttons[kButtonStrafeLeft] = left && !right;
  f.buttons[kButtonStrafeRight] = right && !left;
  for (int b = kButtonAttack; b <= kButtonScopeZoom; ++b) f.buttons[b] = map->IsDown(kButtonIds[b]);
  f.strafe = map->GetAxis(PlayerInputId::kStickStrafe);
  f.walk = map->GetAxis(PlayerInputId::kStickWalk);
  f.turn = map->GetAxis(PlayerInputId::kStickTurn);
  f.pitch = map->GetAxis(PlayerInputId::kStickPitch);
  f.mouseYaw = map->GetAxis(PlayerInputId::kMouseYaw);
  f.mousePitch = map->GetAxis(PlayerInputId::kMousePitch);
  for (int b = 0; b < kInventoryButtonCount; ++b) f.inventory[b] = map->IsDown(PlayerInputId::kInventoryButtons[b]);
  for (int b = 0; b < 2; ++b) f.melee[b] = map->IsDown(PlayerInputId::kMeleeButtons[b]);
  f.inventoryButton = map->IsDown(PlayerInputId::kInventory);
  return f;
}

LookSettings ReadLookSettings() {
  LookSettings look;
  const UIDataStore* store = UIDataStore::Get();
  if (store == nullptr) return look;
  if (const UIIntValue* inverted = store->GetValue(kInvertLookValue)) look.inverted = inverted->current != 0;
  if (const UIFloatValue* sensitivity = store->GetFloat(kLookSensitivityValue)) look.sensitivity = sensitivity->current;
  return look;
}

void ApplyPlayerInput(PlayerData& d, const PlayerTune& tune, const PlayerInputFrame& f, float realFrameTime,
                      const LookSettings& look) {
  const float window = tune.F(T::kDoubleTapWindow);
  for (int b = 0; b < kPlayerButtonCount; ++b) {
    const bool was = d.buttonDown[b] != 0;
    const bool is = b != kButtonNeverSet && f.buttons[b];
    d.buttonDown[b] = is;
    d.buttonPressed[b] = is && !was;
    d.buttonReleased[b] = was && !is;
    if (d.buttonPressed[b]) {
      if (d.timeSincePressed[b] < window) d.timeSinceDoubleTap[b] = 0.0f;
      d.timeSincePressed[b] = 0.0f;
    }
    if (d.buttonReleased[b]) d.timeSinceReleased[b] = 0.0f;
  }
  for (int b = 0; b < kInventoryButtonCount; ++b) {
    d.inventoryPressed[b] = f.inventory[b] && d.inventoryDown[b] == 0;
    d.inventoryDown[b] = f.inventory[b];
  }
  for (int b = 0; b < 2; ++b) {
    d.meleePressed[b] = f.melee[b] && d.meleeDown[b] == 0;
    d.meleeDown[b] = f.melee[b];
  }
  d.inventoryButtonPressed = f.inventoryButton && d.inventoryButtonDown == 0;
  d.inventoryButtonDown = f.inventoryButton;
  d.previousAxes[0] = d.axisStrafe;
  d.previousAxes[1] = d.axisWalk;
  d.previousAxes[2] = d.axisTurn;
  d.previousAxes[3] = d.axisPitch;
  d.axisStrafe = f.strafe;
  d.axisWalk = f.walk;
  d.axisTurn = f.turn * look.sensitivity;
  d.axisPitch = f.pitch * look.sensitivity * (look.inverted ? -1.0f : 1.0f);
  // Look-hold: the turn stick held hard over on one side.
  const bool hard = std::sqrt(f.turn * f.turn + f.pitch * f.pitch) >= 0.98f;
  const bool heldLeft = hard && f.turn < -0.8f, heldRight = hard && f.turn > 0.8f;
  if ((heldLeft && d.lookHeldLeft) || (heldRight && d.lookHeldRight)) {
    d.lookHeldTime += realFrameTime;
  } else {
    d.lookHeldTime = 0.0f;
    d.lookHeldLeft = heldLeft;
    d.lookHeldRight = heldRight;
  }
  d.mouseYawDelta = -f.mouseYaw;
  d.mousePitchDelta = f.mousePitch;
}

vrk::Vector3 GetLocalMoveDirection(PlayerData& d) {
  vrk::Vector3 v;
  if (d.axisStrafe != 0.0f || d.axisWalk != 0.0f) {
    v = vrk::Vector3(-d.axisWalk, -d.axisStrafe, 0.0f);
  } else {
    if (d.IsDown(kButtonForward)) {
      v.x += 1.0f;
    } else if (d.IsDown(kButtonBackward)) {
      v.x -= 1.0f;
    }
    if (d.IsDown(kButtonStrafeLeft)) {
      v.y += 1.0f;
    } else if (d.IsDown(kButtonStrafeRight)) {
      v.y -= 1.0f;
    }
  }
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length > 0.0f) {
    v.x /= length;
    v.y /= length;
  }
  d.lastMoveInput = v;
  return v;
}

vrk::Vector3 GetWorldMoveDirection(PlayerData& d, float yaw) {
  const vrk::Vector3 local = GetLocalMoveDirection(d);
  float s = 0.0f, c = 0.0f;
  vrk::SinCos(yaw, s, c);
  return vrk::Vector3(local.x * c - local.y * s, local.x * s + local.y * c, 0.0f);
}

float SmoothLookSpeed(float speed, float target, const PlayerTune& tune, float dt) {
  const bool slowing = target == 0.0f || (speed != 0.0f && (target > 0.0f) != (speed > 0.0f));
  const float step = tune.F(slowing ? T::kLookDeceleration : T::kLookAcceleration) * dt;
  if (speed < target) return std::min(target, speed + step);
  return std::max(target, speed - step);
}

float TurnAndPitchView(PlayerData& d, const PlayerTune& tune, float dt) {
  float rate = tune.F(T::kTurnRate);
  const float delay = tune.F(T::kLookHoldDelay);
  if (delay > 0.0f && d.lookHeldTime >= delay) {
    const float ramp = tune.F(T::kLookRampTime);
    const float start = tune.F(T::kRampTurnRateStart);
    rate = ramp <= 0.0f ? start
                        : start + std::clamp((d.lookHeldTime - delay) / ramp, 0.0f, 1.0f) *
                                      (tune.F(T::kRampTurnRateEnd) - start);
  }
  const float turn = std::fabs(d.axisTurn) <= tune.F(T::kLookDeadZone) ? 0.0f : d.axisTurn;
  d.turnSpeed = SmoothLookSpeed(d.turnSpeed, rate * -turn, tune, dt);
  const float yawChange = d.mouseYawDelta + d.turnSpeed * dt;
  d.pitchSpeed = SmoothLookSpeed(d.pitchSpeed, tune.F(T::kPitchRate) * d.axisPitch, tune, dt);
  const float limit = tune.F(T::kPitchLimit);
  d.viewPitch = std::clamp(d.viewPitch + d.mousePitchDelta + d.pitchSpeed * dt, -limit, limit);
  return yawChange;
}

void ReturnViewPitch(PlayerData& d, const PlayerTune& tune, float dt) {
  const float total = d.viewPitch + d.viewPitchOffset;
  const float step = tune.F(T::kPitchRate) * dt;
  float next = total > 0.0f ? std::max(0.0f, total - step) : std::min(0.0f, total + step);
  if (std::fabs(next) < 0.0001f) next = 0.0f;
  d.viewPitch = next - d.viewPitchOffset;
}

}  // namespace game
