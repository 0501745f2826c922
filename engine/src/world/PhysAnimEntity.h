// The part of a world object that has a place: its world matrix, with the
// virtual operations through which the matrix is set, so that a Creature,
// which carries it as a base, keeps its own position and orientation in
// step with every matrix change.
#pragma once
#include "foundation/Matrix.h"

namespace vrk {

class PhysAnimEntity {
 public:
  // The matrix reported by world objects that have none (identity).
  static Matrix s_defaultMatrix;

  // Takes the matrix through the entity's own SetMatrix (a derived class's
  // override is not involved in construction).
  explicit PhysAnimEntity(const Matrix& matrix);
  PhysAnimEntity(const PhysAnimEntity&) = delete;
  PhysAnimEntity& operator=(const PhysAnimEntity&) = delete;

  // Virtual operations, in slot order.
  virtual ~PhysAnimEntity();
  virtual void SetMatrix(const Matrix& matrix);
  // The matrix as the model's animation placed it; calls SetMatrix here.
  virtual void SetMatrixFromModel(const Matrix& matrix);
  // Resets the entity's animation state.
  virtual void ClearAnimation();

  // The world matrix, or null when the entity has none.
  const Matrix* GetWorldMatrix() const { return hasMatrix_ ? &matrix_ : nullptr; }
  // The world matrix, or s_defaultMatrix when there is none.
  const Matrix& GetMatrixOrDefault() const { return hasMatrix_ ? matrix_ : s_defaultMatrix; }

 private:
  void StoreMatrix(const Matrix& matrix);

  Matrix matrix_;
  bool hasMatrix_ = false;
};

}  // namespace vrk
