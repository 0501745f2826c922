#include "vrkSound/SoundListener.h"

#include "vrkSound/SoundManager.h"

namespace vrk {

SoundListener::SoundListener() {
  Matrix::SetIdentity(world_);
  Matrix::SetIdentity(inverse_);
  if (SoundManager* manager = GetSoundManager()) manager->AddListener(this);
}

SoundListener::~SoundListener() {
  if (SoundManager* manager = GetSoundManager()) manager->RemoveListener(this);
}

void SoundListener::SetTransform(const Matrix& world) {
  world_ = world;
  Matrix::InverseRigid(world_, inverse_);
}

void SoundListener::ToListenerSpace(Vector3& point) const { Matrix::TransformPoint(point, inverse_, point); }

Vector4 SoundListener::GetPosition() const {
  return Vector4(world_.m[3][0], world_.m[3][1], world_.m[3][2], world_.m[3][3]);
}

SoundListener* FindListener(const Vector4&) {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->GetListener() : nullptr;
}

}  // namespace vrk
