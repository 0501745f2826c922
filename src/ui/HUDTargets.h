// The HUD's markers on things in the world: "hudtaggroup" (the lock
// markers on the creatures the player tracks, at most four) and
// "hudtarget" / "hudvehicletarget" (one marker on the current target).
// Their owner hands them the world points to mark each frame through a
// HUDTrackedPoints (a: const HUDTrackedPoints*); each point the game
// camera sees gets a marker at (x - 320, 240 - y) of the 640 x 480
// screen, one behind the camera gets none. The camera reaches the HUD
// through the HUDProjector the program installs.
//
// Records are read in place (docs/hud-elements.md gives the offsets):
//   tag group (64 bytes): the marker's model item record (56), maximum
//     markers (32-bit, at most kMaxMarkers taken), reserved.
//   target (64 bytes): the marker's model item record (56), height
//     (float: the marker sits this far above the point), reserved.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIModelItem.h"
#include "ui/UIRecord.h"

// Where the game camera sees a world point, installed by the program that
// keeps the camera.
class HUDProjector {
 public:
  virtual ~HUDProjector() = default;
  // The point in 640 x 480 pixels from the top left; false behind the
  // camera.
  virtual bool Project(const vrk::Vector3& point, float& x, float& y) const = 0;

  static void Install(HUDProjector* projector);
  static HUDProjector* Get();
};

// Shows marker where projector sees point; hides it (false) when the point
// is behind the camera or not a number.
bool PlaceHUDMarker(UIModelItem& marker, const HUDProjector& projector, const vrk::Vector3& point);

// The points a marker element shows this frame (its owner fills it).
struct HUDTrackedPoints {
  static constexpr uint32_t kCapacity = 4;
  uint32_t count = 0;  // past kCapacity only kCapacity are read
  vrk::Vector3 points[kCapacity];
};

class HUDTagGroup : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 64;
  static constexpr uint32_t kMaximumAt = 56;
  static constexpr uint32_t kMaxMarkers = HUDTrackedPoints::kCapacity;

  HUDTagGroup(const HUDTrackedPoints* points, const UIRecord& record);
  bool Load(UIPackage* package) override;
  void SetDataSource(void* points) override { points_ = static_cast<const HUDTrackedPoints*>(points); }
  void Update(float seconds) override;

  uint32_t GetMaximum() const { return maximum_; }
  uint32_t GetPlacedCount() const { return placed_; }
  // Marker j's place (layout units; j below the placed count).
  vrk::Vector3 GetPlacedPosition(uint32_t j) const;

 private:
  const HUDTrackedPoints* points_;
  UIRecord record_;
  uint32_t maximum_ = 0;
  uint32_t placed_ = 0;
  UIModelItem* markers_[kMaxMarkers] = {};
};

class HUDTarget : public UIModelItem {
 public:
  static constexpr uint32_t kRecordSize = 64;
  static constexpr uint32_t kHeightAt = 56;

  HUDTarget(const HUDTrackedPoints* points, const UIRecord& record);
  bool Load(UIPackage* package) override;
  void SetDataSource(void* points) override { points_ = static_cast<const HUDTrackedPoints*>(points); }
  void Update(float seconds) override;
  void Draw() override;
  // Whether the last update placed the marker.
  bool IsShown() const { return shown_; }

 private:
  const HUDTrackedPoints* points_;
  UIRecord record_;
  float height_ = 0.0f;
  bool shown_ = false;
};

// Registers "hudtaggroup", "hudtarget" and "hudvehicletarget"; how many
// were new.
int RegisterHUDTargetTypes();
