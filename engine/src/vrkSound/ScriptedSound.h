// Scripted sounds: a SoundScript asset names a script class derived from
// "soundscript", presets some of its variables and lists the sounds (its
// layers) the script plays. Each ScriptedSoundInst owns one
// SoundScriptObject of that class and hands its own volume, pitch, position,
// maximum distance and reverb on to the script's layers.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "script/ScriptClass.h"
#include "vrkSound/Sound.h"

namespace vrk {

class SoundScriptObject;

// A preset of one script variable: the value is stored at offset in the
// instance data, 32 bits wide when wide is nonzero, else its low byte.
struct SoundScriptOverride {
  uint16_t offset = 0;
  uint16_t wide = 0;
  int32_t value = 0;
};

class SoundScript : public Sound {
 public:
  static constexpr int32_t kMaxOverrides = 32;

  explicit SoundScript(const Symbol& name) : Sound(name) {}

  void SetScriptClass(ScriptClass* cls) { class_ = cls; }
  ScriptClass* GetScriptClass() const { return class_.Get(); }
  void AddLayer(Sound* layer) { layers_.Add(RefPtr<Sound>(layer)); }
  int32_t GetLayerCount() const { return layers_.GetCount(); }
  Sound* GetLayer(int32_t i) const { return layers_[i].Get(); }
  // Keeps at most kMaxOverrides; false when the preset was dropped.
  bool AddOverride(const SoundScriptOverride& preset);
  int32_t GetOverrideCount() const { return overrides_.GetCount(); }
  const SoundScriptOverride& GetOverride(int32_t i) const { return overrides_[i]; }
  // The maximum distance given to the layers when they start.
  void SetMaxDistance(float d) {
    hasMaxDistance_ = true;
    maxDistance_ = d;
  }
  bool HasMaxDistance() const { return hasMaxDistance_; }
  float GetMaxDistance() const { return maxDistance_; }

 protected:
  // A ScriptedSoundInst; null without a script class.
  SoundInst* NewInstance() override;

 private:
  RefPtr<ScriptClass> class_;
  Array<RefPtr<Sound>> layers_;
  Array<SoundScriptOverride> overrides_;
  bool hasMaxDistance_ = false;
  float maxDistance_ = 0.0f;
};

class ScriptedSoundInst : public SoundInst {
 public:
  // Creates the script object through the class's native type, pins it,
  // makes itself its owner and starts it.
  explicit ScriptedSoundInst(SoundScript* sound);
  // Ends the script, frees its data and unpins it.
  ~ScriptedSoundInst() override;

  // Volume, pitch, position, maximum distance and reverb go on to the
  // script's layers; parent changes and pan change nothing.
  void OnParamChanged(int32_t kind, const SoundParams& parent) override;
  void Release() override { delete this; }
  Sound* GetSound() override { return sound_.Get(); }
  // Restarts the layers (state 1).
  void Start() override;
  // Stops the script (state 2).
  void StopNow() override;
  bool IsPlaying() override;
  // The script's first playing layer that carries lip-sync data.
  SoundInst* AsLipStreamInst() override;

  SoundScript* GetDefinition() const { return sound_.Get(); }
  SoundScriptObject* GetScriptObject() const { return object_; }
  float GetBaseVolume() const { return GetVolume(); }
  float GetBasePitch() const { return GetPitch(); }
  bool Is3D() const { return IsPositioned(); }

 private:
  RefPtr<SoundScript> sound_;
  SoundScriptObject* object_ = nullptr;
};

}  // namespace vrk
