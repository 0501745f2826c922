#include "world/SimVolume.h"

namespace vrk {

VolumeShape::~VolumeShape() = default;

bool BoxVolumeShape::Contains(const Vector3& p) const {
  return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z && p.z <= max_.z;
}

SimVolume::SimVolume(VolumeShape* shape) : shape_(shape) { reached_.Add(this); }

SimVolume::~SimVolume() { delete shape_; }

void SimVolume::AddReached(SimVolume* volume) {
  if (volume == nullptr) return;
  for (SimVolume* v : reached_)
    if (v == volume) return;
  reached_.Add(volume);
}

}  // namespace vrk
