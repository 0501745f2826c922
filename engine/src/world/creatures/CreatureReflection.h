// Creature reflections: mirror copies of creatures across a plane (a
// reflective floor). Once a script sets the plane, every creature that
// carries the reflection flag is drawn a second time through a copy of its
// model whose bone matrices are mirrored across the plane. The creature's
// model refresh asks for its copy to follow; unbirth drops it.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "world/models/ModelSetInst.h"

namespace vrk {

class Creature;

// One creature's mirror copy: its own bone matrices (owned by the copied
// model, freed with it), the level of detail chosen at the first refresh
// and kept, and the model copied from the creature's.
struct ReflectionCopy : CategoryAllocated<ReflectionCopy> {
  static constexpr MemCategory kCategory = kMemGame;
  explicit ReflectionCopy(const ModelSetInst& source) : model(source) {}
  Matrix* buffer = nullptr;
  int32_t lod = -1;
  int32_t count = -1;
  ModelSetInst model;
};

class CreatureReflections : public CategoryAllocated<CreatureReflections> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  static CreatureReflections* Create();
  // Destroys every copy and the module.
  static void Destroy();
  static CreatureReflections* Get();

  CreatureReflections() = default;
  ~CreatureReflections();
  CreatureReflections(const CreatureReflections&) = delete;
  CreatureReflections& operator=(const CreatureReflections&) = delete;

  // Enables the module and mirrors across the plane of points p with
  // normal . p = distance (plane = normal x, y, z and the distance).
  void SetPlane(const Vector4& plane);
  bool IsEnabled() const { return enabled_; }
  const Matrix& GetMirror() const { return mirror_; }

  // After the creature's own model update: makes or refreshes its copy.
  // Nothing while the module is disabled.
  void Refresh(Creature* creature);
  // Drops the creature's copy, when it has one.
  void Remove(Creature* creature);
  ReflectionCopy* Find(const Creature* creature) const;
  int32_t GetCopyCount() const { return static_cast<int32_t>(copies_.size()); }

 private:
  bool enabled_ = false;
  Vector4 plane_;
  Matrix mirror_ = Matrix::kIdentity;
  Map<const Creature*, ReflectionCopy*> copies_{kMemGame};
};

// The mirror matrix (row vectors) of the plane normal . p = distance.
void BuildMirrorMatrix(Matrix& out, const Vector3& normal, float distance);

}  // namespace vrk
