// The point of view from which positioned sounds are heard: a world
// transform (row 3 is the listener's position) and its rigid inverse. A
// listener registers itself with the sound manager while it lives.
#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

class SoundListener {
 public:
  // Identity transform; registered with the sound manager when there is one.
  SoundListener();
  ~SoundListener();
  SoundListener(const SoundListener&) = delete;
  SoundListener& operator=(const SoundListener&) = delete;

  // Copies world (a rigid transform) and keeps its inverse.
  void SetTransform(const Matrix& world);
  // Brings a world point into the listener's space (x ahead, y to the
  // left), in place.
  void ToListenerSpace(Vector3& point) const;
  const Matrix& GetWorld() const { return world_; }
  const Matrix& GetInverse() const { return inverse_; }
  // The listener's world position (row 3).
  Vector4 GetPosition() const;

 private:
  Matrix world_;
  Matrix inverse_;
};

// The listener that hears a sound at position: the sound manager's listener
// when exactly one is registered, else null.
SoundListener* FindListener(const Vector4& position);

}  // namespace vrk
