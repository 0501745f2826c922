// The model-animation queue of an object: the frame-based render
// animations of its model set that run at a speed (once, looping or back
// and forth), render-animation blends whose values ramp with their
// position the same way, both stepped by the owner every frame, and a list
// of keyed overrides (a vector and a value per key and channel).
//
// The queue reaches the model set through RenderAnimTarget, which the
// world's model-set instance implements.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"

namespace vrk {

// What the queue drives: a model set's render animations by number.
class RenderAnimTarget {
 public:
  virtual ~RenderAnimTarget() = default;
  // Length of render animation anim in frames (0 when the model set has no
  // such animation).
  virtual int32_t GetRenderAnimLength(int32_t anim) const = 0;
  // Shows frame of render animation anim on channel.
  virtual void PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) = 0;
  // Sets the two blend values of render animation anim on channel.
  virtual void PlayRenderAnimBlend(int32_t anim, int32_t channel, float first, float second) = 0;
};

// Entries {key, channel, vector, value, weight}, one per key and channel.
class KeyedOverrideList {
 public:
  struct Entry {
    int32_t key = 0;
    int32_t channel = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t value = 0;
    float weight = 1.0f;
  };

  // Replaces the entry of key and channel (or adds one) with the vector and
  // value at weight 1.0.
  void Set(int32_t value, int32_t key, int32_t channel, float x, float y, float z);
  // The entry of key and channel, or null.
  const Entry* Find(int32_t key, int32_t channel) const;
  // ---- removal (cinematic texture commands) ----
  // Drops the entry of key and channel, if any.
  void Remove(int32_t key, int32_t channel);
  // ---- end of removal ----
  int GetCount() const { return static_cast<int>(entries_.size()); }

 private:
  List<Entry> entries_{kMemGame};
};

class ModelAnimQueue {
 public:
  // Repeat modes of a scheduled animation; any other value runs back and
  // forth.
  static constexpr int32_t kOnce = 0;
  static constexpr int32_t kLoop = 2;

  struct Scheduled {
    float rate = 0.0f;  // frames per second; 0 = stopped
    int32_t mode = kOnce;
    int32_t anim = 0;
    int32_t length = 0;  // frames
    float position = 0.0f;
    uint8_t channel = 0;
  };

  // A blend whose values are the given ones times position / length.
  struct Blend {
    float length = 0.0f;
    float first = 0.0f;
    float second = 0.0f;
    int32_t mode = kOnce;
    int32_t anim = 0;
    float position = 0.0f;
    float rate = 1.0f;
    uint8_t channel = 0;
  };

  // A queue for the model set of its owner (null: it plays on nothing).
  explicit ModelAnimQueue(RenderAnimTarget* owner) : owner_(owner) {}
  ModelAnimQueue(const ModelAnimQueue&) = delete;
  ModelAnimQueue& operator=(const ModelAnimQueue&) = delete;

  // Removes a scheduled entry of the same animation and channel and appends
  // a new one at position 0 with the owner's length of the animation.
  void Schedule(int32_t mode, int32_t anim, int32_t channel, float rate);
  // Removes a scheduled entry of the same animation and channel and shows
  // frame at once.
  void PlayNow(int32_t frame, int32_t anim, int32_t channel);
  // Replaces the blend of the animation and channel by one at position 0
  // and rate 1.
  void SetBlend(int32_t mode, int32_t anim, int32_t channel, float length, float first, float second);
  // Steps every scheduled animation by dt, showing each new frame, then
  // every blend, setting its values.
  void Update(float dt);
  // Sets both values of every blend to 0 on the model set, in order, and
  // puts each back at position 0.
  void BlendOutAll();

  const Scheduled* FindScheduled(int32_t anim, int32_t channel) const;
  int GetScheduledCount() const { return static_cast<int>(scheduled_.size()); }
  const Blend* FindBlend(int32_t anim, int32_t channel) const;
  int GetBlendCount() const { return static_cast<int>(blends_.size()); }
  KeyedOverrideList& Overrides() { return overrides_; }
  RenderAnimTarget* GetOwner() const { return owner_; }

 private:
  void Remove(int32_t anim, int32_t channel);
  void Step(Scheduled& s, float dt);
  void Step(Blend& b, float dt);

  RenderAnimTarget* owner_;
  List<Scheduled> scheduled_{kMemGame};
  List<Blend> blends_{kMemGame};
  KeyedOverrideList overrides_;
};

}  // namespace vrk
