#include "anim/AnimController.h"

#include <cmath>

namespace vrk {

AnimController::AnimController(AnimClass* cls) : class_(cls) {}

float AnimController::GetLayerTime(int32_t layer) const {
  if (!ValidLayer(layer) || layers_[layer].index < 0) return 0.0f;
  return layers_[layer].time;
}

void AnimController::SetLayerTime(int32_t layer, float t) {
  if (!ValidLayer(layer) || layers_[layer].index < 0) return;
  const float length = LayerLength(layers_[layer]);
  layers_[layer].time = t < 0.0f ? 0.0f : (t > length ? length : t);
}

float AnimController::LayerLength(const Layer& l) const {
  const AnimClass* cls = LayerClass(l);
  return cls ? cls->GetLength(l.index) : 0.0f;
}

int32_t AnimController::Start(AnimClass* cls, int32_t index, Creature* creature, int32_t layer) {
  if (!ValidLayer(layer)) return AnimClass::kNotFound;
  Layer& l = layers_[layer];
  if (index < 0) {
    const uint32_t serial = l.serial + 1;
    l = Layer();
    l.serial = serial;
    return index;
  }
  if (cls == nullptr || index >= cls->GetAnimationCount()) return AnimClass::kNotFound;
  l.index = index;
  l.time = 0.0f;
  l.ref = nullptr;
  l.creature = creature;
  l.rate = 1.0f;
  l.finished = false;
  ++l.serial;
  return index;
}

int32_t AnimController::PlayAnimationIndex(int32_t index, Creature* creature, int32_t layer) {
  return Start(class_.Get(), index, creature, layer);
}

int32_t AnimController::PlayAnimation(const Symbol& name, Creature* creature, int32_t layer) {
  if (!class_) return AnimClass::kNotFound;
  const int32_t index = class_->FindAnimation(name);
  if (index < 0) return index;
  return PlayAnimationIndex(index, creature, layer);
}

int32_t AnimController::PlayAnimationRef(AnimationRef* animation, Creature* creature, int32_t layer) {
  if (animation == nullptr) return AnimClass::kNotFound;
  RefPtr<AnimationRef> hold(animation);
  const int32_t result = Start(animation->GetClass(), animation->GetIndex(), creature, layer);
  if (result >= 0) layers_[layer].ref = animation;
  return result;
}

int32_t AnimController::GetLayerAnimation(int32_t layer) const {
  return ValidLayer(layer) ? layers_[layer].index : -1;
}

AnimationRef* AnimController::GetLayerRef(int32_t layer) const {
  return ValidLayer(layer) ? layers_[layer].ref.Get() : nullptr;
}

Creature* AnimController::GetLayerCreature(int32_t layer) const {
  return ValidLayer(layer) ? layers_[layer].creature : nullptr;
}

bool AnimController::IsLayerFinished(int32_t layer) const { return ValidLayer(layer) && layers_[layer].finished; }

void AnimController::SetLayerRate(int32_t layer, float rate) {
  if (ValidLayer(layer) && rate > 0.0f && rate <= 3.4e38f) layers_[layer].rate = rate;
}

float AnimController::GetLayerRate(int32_t layer) const { return ValidLayer(layer) ? layers_[layer].rate : 0.0f; }

AnimClass* AnimController::LayerClass(const Layer& l) const { return l.ref ? l.ref->GetClass() : class_.Get(); }

bool AnimController::FireLayerEvents(int32_t layer, float t0, float t1) {
  Layer& l = layers_[layer];
  if (l.creature == nullptr || !(t0 < t1)) return true;
  // An event may start another animation on this layer, which may drop the
  // last reference to the class whose events are running.
  const RefPtr<AnimClass> cls(LayerClass(l));
  if (!cls) return true;
  const uint32_t serial = l.serial;
  cls->FireEvents(l.index, t0, t1, l.creature);
  return l.serial == serial;
}

uint32_t AnimController::Update(float* remaining) {
  const float step = *remaining;
  uint32_t events = 0;
  for (int32_t i = 0; i < kLayerCount; ++i) {
    Layer& l = layers_[i];
    if (l.index < 0) continue;
    const float length = LayerLength(l);
    const float played = step * l.rate;
    // An event at the very start runs as the play moves off it.
    const float from = l.time > 0.0f ? l.time : -1.0f;
    if (i == 0) {
      const float left = length - l.time;
      if (played >= left) {
        *remaining = step - (left > 0.0f ? left / l.rate : 0.0f);
        events |= kEventEnded;
        l.finished = true;
        if (FireLayerEvents(i, from, length)) l.time = 0.0f;  // the state machine starts the animation over
      } else {
        l.time += played;
        *remaining = 0.0f;
        FireLayerEvents(i, from, l.time);
      }
    } else if (length > 0.0f) {
      // A step longer than the animation plays it through once; the time
      // beyond wraps around.
      float to = l.time + played;
      if (to >= length) {
        l.finished = true;
        if (!FireLayerEvents(i, from, length)) continue;
        to = std::fmod(to - length, length);
        l.time = to;
        if (to > 0.0f) FireLayerEvents(i, -1.0f, to);
      } else {
        l.time = to;
        FireLayerEvents(i, from, to);
      }
    }
  }
  if (layers_[0].index < 0) *remaining = 0.0f;
  return events;
}

}  // namespace vrk
