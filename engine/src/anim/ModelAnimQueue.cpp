#include "anim/ModelAnimQueue.h"

#include <cmath>

namespace vrk {

void KeyedOverrideList::Set(int32_t value, int32_t key, int32_t channel, float x, float y, float z) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key && it->channel == channel) {
      entries_.erase(it);
      break;
    }
  }
  Entry e;
  e.key = key;
  e.channel = channel;
  e.x = x;
  e.y = y;
  e.z = z;
  e.value = value;
  entries_.push_back(e);
}

const KeyedOverrideList::Entry* KeyedOverrideList::Find(int32_t key, int32_t channel) const {
  for (const Entry& e : entries_) {
    if (e.key == key && e.channel == channel) return &e;
  }
  return nullptr;
}

void ModelAnimQueue::Remove(int32_t anim, int32_t channel) {
  for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
    if (it->anim == anim && it->channel == static_cast<uint8_t>(channel)) {
      scheduled_.erase(it);
      return;
    }
  }
}

void ModelAnimQueue::Schedule(int32_t mode, int32_t anim, int32_t channel, float rate) {
  Remove(anim, channel);
  Scheduled s;
  s.rate = rate;
  s.mode = mode;
  s.anim = anim;
  s.length = owner_ ? owner_->GetRenderAnimLength(anim) : 0;
  s.channel = static_cast<uint8_t>(channel);
  scheduled_.push_back(s);
}

void ModelAnimQueue::PlayNow(int32_t frame, int32_t anim, int32_t channel) {
  Remove(anim, channel);
  if (owner_) owner_->PlayRenderAnim(anim, frame, channel);
}

const ModelAnimQueue::Scheduled* ModelAnimQueue::FindScheduled(int32_t anim, int32_t channel) const {
  for (const Scheduled& s : scheduled_) {
    if (s.anim == anim && s.channel == static_cast<uint8_t>(channel)) return &s;
  }
  return nullptr;
}

namespace {
int32_t FrameOf(float position, int32_t length) {
  const int32_t frame = static_cast<int32_t>(position);
  return frame < 0 ? 0 : (frame > length - 1 ? length - 1 : frame);
}
}  // namespace

void ModelAnimQueue::Step(Scheduled& s, float dt) {
  if (s.rate == 0.0f || s.length == 0) return;
  const float length = static_cast<float>(s.length);
  const int32_t before = FrameOf(s.position, s.length);
  s.position += s.rate * dt;
  if (s.position >= length) {
    if (s.mode == kOnce) {
      s.rate = 0.0f;
      s.position = length - 1.0f;
    } else if (s.mode == kLoop) {
      while (s.position >= length) s.position -= length;
    } else {
      s.rate = -s.rate;
      s.position = 2.0f * length - s.position - 0.01f;
    }
  }
  if (s.position < 0.0f) {
    s.position = std::fabs(s.position);
    s.rate = -s.rate;
  }
  const int32_t after = FrameOf(s.position, s.length);
  if (after != before && owner_) owner_->PlayRenderAnim(s.anim, after, s.channel);
}

void ModelAnimQueue::Update(float dt) {
  for (Scheduled& s : scheduled_) Step(s, dt);
}

}  // namespace vrk
