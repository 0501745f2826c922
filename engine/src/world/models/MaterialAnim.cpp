#include "world/models/MaterialAnim.h"

#include <cmath>

#include "render/models/RenderInstance.h"

namespace vrk {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kSampleStep = 1.0f / WaveOscillator::kSampleCount;

float WaveZero(float) { return 0.0f; }
float WaveOne(float) { return 1.0f; }
float WaveCosine(float x) { return 0.5f + 0.5f * std::cos(2.0f * kPi * x); }
float WaveFalling(float x) { return 1.0f - x; }
float WaveRising(float x) { return x; }
float WaveLowHigh(float x) { return x <= 0.5f ? 0.0f : 1.0f; }
float WaveHighLow(float x) { return x <= 0.5f ? 1.0f : 0.0f; }
float WaveTriangle(float x) { return x <= 0.5f ? 2.0f * x : 2.0f - 2.0f * x; }

constexpr WaveOscillator::Function kWaves[WaveOscillator::kWaveCount] = {
    WaveZero, WaveOne, WaveCosine, WaveFalling, WaveRising, WaveLowHigh, WaveHighLow, WaveTriangle};

// Brings a phase that left 0..1 back into it by whole cycles.
float WrapPhase(float x) {
  if (x >= 1.0f) return x - std::trunc(x);
  if (x < 0.0f) {
    x += 1.0f - std::trunc(x);
    // A whole negative number lands on 1 itself.
    if (x >= 1.0f) x -= 1.0f;
  }
  return x;
}

bool IsChannel(int32_t channel) { return channel >= 0 && channel < WaveAnimationManager::kChannelCount; }

WaveAnimationManager* g_manager = nullptr;

}  // namespace

WaveOscillator::Function WaveOscillator::GetWave(int32_t index) {
  return index >= 0 && index < kWaveCount ? kWaves[index] : nullptr;
}

bool WaveOscillator::Step(float dt) {
  const bool running = cycles_ != 0;
  if (running) {
    phase_ += rate_ * dt;
    if (phase_ >= 1.0f || phase_ < 0.0f) {
      if (cycles_ > 0) --cycles_;
      phase_ = cycles_ != 0 ? WrapPhase(phase_) : 0.0f;
    }
  }
  for (int32_t i = 0; i < kSampleCount; ++i) {
    const float s = WrapPhase(phase_ + static_cast<float>(i) * kSampleStep);
    samples_[i] = function_ != nullptr ? function_(s) : 0.0f;
  }
  return running;
}

void WaveOscillator::SetRate(float rate) {
  if (phase_ < 0.001f && rate < 0.0f) {
    phase_ = 0.999f;
  } else if (phase_ > 0.999f && rate > 0.0f) {
    phase_ = 0.0f;
  }
  rate_ = rate;
}

void WaveOscillator::SetWave(int32_t index) {
  if (index < 0 || index >= kWaveCount) return;
  phase_ = 0.0f;
  function_ = kWaves[index];
}

WaveAnimationManager::WaveAnimationManager() {
  groups_.Reserve(kInitialCapacity);
  bindings_.Reserve(kInitialCapacity);
}

WaveAnimationManager::~WaveAnimationManager() {
  for (Group& group : groups_) FreeGroup(group);
}

int32_t WaveAnimationManager::FindGroup(const Symbol& name) const {
  if (name.IsEmpty()) return -1;
  for (int32_t i = 0; i < groups_.GetCount(); ++i) {
    if (groups_[i].name == name) return i;
  }
  return -1;
}

const WaveAnimationManager::Binding* WaveAnimationManager::FindBinding(const RenderInstance* instance) const {
  if (instance == nullptr) return nullptr;
  for (const Binding& b : bindings_) {
    if (b.instance == instance) return &b;
  }
  return nullptr;
}

int32_t WaveAnimationManager::TakeGroup() {
  // A registered group waits for its users under its name; only a group
  // with neither is free.
  for (int32_t i = 0; i < groups_.GetCount(); ++i) {
    if (groups_[i].users == 0 && groups_[i].name.IsEmpty()) return i;
  }
  const int32_t count = groups_.GetCount();
  return groups_.Add(Group()) > count ? count : -1;
}

bool WaveAnimationManager::Bind(int32_t group, RenderInstance* instance) {
  for (Binding& b : bindings_) {
    if (b.instance == nullptr) {
      b.group = group;
      b.instance = instance;
      return true;
    }
  }
  const int32_t count = bindings_.GetCount();
  return bindings_.Add(Binding{group, instance}) > count;
}

void WaveAnimationManager::CreateOscillators(Group& group, int32_t channel) {
  for (int32_t j = 0; j < kChannelCount; ++j) {
    if (channel != kAllChannels && channel != j) continue;
    Slot& slot = group.slots[j];
    if (slot.oscillator != nullptr) continue;
    slot.oscillator = new WaveOscillator;
    slot.owned = slot.oscillator != nullptr;
  }
}

