// The fly camera: a free camera for looking round a level, driven by the
// default pad map. Its creature is updated after every tick (the end-of-tick
// message) and runs while the world is suspended. The camera named
// "flythrough_camera" keeps its frame across its own re-creation in six
// integer options.
//
// Controls (logical ids): turning x 0/1 (analog 2), turning y 3/2 (analog
// 3), zoom 10/11; moving x 5/4 (analog 0), y 9/8 (analog 1), z 7/6; within a
// group held buttons win over the analog values. 12 pressed: jump behind the
// player (in orbit mode: reset the orbit); 13 held: orbit the player; 14
// held: fast.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

class InputMap;

namespace vrk {

class FlythroughCamera : public Behavior {
 public:
  static constexpr const char* kTypeName = "flythrough_camera";
  // The kind the camera answers to 0x10004.
  static constexpr int32_t kCameraKind = 2;
  // Above the game's own maps: while the fly camera's input is on it reads
  // the sticks first.
  static constexpr uint8_t kInputPriority = 150;
  static constexpr float kMinFieldOfView = 5.0f;
  static constexpr float kMaxFieldOfView = 170.0f;
  static constexpr float kMaxPitch = 1.5393804f;
  static constexpr const char* kOptionPrefix = "common/win/camflythrough/";

  String GetTypeName() const override;
  // Saves the frame of the camera named "flythrough_camera".
  ~FlythroughCamera() override;
  bool HandleMessage(const CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  // One step of dt seconds; nothing while the input is off.
  void Update(float dt);

  InputMap* GetInputMap() const { return input_; }
  const Vector3& GetVelocity() const { return velocity_; }
  const Vector3& GetAngularVelocity() const { return angularVelocity_; }
  const Vector3& GetOrbitOffset() const { return orbitOffset_; }
  float GetFieldOfView() const { return fieldOfView_; }  // degrees

 private:
  // The group's input (x, y, z in -1 ... 1); true when a button of it is
  // held.
  bool ReadMoveInput(const int32_t (&buttons)[3][2], const int32_t (&analog)[2], Vector3& out) const;
  void Jump(Creature& owner, bool orbit);
  void SaveFrame() const;

  InputMap* input_ = nullptr;
  Vector3 velocity_;
  Vector3 angularVelocity_;
  Vector3 orbitOffset_{0.0f, 0.0f, 100.0f};
  float fieldOfView_ = 75.0f;
};

Behavior* MakeFlythroughCamera(Creature* owner);

}  // namespace vrk
