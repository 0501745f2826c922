#include "world/creatures/CreatureReflection.h"

#include "world/creatures/Creature.h"

namespace vrk {

namespace {
CreatureReflections* g_reflections = nullptr;
}  // namespace

void BuildMirrorMatrix(Matrix& out, const Vector3& normal, float distance) {
  // The frame whose first axis is the normal, placed on the plane: into it,
  // negate the first coordinate, and back.
  Matrix frame;
  Matrix::FromDirection(frame, normal);
  frame.m[3][0] = normal.x * distance;
  frame.m[3][1] = normal.y * distance;
  frame.m[3][2] = normal.z * distance;
  frame.m[3][3] = 1.0f;
  Matrix toFrame;
  Matrix::InverseRigid(frame, toFrame);
  Matrix flip;
  Matrix::SetScale(flip, Vector3(-1.0f, 1.0f, 1.0f));
  Matrix flipped;
  Matrix::Multiply(flipped, flip, toFrame);  // into the frame, then the flip
  Matrix::Multiply(out, frame, flipped);     // then back out
}

CreatureReflections* CreatureReflections::Create() {
  if (g_reflections == nullptr) g_reflections = new CreatureReflections;
  return g_reflections;
}

void CreatureReflections::Destroy() {
  delete g_reflections;
  g_reflections = nullptr;
}

CreatureReflections* CreatureReflections::Get() { return g_reflections; }

CreatureReflections::~CreatureReflections() {
  for (auto& entry : copies_) delete entry.second;
  copies_.clear();
}

void CreatureReflections::SetPlane(const Vector4& plane) {
  enabled_ = true;
  plane_ = plane;
  BuildMirrorMatrix(mirror_, Vector3(plane.x, plane.y, plane.z), plane.w);
}

ReflectionCopy* CreatureReflections::Find(const Creature* creature) const {
  auto it = copies_.find(creature);
  return it == copies_.end() ? nullptr : it->second;
}

void CreatureReflections::Refresh(Creature* creature) {
  if (!enabled_ || creature == nullptr) return;
  ReflectionCopy* copy = Find(creature);
  if (copy == nullptr) {
    copy = new ReflectionCopy(*creature);
    if (copy == nullptr) return;
    copies_[creature] = copy;
  }
  // The buffer is the creature's until the copy owns it below.
  creature->GetBoneMatrices(&copy->lod, &copy->count, &copy->buffer);
  if (copy->buffer == nullptr || copy->count <= 0) return;
  for (int32_t i = 0; i < copy->count; ++i) {
    Matrix mirrored;
    Matrix::Multiply(mirrored, mirror_, copy->buffer[i]);  // the bone first, then the mirror
    copy->buffer[i] = mirrored;
  }
  copy->model.SetTransform(copy->buffer[0], false);
  copy->model.SetBoneMatrices(copy->buffer, copy->count, true);
  copy->model.SetFixedLod(true, copy->lod);
  copy->model.Update();
}

void CreatureReflections::Remove(Creature* creature) {
  auto it = copies_.find(creature);
  if (it == copies_.end()) return;
  ReflectionCopy* copy = it->second;
  copies_.erase(it);
  delete copy;
}

}  // namespace vrk
