// The two roles a volume of a cell group can play. Simulation volumes mark
// which parts of a level simulate together: each knows the simulation
// volumes it reaches (itself first), and creatures in volumes the camera's
// volume does not reach are culled from simulation. Sound volumes divide the
// world into spaces sound travels through: each knows the volumes it opens
// onto (itself first) and the link to each of them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "world/cells/VolumeShape.h"

namespace vrk {

class SimVolume {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;

  // Refers to the shape (its group owns it; null: a volume that holds no
  // point). The reach array starts empty; the group's finishing fills it.
  explicit SimVolume(VolumeShape* shape) : shape_(shape) {}
  SimVolume(const SimVolume&) = delete;
  SimVolume& operator=(const SimVolume&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  VolumeShape* GetShape() const { return shape_; }
  bool Contains(const Vector3& point) const { return shape_ != nullptr && shape_->Contains(point); }
  // Appends a reached volume (a volume listed twice is held twice).
  void AddReached(SimVolume* volume);
  void ClearReached() { reached_.Clear(); }
  const Array<SimVolume*>& GetReached() const { return reached_; }

 private:
  VolumeShape* shape_;
  Array<SimVolume*> reached_{kCategory};
};

class SoundVolume;

// The plane sound passes through between two sound volumes: a point p is on
// its positive side when normal . p + distance > 0.
struct SoundLinkPlane {
  Vector3 normal;
  float distance = 0.0f;
};

// The link from a near sound volume (whose list holds it) to a far one.
struct SoundLink {
  enum PlaneKind : int32_t { kSharedFace = 0, kMidPlane = 1, kConstructed = 2 };
  SoundVolume* far = nullptr;
  SoundVolume* near = nullptr;
  SoundLinkPlane* plane = nullptr;  // owned
  int32_t planeKind = kConstructed;
  float cost = 0.0f;
};

class SoundVolume {
 public:
  static constexpr int kValuePairs = 3;

  // Refers to the shape (its group owns it).
  explicit SoundVolume(VolumeShape* shape);
  // Frees every link with its plane.
  ~SoundVolume();
  SoundVolume(const SoundVolume&) = delete;
  SoundVolume& operator=(const SoundVolume&) = delete;

  VolumeShape* GetShape() const { return shape_; }
  bool Contains(const Vector3& point) const { return shape_ != nullptr && shape_->Contains(point); }

  // The volumes it opens onto (itself first) and the parallel links (null
  // for itself).
  const Array<SoundVolume*>& GetVolumes() const { return volumes_; }
  const Array<SoundLink*>& GetLinks() const { return links_; }
  // Frees the links and empties both arrays.
  void ClearLinks();
  // Appends an opened volume with its link (taken; null for itself).
  void AddOpening(SoundVolume* volume, SoundLink* link);
  int32_t GetListedCount() const { return listedCount_; }
  void SetListedCount(int32_t count) { listedCount_ = count; }

  // The (offset, factor) pairs; the first weighs distances travelled inside.
  float GetOffset(int i = 0) const { return offset_[i]; }
  float GetFactor(int i = 0) const { return factor_[i]; }
  void SetValues(int i, float offset, float factor) {
    offset_[i] = offset;
    factor_[i] = factor;
  }

  // ---- sound volume helper: settings a level gives a named volume ----
  // The transition flag (the second and third pairs take part) and the two
  // further settings, stored for the sound code.
  uint8_t GetTransition() const { return transition_; }
  void SetTransition(uint8_t on) { transition_ = on; }
  float GetSettingE() const { return settingE_; }
  int32_t GetSettingF() const { return settingF_; }
  void SetSettings(float e, int32_t f) {
    settingE_ = e;
    settingF_ = f;
  }
  // ---- end of sound volume helper ----

  // The point (0, 0, height / 2) of a box shape's frame in the world; the
  // shape's origin for other shapes.
  Vector3 GetCentre() const;

  // Search fields of sound path measurement.
  SoundLink* predecessor = nullptr;
  float bestCost = 0.0f;
  int32_t stamp = -1;

 private:
  VolumeShape* shape_;
  Array<SoundVolume*> volumes_{kMemVrkScene};
  Array<SoundLink*> links_{kMemVrkScene};
  float offset_[kValuePairs] = {0.0f, 0.0f, 0.0f};
  float factor_[kValuePairs] = {1.0f, 1.0f, 1.0f};
  int32_t listedCount_ = 0;
  // ---- sound volume helper ----
  uint8_t transition_ = 0;
  float settingE_ = 0.0f;
  int32_t settingF_ = 0;
  // ---- end of sound volume helper ----
};

}  // namespace vrk
