#include "cinematics/FlythroughCamera.h"

#include <algorithm>
#include <cmath>

#include "cinematics/CameraManager.h"
#include "cinematics/CameraSystem.h"
#include "foundation/CommandLine.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "platform/InputMap.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace vrk {

namespace {

constexpr float kTurnAcceleration = 300.0f;
constexpr float kTurnFriction = 150.0f;
constexpr float kMaxYawRate = 4.0f;
constexpr float kMaxPitchRate = 2.0f;
constexpr float kZoomRate = 10.0f;  // degrees per second
constexpr float kMoveAcceleration = 10000.0f;
constexpr float kFastAcceleration = 20000.0f;
constexpr float kTopSpeed = 800.0f;
constexpr float kFastTopSpeed = 4000.0f;
constexpr float kOrbitTopSpeed = 300.0f;
const Vector3 kOrbitStart(0.0f, 0.0f, 100.0f);
const Vector3 kBehindPlayer(-300.0f, 0.0f, 100.0f);

// Logical ids.
constexpr int32_t kJump = 12;
constexpr int32_t kOrbit = 13;
constexpr int32_t kFast = 14;
// Per axis the (-1, +1) buttons, and the analog ids of x and y.
constexpr int32_t kTurnButtons[3][2] = {{0, 1}, {3, 2}, {10, 11}};
constexpr int32_t kTurnAnalog[2] = {2, 3};
constexpr int32_t kMoveButtons[3][2] = {{5, 4}, {9, 8}, {7, 6}};
constexpr int32_t kMoveAnalog[2] = {0, 1};

const char* const kOptionNames[6] = {"xpos", "ypos", "zpos", "xrot", "yrot", "zrot"};

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 Scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }

Vector3 Sum(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }

// Turned by pitch about y, then yaw about z.
Vector3 Turned(Vector3 v, float pitch, float yaw) {
  Vector3::RotateY(v, pitch);
  Vector3::RotateZ(v, yaw);
  return v;
}

// Friction of the given size against velocity; it stops the velocity
// exactly rather than reversing it.
Vector3 Friction(const Vector3& velocity, float size, float dt) {
  const float speed = Length(velocity);
  if (speed == 0.0f) return Vector3();
  if (speed < size * dt) return Scaled(velocity, -1.0f / dt);
  return Scaled(velocity, -size / speed);
}

// Into (-pi, pi]; a value that is not a number becomes 0.
float WrapAngle(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (a > -kPi && a <= kPi) return a;
  float r = std::fmod(a + kPi, kTwoPi);
  if (r <= 0.0f) r += kTwoPi;
  return r - kPi;
}

// A saved option's value: truncated, kept inside the int32 range.
int32_t ToOption(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

Symbol OptionName(int i) { return Symbol((String(FlythroughCamera::kOptionPrefix) + kOptionNames[i]).CStr()); }

}  // namespace

Behavior* MakeFlythroughCamera(Creature*) { return new FlythroughCamera(); }

String FlythroughCamera::GetTypeName() const { return String(kTypeName); }

FlythroughCamera::~FlythroughCamera() {
  SaveFrame();
  delete input_;
}

void FlythroughCamera::SaveFrame() const {
  const Creature* owner = GetOwner();
  CommandLine* options = CommandLine::s_instance;
  if (owner == nullptr || options == nullptr || owner->GetName() != Symbol(CameraManager::kFlyCameraName)) return;
  const Vector4& p = owner->GetPosition();
  const Vector4& a = owner->GetOrientation();
  const float values[6] = {p.x, p.y, p.z, a.x * 1000.0f, a.y * 1000.0f, a.z * 1000.0f};
  for (int i = 0; i < 6; ++i) options->SetInt(OptionName(i), ToOption(values[i]));
}

void FlythroughCamera::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->EnableMessageHook(Symbol("end_of_tick_process_msg"));
  owner->ForceProcessFrameDt();
  owner->SetFlagWordBits(uint64_t{Creature::kEndOfTickWhilePaused} << 32);

  velocity_ = Vector3();
  angularVelocity_ = Vector3();
  input_ = CreateDefaultPadInputMap(kInputPriority);
  orbitOffset_ = kOrbitStart;
  fieldOfView_ = CameraSystem::GetDefaultFieldOfView();

  int32_t saved[6] = {};
  if (const CommandLine* options = CommandLine::s_instance) {
    for (int i = 0; i < 6; ++i) saved[i] = options->GetInt(OptionName(i), 0);
  }
  const Vector4 position(static_cast<float>(saved[0]), static_cast<float>(saved[1]), static_cast<float>(saved[2]),
                         1.0f);
  const Vector4 angles(WrapAngle(static_cast<float>(saved[3]) * 0.001f),
                       WrapAngle(static_cast<float>(saved[4]) * 0.001f),
                       WrapAngle(static_cast<float>(saved[5]) * 0.001f), 0.0f);
  owner->SetPositionOrientation(position, angles);
  owner->GetMotionParams();
}

bool FlythroughCamera::HandleMessage(const CreatureMessage& message) {
  Creature* owner = GetOwner();
  switch (message.GetId()) {
    case kMsgCameraInput: {
      const auto* payload = message.Payload<CameraInputPayload>();
      if (input_ != nullptr && payload != nullptr) {
        if (payload->on) input_->Activate(0);
        else input_->Deactivate();
      }
      return true;
    }
    case kMsgCameraSetFrame: {
      const auto* payload = message.Payload<CameraFramePayload>();
      if (owner != nullptr && payload != nullptr) {
        owner->SetPositionOrientation(Vector4(payload->position.x, payload->position.y, payload->position.z, 1.0f),
                                      payload->angles);
        owner->UpdateTransform();
      }
      return true;
    }
    case kMsgCameraGetFieldOfView:
      if (auto* payload = message.Payload<CameraFieldOfViewPayload>()) payload->degrees = fieldOfView_;
      return true;
    case kMsgCameraGetKind:
      if (auto* payload = message.Payload<CameraKindPayload>()) payload->kind = kCameraKind;
      return true;
    case kMsgEndOfTick:
      Update(message.GetStep());
      return true;
    default:
      return false;
  }
}

