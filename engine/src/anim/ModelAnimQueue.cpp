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

// ---- removal (cinematic texture commands) ----
void KeyedOverrideList::Remove(int32_t key, int32_t channel) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key && it->channel == channel) {
      entries_.erase(it);
      return;
    }
  }
}
// ---- end of removal ----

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

const ModelAnimQueue::Blend* ModelAnimQueue::FindBlend(int32_t anim, int32_t channel) const {
  for (const Blend& b : blends_) {
    if (b.anim == anim && b.channel == static_cast<uint8_t>(channel)) return &b;
  }
  return nullptr;
}

void ModelAnimQueue::SetBlend(int32_t mode, int32_t anim, int32_t channel, float length, float first, float second) {
  for (auto it = blends_.begin(); it != blends_.end(); ++it) {
    if (it->anim == anim && it->channel == static_cast<uint8_t>(channel)) {
      blends_.erase(it);
      break;
    }
  }
  Blend b;
  b.length = length;
  b.first = first;
  b.second = second;
  b.mode = mode;
  b.anim = anim;
  b.channel = static_cast<uint8_t>(channel);
  blends_.push_back(b);
}

namespace {

// The frame shown at position: its integer part, kept inside the animation
// (clamped as a float, so that no position converts out of range).
int32_t FrameOf(float position, int32_t length) {
  if (!(position >= 0.0f)) return 0;
  const float last = static_cast<float>(length - 1);
  return position >= last ? length - 1 : static_cast<int32_t>(position);
}

// Wraps a looping position below length; far past the end one division
// does what repeated subtraction would never finish.
float Wrap(float position, float length) {
  return position >= 2.0f * length ? std::fmod(position, length) : position - length;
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
      s.position = Wrap(s.position, length);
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

void ModelAnimQueue::Step(Blend& b, float dt) {
  // A blend without a length has no position to scale by.
  if (b.rate == 0.0f || !(b.length > 0.0f)) return;
  b.position += b.rate * dt;
  if (b.position >= b.length) {
    if (b.mode == kOnce) {
      b.rate = 0.0f;
      b.position = b.length;
    } else if (b.mode == kLoop) {
      b.position -= b.length;
    } else {
      b.rate = -b.rate;
      b.position = 2.0f * b.length - b.position - 0.01f;
    }
  }
  if (b.position < 0.0f) {
    b.position = std::fabs(b.position);
    b.rate = -b.rate;
  }
  const float c = b.position / b.length;
  if (owner_) owner_->PlayRenderAnimBlend(b.anim, b.channel, b.first * c, b.second * c);
}

void ModelAnimQueue::BlendOutAll() {
  for (Blend& b : blends_) {
    if (owner_) owner_->PlayRenderAnimBlend(b.anim, b.channel, 0.0f, 0.0f);
    b.position = 0.0f;
  }
}

void ModelAnimQueue::Update(float dt) {
  for (Scheduled& s : scheduled_) Step(s, dt);
  for (Blend& b : blends_) Step(b, dt);
}

}  // namespace vrk
