#include "cinematics/CameraShake.h"

#include <cmath>
#include <cstring>

#include "cinematics/CameraManager.h"
#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Math.h"
#include "foundation/Random.h"
#include "platform/TuneData.h"
#include "world/creatures/Creature.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace vrk {

namespace {

constexpr int32_t kRowSize = 36;
// Gate bits that hold channels 0 and 1, and channel 2.
constexpr int kGateFirstChannels = 3;
constexpr int kGateThirdChannel = 4;
// Retargets take period frames at this rate.
constexpr float kFramesPerSecond = 30.0f;

using console::wire::GetF32;
using console::wire::OffsetInBlock;

}  // namespace

// ---- the table ----

bool ReadCameraShakeTable(const uint8_t* block, uint32_t size, Array<CameraShakeRow>& out) {
  const char* table = CameraShakeManager::kTableName;
  if (block == nullptr || size < 8) {
    ReportError("Camera shake: \"%s\" holds %u bytes, too few for its header\n", table, size);
    return false;
  }
  const uint32_t base = console::ToAddr(block);
  const int32_t count = console::wire::GetI32(block + 4);
  if (count == 0) return true;
  const int64_t at =
      count < 0 ? -1 : OffsetInBlock(console::wire::GetU32(block), base, size, static_cast<uint64_t>(count) * kRowSize);
  if (at < 0) {
    ReportError("Camera shake: \"%s\" claims %d rows that do not lie inside its %u bytes\n", table, count, size);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = block + at + static_cast<int64_t>(i) * kRowSize;
    const uint32_t nameAddr = console::wire::GetU32(r);
    if (nameAddr == 0) continue;  // a row without a name
    const int64_t nameAt = OffsetInBlock(nameAddr, base, size, 1);
    const char* text = nameAt < 0 ? nullptr : reinterpret_cast<const char*>(block + nameAt);
    if (text == nullptr || std::memchr(text, 0, size - static_cast<uint32_t>(nameAt)) == nullptr) {
      ReportError("Camera shake: row %d of \"%s\" names no text inside the record; skipped\n", i, table);
      continue;
    }
    CameraShakeRow row;
    row.name = text;
    row.duration = GetF32(r + 4);
    row.pitch = GetF32(r + 8);
    row.yaw = GetF32(r + 12);
    row.roll = GetF32(r + 16);
    row.period = console::wire::GetI32(r + 20);
    row.fadeIn = GetF32(r + 24);
    row.fadeOut = GetF32(r + 28);
    row.radius = GetF32(r + 32);
    bool finite = true;
    for (float v : {row.duration, row.pitch, row.yaw, row.roll, row.fadeIn, row.fadeOut, row.radius})
      finite = finite && std::isfinite(v);
    if (!finite) {
      ReportError("Camera shake: \"%s\" of \"%s\" has values that are not numbers; skipped\n", text, table);
      continue;
    }
    out.Add(row);
  }
  return true;
}

// ---- instances ----

namespace {

// A period below 0 behaves as 0 (new targets every step) and keeps the
// frame counter clear of overflow.
int32_t UsablePeriod(int32_t period) { return period < 0 ? 0 : period; }

}  // namespace

CameraShakeInstance::CameraShakeInstance(const CameraShakeEffect& effect, const Vector3& position)
    : effect_(&effect),
      remaining_(effect.duration),
      amplitude_(effect.amplitude),
      endless_(effect.duration == 0.0f),
      period_(UsablePeriod(effect.period)),
      counter_(period_),
      fadeIn_(effect.fadeIn),
      fadeOut_(effect.fadeOut),
      radius_(effect.radius),
      position_(position) {
  if (fadeIn_ > 0.0f) {
    envelope_.Retarget(0.0f, 1.0f, fadeIn_);
  } else {
    envelope_.low = envelope_.high = 1.0f;  // full strength at once
  }
}

CameraShakeInstance::CameraShakeInstance(const Vector3& amplitude, bool endless, int32_t period,
                                         const Vector3& position, float duration, float fadeIn, float fadeOut,
                                         float radius)
    : remaining_(duration),
      amplitude_(amplitude),
      endless_(endless),
      period_(UsablePeriod(period)),
      counter_(0),
      fadeIn_(fadeIn),
      fadeOut_(fadeOut),
      radius_(radius),
      position_(position) {
  if (fadeIn_ > 0.0f) {
    envelope_.Retarget(0.0f, 1.0f, fadeIn_);
  } else {
    envelope_.low = envelope_.high = 1.0f;
  }
}

