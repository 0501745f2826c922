// Small behaviours that tie a creature to a view: "botcamera" glues a
// camera creature to a node of another creature, "firstpersoncamera" keeps
// the field of view the game sets and answers the camera system's query,
// "viewrotationcontrollercamera" copies a view controller's frame every
// tick, and "visionmodeonly" keeps an object still unless the player's
// vision mode is on.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace game {

class VisionModeOnly : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override;
  // The draw message is taken (nothing animates) while vision mode is off.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
};

// The bot camera's record: the node of the target it sits on.
struct BotCameraRecord {
  uint32_t first = 0;
  int32_t node = 0;
};
struct BotCameraParameters {
  uint32_t first = 0;
  console::Ptr32<vrk::Creature> target;
  console::Ptr32<const BotCameraRecord> record;
};
static_assert(sizeof(BotCameraParameters) == 12);

class BotCamera : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override;
  void Shutdown() override {}
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Moves the creature to the target's node; a dead target leaves it.
  void Follow();

 private:
  vrk::WeakRef target_;
  int32_t node_ = 0;
};

class FirstPersonCamera : public vrk::Behavior {
 public:
  static constexpr float kNotSet = -1.0f;
  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  float GetFieldOfView() const { return fieldOfView_; }

 private:
  float fieldOfView_ = kNotSet;  // degrees
};

// What drives a view rotation controller camera: its world frame (4 x 4,
// translation in the last row) and its field of view in radians.
class ViewController {
 public:
  virtual void GetWorldMatrix(vrk::Matrix& out) const = 0;
  virtual float GetFieldOfView() const = 0;

 protected:
  ~ViewController() = default;
};
struct ViewRotationControllerParameters {
  uint32_t first = 0;
  console::Ptr32<ViewController> controller;
};
static_assert(sizeof(ViewRotationControllerParameters) == 8);

class ViewRotationControllerCamera : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override;
  void Shutdown() override {}
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Follow();

 private:
  ViewController* controller_ = nullptr;
};

vrk::Behavior* VisionModeOnlyFactory(vrk::Creature* owner);
vrk::Behavior* BotCameraFactory(vrk::Creature* owner);
vrk::Behavior* FirstPersonCameraFactory(vrk::Creature* owner);
vrk::Behavior* ViewRotationControllerCameraFactory(vrk::Creature* owner);

}  // namespace game
