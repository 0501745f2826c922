// The script object of scripted sounds: the native part of script classes
// derived from "soundscript". It keeps one layer record per layer of its
// owner's definition, plays, stops and shapes the layers' sound instances,
// applies the script's volume and pitch on top of the owner's and each
// layer's, and kills the fades it started when it goes away.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "script/NativeType.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "vrkSound/SoundFades.h"

namespace vrk {

class ScriptedSoundInst;
class SoundInst;
class SoundScriptObject;

// The descriptor of the class type "soundscript".
NativeType* NewSoundScriptType();

struct SoundScriptLayer {
  SoundScriptObject* script = nullptr;
  int32_t index = 0;
  SoundInst* instance = nullptr;
  float volume = 1.0f;
  float pitch = 0.0f;
};

class SoundScriptObject : public ScriptObject {
 public:
  explicit SoundScriptObject(ScriptClass* cls);
  // Kills the fades still running and releases the layer instances.
  ~SoundScriptObject() override;

  // The script object's collection: clears the owner and releases the
  // layers.
  void OnCollect() override;
  // Copies the owner's variable overrides into the instance data, makes one
  // layer record per layer of the owner's definition, applies the start
  // value, then starts as every script object does.
  void Start() override;
  // Stops the exec, then releases every layer instance.
  void StopExec() override;
  // A new state's code first runs at the owner's next tick.
  void ContinueExecB() override {}
  // The first playing layer instance that carries lip-sync data (its
  // AsLipStreamInst), else null.
  virtual SoundInst* QueryLayers();

  // Called by the scripted-sound instance.
  void SetOwner(ScriptedSoundInst* owner) { owner_ = owner; }
  ScriptedSoundInst* GetOwner() const { return owner_; }
  // State 2, then one run of the exec.
  void Stop();
  // Stops every layer instance, then state 1.
  void RestartLayers();
  void SetLayerPosition(const Vector4& position);
  // The owner's two layer parameters (maximum distance, reverb).
  void ApplyLayerParam(float value);
  void ApplyLayerParam2(float value);
  void UpdateVolume(float ownerVolume);
  void UpdatePitch(float ownerPitch);

  // The setters of the natives and fades.
  void SetVolume(float value);
  void SetPitch(float value);
  void SetLayerVolume(int32_t layer, float value);
  void SetLayerPitch(int32_t layer, float value);

  // Creates, places and starts the layer's instance.
  void PlayLayer(int32_t layer);
  bool IsLayerIndex(int32_t layer) const { return layer >= 0 && layer < layers_.GetCount(); }
  bool IsLayerPlaying(int32_t layer) const;
  bool IsAnyLayerPlaying() const;
  // True when the state is 2 or an exec runs.
  bool IsScriptRunning() const;

  int32_t GetLayerCount() const { return layers_.GetCount(); }
  SoundScriptLayer& GetLayer(int32_t i) { return layers_[i]; }
  float GetVolume() const { return volume_; }
  float GetPitch() const { return pitch_; }
  FadeList& GetFades() { return fades_; }

 private:
  void ReleaseLayers();
  float OwnerVolume() const;
  float OwnerPitch() const;

  ScriptedSoundInst* owner_ = nullptr;
  Array<SoundScriptLayer> layers_;
  float volume_ = 1.0f;
  float pitch_ = 0.0f;
  bool paramSet_ = false;
  bool param2Set_ = false;
  FadeList fades_;
};

// Waits while one layer's instance plays.
class LayerWait : public ScriptTask {
 public:
  LayerWait(SoundScriptObject* object, int32_t layer);
  bool IsRunning() override { return object_ != nullptr && object_->IsLayerPlaying(layer_); }
  void Kill() override {}
  void Update(float) override {}
  void MarkReferences() override { GarbageCollector::Shade(object_); }

 private:
  SoundScriptObject* object_;
  int32_t layer_;
};

// Waits while any layer's instance plays.
class AllLayersWait : public ScriptTask {
 public:
  explicit AllLayersWait(SoundScriptObject* object);
  bool IsRunning() override { return object_ != nullptr && object_->IsAnyLayerPlaying(); }
  void Kill() override {}
  void Update(float) override {}
  void MarkReferences() override { GarbageCollector::Shade(object_); }

 private:
  SoundScriptObject* object_;
};

}  // namespace vrk
