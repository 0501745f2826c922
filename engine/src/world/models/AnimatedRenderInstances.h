// The animated render-instance list: the render objects whose animation
// channels (three per object) run, each channel with a count, a stop mark,
// a float value and a curve function. Channel 3 addresses all three. Only
// render objects that support animation join the list.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "render/device/RenderObject.h"

namespace vrk {

class AnimatedRenderInstances {
 public:
  static constexpr int32_t kChannelCount = 3;
  static constexpr int32_t kAllChannels = 3;
  static constexpr int32_t kCurveCount = 8;

  struct Channel {
    bool registered = false;
    int32_t count = -1;
    bool stopped = false;
    float value = 0.0f;
    int32_t curve = 0;
  };
  struct Entry {
    RefPtr<RenderObject> object;
    Channel channels[kChannelCount];
  };

  // Registers channel (0-2, 3 = all) of object; false (and nothing) when the
  // object does not support animation or the channel is out of range.
  bool RegisterChannel(RenderObject* object, int32_t channel);
  // Sets the count of registered channels; 0 or less becomes -1.
  void SetCount(RenderObject* object, int32_t channel, int32_t count);
  // Sets the stop mark of the object's channels.
  void Stop(RenderObject* object, int32_t channel);
  void SetValue(RenderObject* object, int32_t channel, float value);
  // Selects curve 0-7; other curves are ignored.
  void SetCurve(RenderObject* object, int32_t channel, int32_t curve);

  // The object's entry, or null when it has none.
  const Entry* Find(const RenderObject* object) const;
  int GetCount() const { return entries_.GetCount(); }
  void Clear() { entries_.Clear(); }

 private:
  Entry* FindEntry(const RenderObject* object);
  template <class F>
  void ForChannels(RenderObject* object, int32_t channel, F f);

  Array<Entry> entries_{kMemRenderList};
};

// The world's list.
AnimatedRenderInstances& GetAnimatedRenderInstances();

}  // namespace vrk
