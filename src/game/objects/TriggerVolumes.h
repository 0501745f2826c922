// Volumes designers place in a level: a box or a sphere attached to a
// placed creature. TriggerVolume keeps the shape from the placement's
// parameters, answers whether a point lies inside and builds a collision
// shape for it; the no-deploy volume enters itself into the global list of
// places where deployable objects may not be put.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class CollisionModel;
}

namespace game {

// A placement's parameters: shape kind (0 box, any other sphere), box size
// (full lengths) and sphere radius.
struct TriggerVolumeParameters {
  int32_t shape = 0;
  float sizeX = 0.0f;
  float sizeY = 0.0f;
  float sizeZ = 0.0f;
  float radius = 0.0f;
};
static_assert(sizeof(TriggerVolumeParameters) == 20);

class TriggerVolume : public vrk::Behavior {
 public:
  static constexpr int32_t kBox = 0;

  ~TriggerVolume() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Copies the shape (a placement without parameters that read: an empty
  // box) and clears the collision shape.
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  // Deletes the collision shape.
  void Shutdown() override;
  // Slot 7: the name of the volume's intro record; slot 8: its debug
  // colour.
  virtual const char* GetIntroRecordName() const = 0;
  virtual vrk::Vector4 GetDebugColour() const = 0;

  // A box holds the points within half its size of its centre on each axis
  // of the creature's frame (faces included); a sphere those within its
  // radius of the creature's position, whatever its orientation.
  bool Contains(const vrk::Vector3& point) const;
  // Twelve triangles over the box's corners, or one sphere at the origin;
  // the caller owns the model.
  static vrk::CollisionModel* BuildBoxCollideable(const vrk::Vector3& size);
  static vrk::CollisionModel* BuildSphereCollideable(float radius);

  bool IsBox() const { return shape_ == kBox; }
  vrk::Vector3 GetSize() const { return size_; }
  float GetRadius() const { return radius_; }

 protected:
  // A volume whose model gives its size replaces the placement's.
  void SetShapeSize(const vrk::Vector3& size, float radius) {
    size_ = size;
    radius_ = radius;
  }

  vrk::CollisionModel* collideable_ = nullptr;  // owned; built by derived volumes

 private:
  int32_t shape_ = kBox;
  vrk::Vector3 size_;
  float radius_ = 0.0f;
};

class NoDeployVolume : public TriggerVolume {
 public:
  vrk::String GetTypeName() const override;  // "nodeployvolume"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  const char* GetIntroRecordName() const override;  // "nodeployvolumeintro"
  vrk::Vector4 GetDebugColour() const override;     // blue
};

// The no-deploy volumes from their restore to their shutdown, in the order
// they were restored.
const vrk::Array<NoDeployVolume*>& GetNoDeployVolumes();
// Whether a point lies in any no-deploy volume: what code placing a
// deployable object asks.
bool IsInNoDeployVolume(const vrk::Vector3& point);

vrk::Behavior* NoDeployVolumeFactory(vrk::Creature* owner);

}  // namespace game
