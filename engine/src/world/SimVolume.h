// Simulation volumes: volumes of a cell group that mark which parts of a
// level simulate together. Each knows the simulation volumes it reaches
// (itself first); creatures in volumes the camera's volume does not reach
// are culled from simulation.
#pragma once
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

// The runtime shape of a volume: it answers whether a point lies inside.
class VolumeShape {
 public:
  VolumeShape() = default;
  VolumeShape(const VolumeShape&) = delete;
  VolumeShape& operator=(const VolumeShape&) = delete;
  virtual ~VolumeShape();
  virtual bool Contains(const Vector3& point) const = 0;
};

// An axis-aligned box, bounds included.
class BoxVolumeShape : public VolumeShape {
 public:
  BoxVolumeShape(const Vector3& min, const Vector3& max) : min_(min), max_(max) {}
  bool Contains(const Vector3& point) const override;

 private:
  Vector3 min_;
  Vector3 max_;
};

class SimVolume {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;

  // Takes the shape (null: a volume that holds no point); reaches itself.
  explicit SimVolume(VolumeShape* shape);
  ~SimVolume();
  SimVolume(const SimVolume&) = delete;
  SimVolume& operator=(const SimVolume&) = delete;

  bool Contains(const Vector3& point) const { return shape_ != nullptr && shape_->Contains(point); }
  // Adds a volume this one reaches (once).
  void AddReached(SimVolume* volume);
  const Array<SimVolume*>& GetReached() const { return reached_; }

 private:
  VolumeShape* shape_;
  Array<SimVolume*> reached_{kCategory};
};

}  // namespace vrk
