// Volume shapes: the shape in which a volume of a cell group tests points.
// A box, a capped sphere, a cylinder, a cone frustum, a torus or a
// cylindrical shell, placed by a rigid transform and (all but the first two)
// optionally cut to an angular sector around their local z axis.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

// A "volumes" record as read from a cell group file.
struct Volume {
  uint32_t version = 0;
  Symbol name;
  Vector3 position;
  Vector3 rotation;  // Euler angles
  int32_t kind = -1;
  // Version 1 records have no bounds and keep this empty box.
  Vector3 boundsMin{1.0f, 1.0f, 1.0f};
  Vector3 boundsMax{0.0f, 0.0f, 0.0f};
  Array<float> parameters{kMemCell};
  uint16_t usage = 0;  // kVolumeUsage* bits
  Array<Symbol> names{kMemCell};  // the volumes this one links to
};

inline constexpr uint16_t kVolumeUsageSimulation = 1;  // the group makes a SimVolume of it
inline constexpr uint16_t kVolumeUsageSound = 2;       // and/or a SoundVolume

class VolumeShape {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  enum Kind : int32_t { kBox = 0, kCappedSphere, kCylinder, kConeFrustum, kTorus, kShell, kKindCount };

  VolumeShape(const VolumeShape&) = delete;
  VolumeShape& operator=(const VolumeShape&) = delete;
  virtual ~VolumeShape();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Stores the world box of the shape's local extent and sets has-box; only
  // shapes with a known local extent (box, cone frustum) have one.
  virtual void UpdateBounds() {}
  // Whether the world point lies inside: never for a shape whose sizes are
  // zero; strictly inside the world box when there is one; then the shape's
  // own test in its local frame.
  bool Contains(const Vector3& point) const;

  const Symbol& GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  uint16_t GetFlags() const { return flags_; }
  void SetFlags(uint16_t flags) { flags_ = flags; }
  bool IsValid() const { return valid_; }
  bool HasBox() const { return hasBox_; }
  const Vector3& GetBoxMin() const { return boxMin_; }
  const Vector3& GetBoxMax() const { return boxMax_; }
  const Matrix& GetInverseTransform() const { return inverse_; }
  // The placement (local to world): the inverse of the stored inverse.
  void GetTransform(Matrix& out) const;

 protected:
  // The box is kept only when min < max on all three axes.
  VolumeShape(const Symbol& name, int32_t kind, const Matrix& placement, const Vector3& boxMin,
              const Vector3& boxMax);
  // The shape's test of a point in its local frame.
  virtual bool ContainsLocal(const Vector3& q) const = 0;
  // Stores the world box of a local box (its eight corners placed).
  void SetWorldBox(const Vector3& localMin, const Vector3& localMax);

  Matrix inverse_;
  Symbol name_;
  uint16_t flags_ = 0;
  int32_t kind_;
  Vector3 boxMin_;
  Vector3 boxMax_;
  bool hasBox_ = false;
  bool valid_ = false;
};

// The angular sector of kinds 2 to 5 around local z, from a start and an
// end angle; a point passes when it lies on the positive side of either
// edge vector.
struct VolumeSector {
  VolumeSector(float start, float end);
  bool Passes(const Vector3& q) const;
  Vector3 u;
  Vector3 v;
  bool enabled;  // set when the two angles differ by more than 0.01
};

// Kind 0: width p0 and length p1 centred on local x and y, from local z 0 up
// to the height p2 (a negative height moves the frame down by it).
class BoxShape : public VolumeShape {
 public:
  BoxShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax, float width,
           float length, float height);
  void UpdateBounds() override;
  float GetHalfWidth() const { return halfWidth_; }
  float GetHalfLength() const { return halfLength_; }
  float GetHeight() const { return height_; }

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float halfWidth_;
  float halfLength_;
  float height_;
};

// Kind 1: a sphere of radius p0 cut below the height -r cos(pi f), f = p1.
class CappedSphereShape : public VolumeShape {
 public:
  CappedSphereShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                    float radius, float capFraction);
  float GetCutHeight() const { return cut_; }

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float radius_;
  float fraction_;
  float radiusSq_;
  float cut_;
};

// Kind 2: radius p0, height p1 (either sign), sector p2 .. p3.
class CylinderShape : public VolumeShape {
 public:
  CylinderShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                float radius, float height, float start, float end);
  const VolumeSector& GetSector() const { return sector_; }

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float radiusSq_;
  float height_;
  VolumeSector sector_;
};

// Kind 3: bottom radius p0, top radius p1, height p2, sector p3 .. p4.
class ConeFrustumShape : public VolumeShape {
 public:
  ConeFrustumShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                   float bottom, float top, float height, float start, float end);
  void UpdateBounds() override;

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float bottomSq_;
  float linear_;     // 2a(b - a) / c
  float quadratic_;  // ((b - a) / c)^2
  float height_;
  float maxRadius_;
  VolumeSector sector_;
};

// Kind 4: ring radius p0, tube radius p1, sector p2 + pi/2 .. p3 + pi/2
// (tested always).
class TorusShape : public VolumeShape {
 public:
  TorusShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax, float ring,
             float tube, float start, float end);

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float ring_;
  float tube_;
  float tubeSq_;
  VolumeSector sector_;
};

// Kind 5: radii p0 and p1 (the smaller inside), height p2, sector
// p3 + pi/2 .. p4 + pi/2.
class CylindricalShellShape : public VolumeShape {
 public:
  CylindricalShellShape(const Symbol& name, const Matrix& placement, const Vector3& boxMin, const Vector3& boxMax,
                        float radiusA, float radiusB, float height, float start, float end);
  float GetInnerRadiusSq() const { return innerSq_; }
  float GetOuterRadiusSq() const { return outerSq_; }

 private:
  bool ContainsLocal(const Vector3& q) const override;
  float innerSq_;
  float outerSq_;
  float height_;
  VolumeSector sector_;
};

// The shape of a volume record, placed by its Euler angles and position,
// with the record's usage bits as its flags (and its box updated where the
// kind has one). Null for a kind outside 0 to 5 or when memory is short.
// Parameters the record lacks read as 0.
VolumeShape* CreateVolumeShape(const Volume& record);

}  // namespace vrk