void CameraShakeInstance::RampEnvelope(float target, float seconds) {
  envelope_.Retarget(envelope_.Value(), target, seconds);
}

void CameraShakeInstance::Update(float dt, const Vector4* camera) {
  if (!endless_) remaining_ -= dt;
  // Retargeted on every step of the last fade-out seconds, so the envelope
  // shrinks by (1 - dt / fade-out) per step.
  if (fadeOut_ > 0.0f && remaining_ <= fadeOut_) envelope_.Retarget(envelope_.Value(), 0.0f, fadeOut_);

  counter_ -= 1;
  if (counter_ <= 0) {
    counter_ = period_;
    const float seconds = static_cast<float>(period_) / kFramesPerSecond;
    if (!nextIsRandom_) {
      for (LinearRamp& axis : axes_) axis.Retarget(axis.Value(), 0.0f, seconds);
      nextIsRandom_ = true;
    } else {
      const float amplitude[3] = {amplitude_.x, amplitude_.y, amplitude_.z};
      for (int a = 0; a < 3; ++a) {
        const float u = static_cast<float>(GetRandom().Next()) * 2.3283064e-10f;  // 2^-32
        axes_[a].Retarget(0.0f, (u * kTwoPi - kPi) * amplitude[a], seconds);
      }
      if (period_ > 0) nextIsRandom_ = false;
    }
  }
  if (axes_[0].done && axes_[1].done && axes_[2].done && envelope_.done) return;

  float attenuation = 1.0f;
  if (radius_ > 0.0f && camera != nullptr) {
    const float dx = camera->x - position_.x, dy = camera->y - position_.y, dz = camera->z - position_.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    attenuation = d > radius_ ? 0.0f : 1.0f - d / radius_;
  }
  const float e = envelope_.Advance(dt) * attenuation;
  offset_.x = axes_[0].Advance(dt) * e;
  offset_.y = axes_[1].Advance(dt) * e;
  offset_.z = axes_[2].Advance(dt) * e;
}

// ---- the manager ----

CameraShakeManager::~CameraShakeManager() { DestroyEffects(); }

Symbol CameraShakeManager::MakeKey(const String& name) {
  String lower(name);
  ToLower(lower);
  return Symbol(lower.CStr());
}

void CameraShakeManager::CreateEffects(const Array<CameraShakeRow>& rows) {
  for (const CameraShakeRow& row : rows) {
    if (row.name == nullptr) continue;
    const Symbol key = MakeKey(String(row.name));
    auto it = effects_.find(key);
    if (it != effects_.end()) {
      // Instances of the replaced effect go with it.
      for (InstanceList& list : channels_) {
        list.remove_if([old = it->second](CameraShakeInstance* i) {
          if (i->GetEffect() != old) return false;
          delete i;
          return true;
        });
      }
      delete it->second;
      effects_.erase(it);
    }
    auto* effect = new CameraShakeEffect;
    if (effect == nullptr) continue;
    effect->name = key;
    effect->duration = row.duration;
    effect->amplitude = Vector3(row.roll, row.pitch, row.yaw);
    effect->period = row.period;
    effect->fadeIn = row.fadeIn;
    effect->fadeOut = row.fadeOut;
    effect->radius = row.radius;
    effects_.emplace(key, effect);
  }
}

void CameraShakeManager::DestroyEffects() {
  StopAll();
  for (auto& [key, effect] : effects_) delete effect;
  effects_.clear();
}

CameraShakeEffect* CameraShakeManager::FindEffect(const String& name) const {
  auto it = effects_.find(MakeKey(name));
  return it == effects_.end() ? nullptr : it->second;
}

int32_t CameraShakeManager::Append(int32_t channel, CameraShakeInstance* instance) {
  if (instance == nullptr) return -1;
  channels_[channel].push_back(instance);
  return static_cast<int32_t>(channels_[channel].size()) - 1;
}

int32_t CameraShakeManager::Start(const String& name, const Vector3& position, int32_t channel) {
  CameraShakeEffect* effect = IsChannel(channel) ? FindEffect(name) : nullptr;
  if (effect == nullptr) return -1;
  channels_[channel].remove_if([effect](CameraShakeInstance* i) {
    if (i->GetEffect() != effect) return false;
    delete i;
    return true;
  });
  return Append(channel, new CameraShakeInstance(*effect, position));
}

