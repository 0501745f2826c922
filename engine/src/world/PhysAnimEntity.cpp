#include "world/PhysAnimEntity.h"

namespace vrk {

namespace {
Matrix MakeIdentity() {
  Matrix m;
  Matrix::SetIdentity(m);
  return m;
}
}  // namespace

Matrix PhysAnimEntity::s_defaultMatrix = MakeIdentity();

PhysAnimEntity::PhysAnimEntity(const Matrix& matrix) { StoreMatrix(matrix); }

PhysAnimEntity::~PhysAnimEntity() { ClearAnimation(); }

void PhysAnimEntity::StoreMatrix(const Matrix& matrix) {
  matrix_ = matrix;
  hasMatrix_ = true;
}

void PhysAnimEntity::SetMatrix(const Matrix& matrix) { StoreMatrix(matrix); }

void PhysAnimEntity::SetMatrixFromModel(const Matrix& matrix) { SetMatrix(matrix); }

// Entities here carry no skeleton or animation instance yet: nothing to reset.
void PhysAnimEntity::ClearAnimation() {}

}  // namespace vrk