void WaveAnimationManager::FreeGroup(Group& group) {
  group.name = Symbol();
  group.users = 0;
  for (Slot& slot : group.slots) {
    if (slot.owned) delete slot.oscillator;
    slot = Slot();
  }
}

bool WaveAnimationManager::RegisterGroup(const Symbol& name, int32_t channel) {
  if (name.IsEmpty()) return false;
  if (FindGroup(name) >= 0) return true;
  const int32_t index = TakeGroup();
  if (index < 0) return false;
  groups_[index].name = name;
  CreateOscillators(groups_[index], channel);
  return true;
}

void WaveAnimationManager::AddInstance(const Symbol& name, RenderInstance* instance) {
  const int32_t index = FindGroup(name);
  if (index < 0 || instance == nullptr) return;
  if (Bind(index, instance)) ++groups_[index].users;
}

bool WaveAnimationManager::AddUnshared(RenderInstance* instance, int32_t channel) {
  // Only a model with animated materials has anything for the samples to
  // drive.
  if (instance == nullptr || instance->GetRenderAnimCount() <= 0) return false;
  const int32_t index = TakeGroup();
  if (index < 0) return false;
  if (!Bind(index, instance)) return false;
  Group& group = groups_[index];
  group.name = Symbol();
  group.users = 1;
  CreateOscillators(group, channel);
  return true;
}

void WaveAnimationManager::Remove(RenderInstance* instance) {
  Binding* binding = const_cast<Binding*>(FindBinding(instance));
  if (binding == nullptr) return;
  if (binding->group >= 0 && binding->group < groups_.GetCount()) {
    Group& group = groups_[binding->group];
    if (group.users > 0 && --group.users == 0) FreeGroup(group);
  }
  *binding = Binding();
}

WaveOscillator* WaveAnimationManager::GetOscillator(const RenderInstance* instance, int32_t channel) const {
  const Binding* binding = FindBinding(instance);
  if (binding == nullptr || !IsChannel(channel)) return nullptr;
  return groups_[binding->group].slots[channel].oscillator;
}

template <class F>
void WaveAnimationManager::ForChannels(const RenderInstance* instance, int32_t channel, F f) {
  if (channel < 0 || channel > kAllChannels) return;
  for (int32_t j = 0; j < kChannelCount; ++j) {
    if (channel != kAllChannels && channel != j) continue;
    if (WaveOscillator* oscillator = GetOscillator(instance, j)) f(*oscillator);
  }
}

void WaveAnimationManager::SetCycles(RenderInstance* instance, int32_t channel, int32_t n) {
  ForChannels(instance, channel, [n](WaveOscillator& o) { o.SetCycles(n); });
}

void WaveAnimationManager::PlayOnce(RenderInstance* instance, int32_t channel) { SetCycles(instance, channel, 1); }

void WaveAnimationManager::SetRate(RenderInstance* instance, int32_t channel, float rate) {
  ForChannels(instance, channel, [rate](WaveOscillator& o) { o.SetRate(rate); });
}

void WaveAnimationManager::SetWave(RenderInstance* instance, int32_t channel, int32_t index) {
  ForChannels(instance, channel, [index](WaveOscillator& o) { o.SetWave(index); });
}

void WaveAnimationManager::Update(float dt) {
  const int32_t count = groups_.GetCount();
  if (running_.GetCount() < count && !running_.Resize(count)) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t bits = 0;
    if (groups_[i].users != 0) {
      for (int32_t j = 0; j < kChannelCount; ++j) {
        WaveOscillator* oscillator = groups_[i].slots[j].oscillator;
        if (oscillator != nullptr && oscillator->Step(dt)) bits = static_cast<uint8_t>(bits | 1u << j);
      }
    }
    running_[i] = bits;
  }
  for (const Binding& b : bindings_) {
    if (b.instance == nullptr || running_[b.group] == 0) continue;
    for (int32_t j = 0; j < kChannelCount; ++j) {
      const WaveOscillator* oscillator = groups_[b.group].slots[j].oscillator;
      if ((running_[b.group] & 1u << j) != 0 && oscillator != nullptr)
        b.instance->SetWaveInput(j, oscillator->GetSamples());
    }
  }
}

int32_t WaveAnimationManager::GetGroupsInUse() const {
  int32_t n = 0;
  for (const Group& g : groups_) n += g.users != 0 || !g.name.IsEmpty() ? 1 : 0;
  return n;
}

int32_t WaveAnimationManager::GetBindingsInUse() const {
  int32_t n = 0;
  for (const Binding& b : bindings_) n += b.instance != nullptr ? 1 : 0;
  return n;
}

WaveAnimationManager& GetWaveAnimationManager() {
  if (g_manager == nullptr) g_manager = new WaveAnimationManager;
  return *g_manager;
}

void DestroyWaveAnimationManager() {
  delete g_manager;
  g_manager = nullptr;
}

}  // namespace vrk
