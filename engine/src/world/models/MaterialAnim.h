// Wave animation of materials. A wave oscillator advances a phase (0..1)
// by its rate every frame and samples one of eight periodic functions at 16
// evenly spaced points; the wave animation manager hands those samples to
// the render instances bound to it, each frame, on up to three channels.
// Oscillators belong to groups: a named group is shared by every instance
// added under its name, so they animate in step; an unnamed group serves
// one instance. Channel 3 in the setters addresses all three channels.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {

class RenderInstance;

class WaveOscillator : public CategoryAllocated<WaveOscillator> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr int32_t kSampleCount = 16;
  static constexpr int32_t kWaveCount = 8;
  static constexpr int32_t kEndless = -1;

  using Function = float (*)(float x);
  // Wave index 0-7 (0, 1, raised cosine, falling ramp, rising ramp, low
  // then high, high then low, triangle), or null for another index.
  static Function GetWave(int32_t index);

  // Advances the phase by rate × dt and refreshes the samples; true when
  // the oscillator was running (cycles not 0) on entry. Passing either end
  // of the phase counts down a positive cycle count; the last cycle leaves
  // the phase at 0, otherwise it wraps into 0..1.
  bool Step(float dt);
  // A new direction from an end of the phase starts at the other end.
  void SetRate(float rate);
  // Index 8 or more is ignored; otherwise the phase restarts at 0.
  void SetWave(int32_t index);
  // n <= 0 runs endlessly.
  void SetCycles(int32_t n) { cycles_ = n <= 0 ? kEndless : n; }

  int32_t GetCycles() const { return cycles_; }
  float GetPhase() const { return phase_; }
  void SetPhase(float phase) { phase_ = phase; }
  float GetRate() const { return rate_; }
  const float* GetSamples() const { return samples_; }

 private:
  int32_t cycles_ = 0;
  float phase_ = 0.0f;
  float rate_ = 0.0f;
  float samples_[kSampleCount] = {};
  Function function_ = nullptr;
};

class WaveAnimationManager : public CategoryAllocated<WaveAnimationManager> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr int32_t kChannelCount = 3;
  static constexpr int32_t kAllChannels = 3;
  static constexpr int32_t kInitialCapacity = 16;

  WaveAnimationManager();
  ~WaveAnimationManager();
  WaveAnimationManager(const WaveAnimationManager&) = delete;
  WaveAnimationManager& operator=(const WaveAnimationManager&) = delete;

  // Names a free group and creates the channel's oscillators (0-2 one, 3
  // all three); false for the empty name, true when the group exists.
  bool RegisterGroup(const Symbol& name, int32_t channel);
  // Binds instance to the named group (nothing when there is none).
  void AddInstance(const Symbol& name, RenderInstance* instance);
  // Gives instance a group of its own with the channel's oscillators; false
  // for a null instance or one whose model has no material animation.
  bool AddUnshared(RenderInstance* instance, int32_t channel);
  // Unbinds instance; its group is freed with its last user.
  void Remove(RenderInstance* instance);

  // Whether instance has a binding.
  bool IsBound(const RenderInstance* instance) const { return FindBinding(instance) != nullptr; }
  WaveOscillator* GetOscillator(const RenderInstance* instance, int32_t channel) const;
  void SetCycles(RenderInstance* instance, int32_t channel, int32_t n);
  void PlayOnce(RenderInstance* instance, int32_t channel);
  void SetRate(RenderInstance* instance, int32_t channel, float rate);
  void SetWave(RenderInstance* instance, int32_t channel, int32_t index);

  // Steps every oscillator in use once and hands the samples of those that
  // ran to the instances bound to them.
  void Update(float dt);

  // Groups and bindings in use (for inspection).
  int32_t GetGroupsInUse() const;
  int32_t GetBindingsInUse() const;

 private:
  struct Slot {
    bool owned = false;
    WaveOscillator* oscillator = nullptr;
  };
  struct Group {
    Symbol name;
    uint16_t users = 0;
    Slot slots[kChannelCount];
  };
  struct Binding {
    int32_t group = -1;
    RenderInstance* instance = nullptr;
  };

  int32_t FindGroup(const Symbol& name) const;
  const Binding* FindBinding(const RenderInstance* instance) const;
  // The first free group, or a new one; -1 without memory.
  int32_t TakeGroup();
  bool Bind(int32_t group, RenderInstance* instance);
  void CreateOscillators(Group& group, int32_t channel);
  void FreeGroup(Group& group);
  template <class F>
  void ForChannels(const RenderInstance* instance, int32_t channel, F f);

  Array<Group> groups_{kCategory};
  Array<Binding> bindings_{kCategory};
  Array<uint8_t> running_{kCategory};  // per group, the channels that ran
};

// The world's manager, created on first use.
WaveAnimationManager& GetWaveAnimationManager();
// Deletes the world's manager (shutdown, and between tests).
void DestroyWaveAnimationManager();

}  // namespace vrk
