#include "anim/AnimInstance.h"

#include <cmath>

#include "foundation/Alloc.h"

namespace vrk {

AnimInstance::AnimInstance(AnimClass* cls, int32_t animation, int32_t layerCount)
    : class_(cls),
      animation_(animation),
      layerCount_(layerCount < 1 ? 1 : (layerCount > kMaxLayers ? kMaxLayers : layerCount)) {}

void* AnimInstance::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void AnimInstance::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

const AnimInstance::Layer* AnimInstance::GetLayer(int32_t layer) const {
  return layer >= 0 && layer < layerCount_ ? &layers_[layer] : nullptr;
}

AnimInstance::Layer* AnimInstance::Find(int32_t layer) {
  return layer >= 0 && layer < layerCount_ ? &layers_[layer] : nullptr;
}

bool AnimInstance::IsLayerRunning(int32_t layer) const {
  const Layer* l = GetLayer(layer);
  return l != nullptr && l->running;
}

bool AnimInstance::SetLayerAnimation(int32_t layer, int32_t index) {
  Layer* l = Find(layer);
  if (l == nullptr) return false;
  if (index >= 0 && class_ && index >= class_->GetAnimationCount()) return false;
  l->animation = index < 0 ? -1 : index;
  l->time = 0.0f;
  return true;
}

void AnimInstance::SetLayerSpeed(int32_t layer, float speed) {
  if (Layer* l = Find(layer)) l->speed = speed;
}

void AnimInstance::StartLayer(int32_t layer) {
  if (Layer* l = Find(layer)) {
    l->running = true;
    l->time = 0.0f;
  }
}

void AnimInstance::StopLayer(int32_t layer) {
  if (Layer* l = Find(layer)) {
    l->running = false;
    l->hasGround = false;
    l->groundWeight = 0.0f;
    l->hasTarget = false;
  }
}

void AnimInstance::SetupGroundLayer(int32_t layer, float reach) {
  if (Layer* l = Find(layer)) l->reach = reach;
}

void AnimInstance::SetGroundPlane(int32_t layer, const Vector3& normal, float distance, float weight) {
  if (Layer* l = Find(layer)) {
    l->hasGround = true;
    l->groundNormal = normal;
    l->groundDistance = distance;
    l->groundWeight = weight;
  }
}

void AnimInstance::ClearGroundPlane(int32_t layer) {
  if (Layer* l = Find(layer)) {
    l->hasGround = false;
    l->groundWeight = 0.0f;
  }
}

void AnimInstance::SetLayerTarget(int32_t layer, const Vector3& position, const Vector3& angles) {
  if (Layer* l = Find(layer)) {
    l->hasTarget = true;
    l->targetPosition = position;
    l->targetAngles = angles;
  }
}

void AnimInstance::Update(float dt) {
  for (int32_t i = 0; i < layerCount_; ++i) {
    Layer& l = layers_[i];
    if (!l.running || l.animation < 0) continue;
    l.time += dt * l.speed;
    const float length = class_ ? class_->GetLength(l.animation) : 0.0f;
    if (length > 0.0f) {
      l.time = std::fmod(l.time, length);
      if (l.time < 0.0f) l.time += length;
    }
  }
}

}  // namespace vrk
