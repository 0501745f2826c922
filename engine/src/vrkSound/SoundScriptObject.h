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
  // The first layer instance that carries lip-sync data (its
  // AsLipStreamInst), else null.
  SoundInst* FindLipStream();

  // The states of a sound script.
  static constexpr int32_t kStateStopped = 1;
  static constexpr int32_t kStatePlaying = 2;

  // Called by the scripted-sound instance.
  void SetOwner(ScriptedSoundInst* owner) { owner_ = owner; }
  ScriptedSoundInst* GetOwner() const { return owner_; }
  // The playing state, then one run of the exec with no elapsed time.
  void Play();
  // Stops every layer instance, then the stopped state.
  void StopLayers();
  // Ends the exec and releases the layer entries.
  void Stop();
  // The owner's parameters, given to every layer instance; maximum distance
  // and reverb are also given to layers that start later.
  void SetLayerPosition(const Vector4& position);
  void SetLayerMaxDistance(float value);
  void SetLayerReverb(float value);
  // Each layer's volume = owner's volume x the script's x the layer's
  // factor; each layer's pitch = owner's + the script's + the layer's offset.
  void SetLayerVolume(float ownerVolume);
  void SetLayerPitch(float ownerPitch);

  // The setters of the natives and fades: the script's own volume and
  // pitch, and one layer's factor and offset.
  void SetVolume(float value);
  void SetPitch(float value);
  void SetLayerVolume(int32_t layer, float value);
  void SetLayerPitch(int32_t layer, float value);

  // Creates, places and starts the layer's instance.
  void PlayLayer(int32_t layer);
  bool IsLayerIndex(int32_t layer) const { return layer >= 0 && layer < layers_.GetCount(); }
  bool IsLayerPlaying(int32_t layer) const;
  bool IsAnyLayerPlaying() const;
  // True in the playing state or while an exec runs.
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
  // The last maximum distance and reverb given, for layers that start later.
  bool maxDistanceSet_ = false;
  bool reverbSet_ = false;
  float maxDistance_ = 0.0f;
  float reverb_ = 0.0f;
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
