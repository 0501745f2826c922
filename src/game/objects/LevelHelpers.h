// Small placed helpers of a level: the door switch, a usable panel that
// passes the player's use and hacking traffic on to the door it operates;
// the fixed camera, a camera placed in the level's cell groups that its
// creature stands at and whose field of view it reports; and the map
// location, a point whose map icon a game message shows or hides and saved
// games keep.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class CameraView;
}

namespace game {

// The door switch's creation record, made by the door that creates the
// switch (the riot door for its panels) and handed to the birth as the
// creature's owned parameters: the door creature.
class DoorSwitchRecord : public vrk::BehaviorParameters {
 public:
  DoorSwitchRecord() = default;
  explicit DoorSwitchRecord(vrk::Creature* door) : door(door) {}
  vrk::Creature* door = nullptr;
};

class DoorSwitch : public vrk::Behavior {
 public:
  static constexpr int kBroadcastGroup = 22;
  static constexpr uint32_t kCategory = 0x100040;

  vrk::String GetTypeName() const override;  // "doorswitch"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // The door, or null when there is none or it has gone.
  vrk::Creature* GetDoor() const;

 private:
  vrk::WeakRef door_;
};

// The fixed camera's parameters: the second word names the camera of the
// loaded cell groups.
struct FixedCameraParameters {
  uint32_t first = 0;
  console::Ptr32<const char> cameraName;
};
static_assert(sizeof(FixedCameraParameters) == 8);

class FixedCamera : public vrk::Behavior {
 public:
  ~FixedCamera() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override {}

  const vrk::CameraView* GetCamera() const { return camera_.Get(); }

 private:
  vrk::RefPtr<vrk::CameraView> camera_;
};

// The map location's parameters: the kind of its map icon.
struct MapLocationParameters {
  int32_t iconKind = 0;
};

class MapLocation : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  bool IsShown() const { return shown_ != 0; }

 private:
  void Show();
  void Hide();

  const MapLocationParameters* parameters_ = nullptr;
  uint8_t shown_ = 0;
};

vrk::Behavior* DoorSwitchFactory(vrk::Creature* owner);
vrk::Behavior* MapLocationFactory(vrk::Creature* owner);
vrk::Behavior* FixedCameraFactory(vrk::Creature* owner);

}  // namespace game