bool FlythroughCamera::ReadMoveInput(const int32_t (&buttons)[3][2], const int32_t (&analog)[2],
                                     Vector3& out) const {
  float values[3] = {};
  bool held = false;
  for (int a = 0; a < 3; ++a) {
    if (input_->IsDown(buttons[a][0])) values[a] = -1.0f;
    else if (input_->IsDown(buttons[a][1])) values[a] = 1.0f;
    held = held || values[a] != 0.0f;
  }
  if (!held) {
    values[0] = input_->GetAxis(analog[0]);
    values[1] = input_->GetAxis(analog[1]);
  }
  out = Vector3(values[0], values[1], values[2]);
  return held;
}

void FlythroughCamera::Jump(Creature& owner, bool orbit) {
  if (orbit) {
    orbitOffset_ = kOrbitStart;
    return;
  }
  const Creature* player = GetPlayerCreature();
  if (player == nullptr) return;
  Vector3 o = kBehindPlayer;
  Vector3::RotateZ(o, player->GetOrientation().z);
  const Vector4& p = player->GetPosition();
  const float pitch = std::asin(o.z / Length(o));
  owner.SetPositionOrientation(Vector4(p.x + o.x, p.y + o.y, p.z + o.z, 1.0f),
                               Vector4(0.0f, pitch, CAtan2(o.y, o.x) + kPi, 0.0f));
}

void FlythroughCamera::Update(float dt) {
  Creature* owner = GetOwner();
  if (owner == nullptr || input_ == nullptr || !input_->IsActive()) return;
  const bool orbit = input_->IsDown(kOrbit);
  if (input_->WasPressed(kJump)) Jump(*owner, orbit);
  if (!(dt > 0.0f)) {
    owner->UpdateTransform();
    return;
  }

  // Turning.
  Vector3 turn;
  ReadMoveInput(kTurnButtons, kTurnAnalog, turn);
  const Vector3 acceleration(0.0f, kTurnAcceleration * turn.y, -kTurnAcceleration * turn.x);
  angularVelocity_ = Sum(angularVelocity_, Scaled(Sum(acceleration, Friction(angularVelocity_, kTurnFriction, dt)), dt));
  angularVelocity_.z = std::clamp(angularVelocity_.z, -kMaxYawRate, kMaxYawRate);
  angularVelocity_.y = std::clamp(angularVelocity_.y, -kMaxPitchRate, kMaxPitchRate);
  const Vector3 turned = Scaled(angularVelocity_, dt);
  const Vector4& o = owner->GetOrientation();
  Vector4 angles(0.0f, std::clamp(o.y + turned.y, -kMaxPitch, kMaxPitch), WrapAngle(o.z + turned.z), o.w);

  // Zoom.
  fieldOfView_ = std::clamp(fieldOfView_ + turn.z * kZoomRate * dt, kMinFieldOfView, kMaxFieldOfView);

  // Movement.
  Vector3 move;
  const bool buttons = ReadMoveInput(kMoveButtons, kMoveAnalog, move);
  const bool fast = input_->IsDown(kFast);
  const float k = fast ? kFastAcceleration : kMoveAcceleration;
  const float top = orbit ? kOrbitTopSpeed : fast ? kFastTopSpeed : kTopSpeed;
  if (buttons) {
    Vector3 a(orbit ? 0.0f : k * move.y, k * move.x, k * move.z);
    if (!orbit) a = Turned(a, angles.y, angles.z);
    velocity_ = Sum(velocity_, Scaled(Sum(a, Friction(velocity_, k / 2.0f, dt)), dt));
    const float speed = Length(velocity_);
    if (speed > top) velocity_ = Scaled(velocity_, top / speed);
  } else {
    Vector3 v(orbit ? 0.0f : -move.y, -move.x, move.z);
    if (!orbit) v = Turned(v, angles.y, angles.z);
    velocity_ = Scaled(v, top);
  }

  const Vector4& p = owner->GetPosition();
  Vector3 position(p.x, p.y, p.z);
  if (!orbit) {
    position = Sum(position, Scaled(velocity_, dt));
  } else {
    const Creature* player = GetPlayerCreature();
    const Vector3 target = player ? Vector3(player->GetPosition().x, player->GetPosition().y,
                                            player->GetPosition().z)
                                  : Vector3();
    const Vector3 before = Sum(target, Turned(orbitOffset_, turned.y, turned.z));
    orbitOffset_ = Sum(orbitOffset_, Scaled(velocity_, dt));
    const Vector3 w = Turned(orbitOffset_, angles.y, angles.z);
    const Vector3 gap(before.x - position.x, before.y - position.y, before.z - position.z);
    Matrix rotation;
    Matrix::FromEuler(rotation, Vector3(angles.x, angles.y, angles.z));
    const Vector3 forward(rotation.m[0][0], rotation.m[0][1], rotation.m[0][2]);
    const Vector3 zoom = Turned(Vector3(-move.y * dt * top, 0.0f, 0.0f), angles.y, angles.z);
    position = Sum(Sum(Sum(target, w), Scaled(forward, -Length(gap))), zoom);
  }
  owner->SetPositionOrientation(Vector4(position.x, position.y, position.z, 1.0f), angles);
  owner->UpdateTransform();
}

}  // namespace vrk
