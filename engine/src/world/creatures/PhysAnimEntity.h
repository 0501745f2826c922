// The part of a world object that has a place and a shape: a model-set
// instance with its world matrix and the collision model of its current
// model, plus the virtual operations through which the matrix is set, so
// that a Creature, which carries it as its second base, keeps its own
// position and orientation in step with every matrix change.
#pragma once
#include "collision/CollisionModel.h"
#include "foundation/Matrix.h"
#include "world/models/ModelSetInst.h"
#include "world/environment/Scene.h"

namespace vrk {

// The model-set instance's arguments (ModelSetInst::Init): the set, the
// skeleton definition, the animation class it runs and the level-of-detail
// table of each model of the set; all may be null.
struct EntityModels {
  const ModelSet* set = nullptr;
  const Skeleton* skeleton = nullptr;
  AnimClass* animation = nullptr;
  const ModelSetInst::LodTable* lodTables = nullptr;
};

class PhysAnimEntity : public ModelSetInst {
 public:
  // The matrix reported by world objects that have none (identity).
  static Matrix s_defaultMatrix;

  // Sets the model-set instance up with models, then takes the matrix
  // through the entity's own SetMatrix (a derived class's override is not
  // involved in construction). collisionModel overrides the collision model of
  // the current model (null: use the model's own); the caller keeps it.
  explicit PhysAnimEntity(const Matrix& matrix, const CollisionModel* collisionModel = nullptr,
                          const EntityModels& models = EntityModels());

  // Virtual operations, in slot order. The destructor clears the animation
  // first.
  ~PhysAnimEntity() override;
  // Places the model-set instance.
  virtual void SetMatrix(const Matrix& matrix);
  // The matrix as the model's animation placed it; calls SetMatrix here.
  virtual void SetMatrixFromModel(const Matrix& matrix);
  // Drops the skeleton instance's bone constraint and marks its bones to be
  // posed again; nothing without a skeleton.
  virtual void ClearAnimation();

  // The world matrix, or null when the entity has none.
  const Matrix* GetWorldMatrix() const { return GetTransform(); }
  // The world matrix, or s_defaultMatrix when there is none.
  const Matrix& GetMatrixOrDefault() const;
  // The collision model of the current model: the one given at
  // construction, else that of part 0 of the current model, or null.
  const CollisionModel* GetCollisionModel() const;

 private:
  const CollisionModel* collisionModel_;
};

// The main world scene that world objects are drawn in (null before the
// world is set up).
inline Scene* GetWorldScene() { return Scene::Get(); }

}  // namespace vrk
