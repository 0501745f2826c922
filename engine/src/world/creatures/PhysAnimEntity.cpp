#include "world/creatures/PhysAnimEntity.h"

#include "anim/AnimationInst.h"
#include "world/models/Model.h"

namespace vrk {

namespace {
Matrix MakeIdentity() {
  Matrix m;
  Matrix::SetIdentity(m);
  return m;
}
}  // namespace

Matrix PhysAnimEntity::s_defaultMatrix = MakeIdentity();

PhysAnimEntity::PhysAnimEntity(const Matrix& matrix, const CollisionModel* collisionModel, const EntityModels& models)
    : collisionModel_(collisionModel) {
  if (models.set != nullptr) Init(matrix, models.set, models.skeleton, models.lodTables, nullptr, models.animation);
  PhysAnimEntity::SetMatrix(matrix);
}

PhysAnimEntity::~PhysAnimEntity() { PhysAnimEntity::ClearAnimation(); }

const Matrix& PhysAnimEntity::GetMatrixOrDefault() const {
  const Matrix* m = GetTransform();
  return m != nullptr ? *m : s_defaultMatrix;
}

const CollisionModel* PhysAnimEntity::GetCollisionModel() const {
  if (collisionModel_ != nullptr) return collisionModel_;
  // Creatures placed from level classes carry the shape in their model.
  const Model* part = GetPart(0);
  return part != nullptr ? part->GetCollisionModel() : nullptr;
}

void PhysAnimEntity::SetMatrix(const Matrix& matrix) { SetTransform(matrix); }

void PhysAnimEntity::SetMatrixFromModel(const Matrix& matrix) { SetMatrix(matrix); }

void PhysAnimEntity::ClearAnimation() {
  AnimationInst* skeleton = GetSkeletonInstance();
  if (skeleton == nullptr) return;
  // A pinned bone would keep following its target; the bones posed under
  // the pin are worked out again when next read.
  skeleton->ClearBoneConstraint();
  skeleton->InvalidateBones(-1);
}

}  // namespace vrk
