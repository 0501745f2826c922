// Camera shake: small random angle offsets that decay, added to a camera's
// angles. Designers name shakes in the tune record "camerashakedatabase";
// game code, scripts and cinematics start and stop them on one of three
// channels, and each frame the manager publishes one offset per channel
// (radians: x roll, y pitch, z yaw).
#pragma once
#include <cstdint>

#include "cinematics/LinearRamp.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

// One row of the shake table, checked and decoded. The stored row is nine
// 32-bit fields: name pointer, duration, pitch, yaw and roll amplitudes,
// period (frames), fade-in, fade-out, radius.
struct CameraShakeRow {
  const char* name = nullptr;  // inside the record's block
  float duration = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float roll = 0.0f;
  int32_t period = 0;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
  float radius = 0.0f;
};

// Decodes the rows of a "camerashakedatabase" block {pointer to the rows,
// int32 count}. Rows without a name are skipped; rows whose name lies
// outside the block or whose values are not finite numbers are reported and
// skipped. False, with a report, when the header or the row array does not
// lie inside the block (nothing decoded).
bool ReadCameraShakeTable(const uint8_t* block, uint32_t size, Array<CameraShakeRow>& out);

// A named shake as the instances use it.
struct CameraShakeEffect : CategoryAllocated<CameraShakeEffect> {
  static constexpr MemCategory kCategory = kMemGame;
  Symbol name;  // lower-cased
  float duration = 0.0f;
  Vector3 amplitude;  // x roll, y pitch, z yaw
  int32_t period = 0;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
  float radius = 0.0f;
};

// One running shake.
class CameraShakeInstance : public CategoryAllocated<CameraShakeInstance> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  // A named shake: waits its first period before it moves, fades in over
  // the effect's fade-in (full strength at once without one).
  CameraShakeInstance(const CameraShakeEffect& effect, const Vector3& position);
  // A shake from explicit values: retargets on its first step.
  CameraShakeInstance(const Vector3& amplitude, bool endless, int32_t period, const Vector3& position,
                      float duration, float fadeIn, float fadeOut, float radius);

  // Advances by dt seconds. camera: the current camera's position, or null
  // when there is none (no distance attenuation then).
  void Update(float dt, const Vector4* camera);
  // Ramps the envelope from its current value to target over seconds.
  void RampEnvelope(float target, float seconds);

  const CameraShakeEffect* GetEffect() const { return effect_; }
  const Vector3& GetOffset() const { return offset_; }
  float GetRemaining() const { return remaining_; }
  // An endless shake (a table row of duration 0, or a custom shake started
  // so) runs until it is stopped.
  bool IsEndless() const { return endless_; }
  // The envelope's present value (fade-in, fade-out, scripted intensity).
  float GetEnvelope() const { return LinearRamp(envelope_).Value(); }

 private:
  const CameraShakeEffect* effect_ = nullptr;
  float remaining_ = 0.0f;
  Vector3 amplitude_;
  Vector3 offset_;
  bool endless_ = false;
  int32_t period_ = 0;
  int32_t counter_ = 0;
  float fadeIn_ = 0.0f;
  float fadeOut_ = 0.0f;
  float radius_ = 0.0f;
  Vector3 position_;
  bool nextIsRandom_ = true;
  LinearRamp axes_[3];
  LinearRamp envelope_;
};

class CameraShakeManager : public Singleton<CameraShakeManager> {
 public:
  static constexpr MemCategory kCategory = kMemGame;
  static constexpr int32_t kNumChannels = 3;
  static constexpr const char* kTableName = "camerashakedatabase";

  CameraShakeManager() = default;
  ~CameraShakeManager();

  // One effect per named row, under its lower-cased name; a later row of
  // the same name replaces the earlier one.
  void CreateEffects(const Array<CameraShakeRow>& rows);
  // StopAll, then every effect deleted.
  void DestroyEffects();
  CameraShakeEffect* FindEffect(const String& name) const;
  static Symbol MakeKey(const String& name);

  // Restarts the named shake on the channel (its running instances there
  // go); the new instance's index in the channel, or -1 for an unknown name
  // or a channel outside 0-2.
  int32_t Start(const String& name, const Vector3& position, int32_t channel);
  int32_t StartCustom(int32_t channel, const Vector3& amplitude, bool endless, int32_t period,
                      const Vector3& position, float duration, float fadeIn, float fadeOut, float radius);
  // Deletes every instance of the named effect on the channel; 1 when the
  // name is known.
  uint8_t Stop(const String& name, int32_t channel);
  void StopAll();
  // Ramps the envelope of the index-th instance of the channel; 0 when
  // there is no such instance.
  uint8_t RampEnvelope(int32_t channel, int32_t index, float target, float seconds);
  // Once a frame with the unscaled frame time.
  void Update(float dt);
  // The channel's offset (zeros outside 0-2).
  const Vector3& GetOffset(int32_t channel) const;

  int32_t GetInstanceCount(int32_t channel) const;
  const CameraShakeInstance* GetInstance(int32_t channel, int32_t index) const;
  int32_t GetEffectCount() const { return static_cast<int32_t>(effects_.size()); }

 private:
  using InstanceList = List<CameraShakeInstance*>;
  static bool IsChannel(int32_t channel) { return channel >= 0 && channel < kNumChannels; }
  int32_t Append(int32_t channel, CameraShakeInstance* instance);

  bool enabled_ = true;
  Map<Symbol, CameraShakeEffect*, SymbolIndexLess> effects_{kCategory};
  Vector3 offsets_[kNumChannels];
  InstanceList channels_[kNumChannels] = {InstanceList(kMemStlList), InstanceList(kMemStlList),
                                          InstanceList(kMemStlList)};
};

// Start-up: the manager with the effects of "camerashakedatabase" when that
// record is loaded (none otherwise). Shutdown: everything stopped and freed.
void InitCameraShake();
void ShutdownCameraShake();

}  // namespace vrk