int32_t CameraShakeManager::StartCustom(int32_t channel, const Vector3& amplitude, bool endless, int32_t period,
                                        const Vector3& position, float duration, float fadeIn, float fadeOut,
                                        float radius) {
  if (!IsChannel(channel)) return -1;
  return Append(channel,
                new CameraShakeInstance(amplitude, endless, period, position, duration, fadeIn, fadeOut, radius));
}

uint8_t CameraShakeManager::Stop(const String& name, int32_t channel) {
  CameraShakeEffect* effect = FindEffect(name);
  if (effect == nullptr) return 0;
  if (IsChannel(channel)) {
    channels_[channel].remove_if([effect](CameraShakeInstance* i) {
      if (i->GetEffect() != effect) return false;
      delete i;
      return true;
    });
  }
  return 1;
}

void CameraShakeManager::StopAll() {
  for (InstanceList& list : channels_) {
    for (CameraShakeInstance* i : list) delete i;
    list.clear();
  }
}

uint8_t CameraShakeManager::RampEnvelope(int32_t channel, int32_t index, float target, float seconds) {
  if (!IsChannel(channel) || index < 0 || index >= GetInstanceCount(channel)) return 0;
  auto it = channels_[channel].begin();
  std::advance(it, index);
  if (*it == nullptr) return 0;
  (*it)->RampEnvelope(target, seconds);
  return 1;
}

void CameraShakeManager::Update(float dt) {
  const float scaled = dt * GetTimeGroupScale(0);
  const float first = GetWorldGateBit(kGateFirstChannels) ? 0.0f : scaled;
  const float steps[kNumChannels] = {first, first, GetWorldGateBit(kGateThirdChannel) ? 0.0f : scaled};
  // The published offsets are the instances' state of the previous step.
  if (enabled_) {
    for (int32_t c = 0; c < kNumChannels; ++c) {
      if (!(steps[c] > 0.0f)) continue;
      Vector3 sum;
      for (const CameraShakeInstance* i : channels_[c]) {
        sum.x += i->GetOffset().x;
        sum.y += i->GetOffset().y;
        sum.z += i->GetOffset().z;
      }
      offsets_[c] = sum;
    }
  }
  const Creature* camera = nullptr;
  if (const CameraManager* manager = CameraManager::Get()) camera = manager->GetCurrentCamera();
  const Vector4* cameraPosition = camera ? &camera->GetPosition() : nullptr;
  for (int32_t c = 0; c < kNumChannels; ++c) {
    // A held channel's shakes stand still: no retargets, no countdown.
    if (!(steps[c] > 0.0f)) continue;
    channels_[c].remove_if([&](CameraShakeInstance* i) {
      i->Update(steps[c], cameraPosition);
      if (i->IsEndless() || i->GetRemaining() > 0.0f) return false;
      delete i;
      return true;
    });
  }
}

const Vector3& CameraShakeManager::GetOffset(int32_t channel) const {
  return enabled_ && IsChannel(channel) ? offsets_[channel] : Vector3::kZero;
}

int32_t CameraShakeManager::GetInstanceCount(int32_t channel) const {
  return IsChannel(channel) ? static_cast<int32_t>(channels_[channel].size()) : 0;
}

const CameraShakeInstance* CameraShakeManager::GetInstance(int32_t channel, int32_t index) const {
  if (index < 0 || index >= GetInstanceCount(channel)) return nullptr;
  auto it = channels_[channel].begin();
  std::advance(it, index);
  return *it;
}

// ---- start-up and shutdown ----

void InitCameraShake() {
  CameraShakeManager* manager = CameraShakeManager::Create();
  TuneDataType* type = GetTuneDataType();
  if (manager == nullptr || type == nullptr) return;
  RefPtr<TuneData> record(FindTuneData(type, Symbol(CameraShakeManager::kTableName)));
  if (!record) return;
  Array<CameraShakeRow> rows(kMemGame);
  if (ReadCameraShakeTable(record->GetData(), record->GetSize(), rows)) manager->CreateEffects(rows);
}

void ShutdownCameraShake() { CameraShakeManager::Destroy(); }

}  // namespace vrk
