#include "vrkSound/SpatialSound.h"

#include <cmath>

#include "foundation/KeywordSet.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"

namespace vrk {
namespace {

constexpr float kHalfPi = 1.5707964f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The wave key as a resource name: lower case, '/' separators.
Symbol WaveName(const String& text) {
  String name(text);
  name.MakeLower();
  name.ReplaceChar('\\', '/');
  return Symbol(name);
}

}  // namespace

float SafeSoundGain(float g) { return std::isnan(g) ? 0.0f : Clamp(g, -1.0f, 1.0f); }

void SpatialKeys::Load(const KeywordSet& d, uint32_t& flags, uint32_t cullBit, uint32_t cellBit) {
  String wave;
  if (d.GetString(Symbol("wave"), wave, 0)) waveName = WaveName(wave);
  int8_t byte = 0;
  if (d.GetInt8(Symbol("priority"), byte, 0)) priority = static_cast<uint8_t>(byte);
  byte = 1;
  const bool cullGiven = d.GetInt8(Symbol("distcull"), byte, 0);
  if (cullGiven && byte == 0) flags &= ~cullBit;
  else flags |= cullBit;
  if (d.GetBool(Symbol("celldist"))) flags |= cellBit;
  else flags &= ~cellBit;
  float f = 0.0f;
  // NaN and infinities would reach the voice registers: a value that is not
  // finite leaves the field as it was.
  if (d.GetFloat(Symbol("volume"), f, 0) && std::isfinite(f)) volume = Clamp(f, 0.0f, 1.0f);
  if (d.GetFloat(Symbol("pitch"), f, 0) && std::isfinite(f)) pitch = f;
  if (d.GetFloat(Symbol("pan"), f, 0) && std::isfinite(f)) pan = f;
  if (d.GetFloat(Symbol("maxdist"), f, 0) && std::isfinite(f)) maxDistance = f;
  if (d.GetFloat(Symbol("reverb"), f, 0) && std::isfinite(f)) reverbSend = f;
}

SpatialSoundInst::ListenerData SpatialSoundInst::ComputeListenerData(const SoundParams& parent) const {
  ListenerData d;
  const Vector4& own = GetPosition();
  const Vector3 world(parent.position.x + own.x, parent.position.y + own.y, parent.position.z + own.z);
  d.maxDistance = parent.maxDistance + GetParams().maxDistance;
  if (!(d.maxDistance >= 0.0f)) d.maxDistance = 0.0f;
  const SoundManager* manager = GetSoundManager();
  const SoundListener* listener = manager ? manager->GetListener() : nullptr;
  if (listener == nullptr) return d;
  d.hasListener = true;
  const Vector4 at = listener->GetPosition();
  d.listener = Vector3(at.x, at.y, at.z);
  const Vector3 v(world.x - at.x, world.y - at.y, world.z - at.z);
  d.distanceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (d.distanceSquared > 0.0f) {
    const float inverse = 1.0f / std::sqrt(d.distanceSquared);
    d.direction = Vector3(v.x * inverse, v.y * inverse, v.z * inverse);
  }
  // NaN positions count as out of range.
  d.outOfRange = !(d.maxDistance * d.maxDistance >= d.distanceSquared);
  return d;
}

bool SpatialSoundInst::IsAudible(const SoundParams& parent, bool culls) const {
  if (!IsPositioned()) return true;
  const ListenerData d = ComputeListenerData(parent);
  return !(d.hasListener && d.outOfRange && culls);
}

SpatialSoundInst::Gains SpatialSoundInst::Gains2D(const SoundParams& parent, float assetVolume) const {
  const float volume = parent.volume * GetVolume() * assetVolume;
  const float pan = Clamp(parent.pan + GetPan(), -1.0f, 1.0f);
  if (pan < 0.0f) return {volume, volume * (1.0f + pan), false};
  if (pan > 0.0f) return {volume * (1.0f - pan), volume, false};
  return {volume, volume, false};
}

SpatialSoundInst::Gains SpatialSoundInst::Gains3D(const SoundParams& parent, float assetVolume, bool culls) const {
  const ListenerData d = ComputeListenerData(parent);
  if (!d.hasListener) return {};
  if (d.outOfRange) return {0.0f, 0.0f, culls};
  const float volume = parent.volume * GetVolume() * assetVolume;
  float left = volume;
  float right = volume;
  if (d.distanceSquared > 0.0f) {
    const float distance = std::sqrt(d.distanceSquared);
    const Vector3 point(d.listener.x + d.direction.x * distance, d.listener.y + d.direction.y * distance,
                        d.listener.z + d.direction.z * distance);
    Vector3 local;
    Matrix::TransformPoint(local, GetSoundManager()->GetListener()->GetInverse(), point);
    const float attenuated = volume * (d.maxDistance - distance) / d.maxDistance;
    const float a = kHalfPi / 2.0f - std::atan2(local.y, local.x) / 2.0f;
    left = attenuated * std::cos(a);
    right = attenuated * std::sin(a);
  }
  const SoundManager* manager = GetSoundManager();
  if (manager != nullptr && manager->IsSurround()) {
    if (lastLeft_ * left + lastRight_ * right < 0.0f) {
      left = -left;
      right = -right;
    }
  } else {
    left = std::fabs(left);
    right = std::fabs(right);
  }
  return {left, right, false};
}

bool SpatialSoundInst::CountVisit() {
  const bool due = visits_ % 8 == 0;
  ++visits_;
  return due;
}

}  // namespace vrk
