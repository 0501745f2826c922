#include "world/models/AnimatedRenderInstances.h"

namespace vrk {

namespace {
bool ValidChannel(int32_t channel) { return channel >= 0 && channel <= AnimatedRenderInstances::kAllChannels; }
}  // namespace

AnimatedRenderInstances::Entry* AnimatedRenderInstances::FindEntry(const RenderObject* object) {
  for (Entry& e : entries_) {
    if (e.object.Get() == object) return &e;
  }
  return nullptr;
}

const AnimatedRenderInstances::Entry* AnimatedRenderInstances::Find(const RenderObject* object) const {
  return const_cast<AnimatedRenderInstances*>(this)->FindEntry(object);
}

template <class F>
void AnimatedRenderInstances::ForChannels(RenderObject* object, int32_t channel, F f) {
  Entry* e = object && ValidChannel(channel) ? FindEntry(object) : nullptr;
  if (e == nullptr) return;
  for (int32_t i = 0; i < kChannelCount; ++i) {
    if (channel == kAllChannels || channel == i) f(e->channels[i]);
  }
}

bool AnimatedRenderInstances::RegisterChannel(RenderObject* object, int32_t channel) {
  if (object == nullptr || !object->SupportsAnimation() || !ValidChannel(channel)) return false;
  if (FindEntry(object) == nullptr) {
    Entry e;
    e.object = object;
    entries_.Add(e);
  }
  ForChannels(object, channel, [](Channel& c) { c.registered = true; });
  return true;
}

void AnimatedRenderInstances::SetCount(RenderObject* object, int32_t channel, int32_t count) {
  ForChannels(object, channel, [&](Channel& c) { c.count = count <= 0 ? -1 : count; });
}

void AnimatedRenderInstances::Stop(RenderObject* object, int32_t channel) {
  ForChannels(object, channel, [](Channel& c) { c.stopped = true; });
}

void AnimatedRenderInstances::SetValue(RenderObject* object, int32_t channel, float value) {
  ForChannels(object, channel, [&](Channel& c) { c.value = value; });
}

void AnimatedRenderInstances::SetCurve(RenderObject* object, int32_t channel, int32_t curve) {
  if (curve < 0 || curve >= kCurveCount) return;
  ForChannels(object, channel, [&](Channel& c) { c.curve = curve; });
}

AnimatedRenderInstances& GetAnimatedRenderInstances() {
  static AnimatedRenderInstances s_list;
  return s_list;
}

}  // namespace vrk
