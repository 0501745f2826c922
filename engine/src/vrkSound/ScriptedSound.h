// Scripted sounds: a SoundScript asset names a script class derived from
// "soundscript", presets some of its variables and lists the sounds (its
// layers) the script plays. Each ScriptedSoundInst owns one
// SoundScriptObject of that class and hands its own volume, pitch, position,
// maximum distance and reverb on to the script's layers. The sound type
// "scripted" makes these assets from sound records.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "script/ScriptClass.h"
#include "vrkSound/Sound.h"

namespace vrk {

class KeywordSet;
class SoundScriptObject;

// The kind of a preset: how wide a store it makes into the instance data.
enum SoundScriptOverrideKind : uint16_t {
  kOverrideInt8 = 0,   // a byte store
  kOverrideInt32 = 1,  // a 32-bit store
  kOverrideFloat = 2,  // a 32-bit store of the float's bits
};

// A preset of one script variable: value is stored at offset in the
// instance data, as kind says.
struct SoundScriptOverride {
  uint16_t offset = 0;
  uint16_t kind = kOverrideInt8;
  int32_t value = 0;
};

// Live and highest counts of one class of objects, for diagnostics.
struct LiveCount {
  int32_t live = 0;
  int32_t peak = 0;
  void Add() {
    if (++live > peak) peak = live;
  }
  void Remove() { --live; }
};

class SoundScript : public Sound {
 public:
  static constexpr int32_t kMaxOverrides = 32;

  explicit SoundScript(const Symbol& name);
  ~SoundScript() override;

  // Reads the record: "script" selects the class (the path's last component,
  // lower-cased, in the script package "sounds"), variables of the class
  // named as keys give presets, "layers" names the layer sounds and
  // "maxdist" their maximum distance. Without the package or a "script" key
  // the sound has no class. False, with an error report, for a class that
  // is missing or not a sound script, or a layer sound that is not found.
  bool Load(const KeywordSet& definition) override;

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

  static const LiveCount& GetCount() { return s_count; }

 protected:
  // A ScriptedSoundInst; null without a script class.
  SoundInst* NewInstance() override;

 private:
  // Finds and checks the class the "script" path names; false when it is
  // missing or no sound script.
  bool LoadClass(const KeywordSet& definition);
  // The presets of the class's variables that the record names.
  void LoadOverrides(const KeywordSet& definition);
  bool LoadLayers(const KeywordSet& definition);

  RefPtr<ScriptClass> class_;
  Array<RefPtr<Sound>> layers_;
  Array<SoundScriptOverride> overrides_;
  bool hasMaxDistance_ = false;
  float maxDistance_ = 0.0f;

  static LiveCount s_count;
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
  // When not playing: the script enters its playing state and runs once;
  // the instance then takes per-frame updates.
  void Start() override;
  // When playing: every layer stops and the script enters its stopped
  // state; the updates end.
  void StopNow() override;
  // True while the script is in its playing state or runs.
  bool IsPlaying() override;
  // Runs the script for dt; once it no longer plays, the updates end.
  void Update(float dt) override;
  // The script's first layer instance that carries lip-sync data.
  SoundInst* AsLipStreamInst() override;

  SoundScript* GetDefinition() const { return sound_.Get(); }
  SoundScriptObject* GetScriptObject() const { return object_; }
  float GetBaseVolume() const { return GetVolume(); }
  float GetBasePitch() const { return GetPitch(); }
  bool Is3D() const { return IsPositioned(); }

  static const LiveCount& GetCount() { return s_count; }

 private:
  RefPtr<SoundScript> sound_;
  SoundScriptObject* object_ = nullptr;

  static LiveCount s_count;
};

// The sound type "scripted": it makes SoundScript assets.
class ScriptedSoundType : public SoundType {
 public:
  ScriptedSoundType() : SoundType(Symbol("scripted")) {}
  Sound* CreateSound(const Symbol& name) override { return new SoundScript(name); }
};

// A name turned into a lookup key: the text from its first letter on,
// trailing blanks and line ends removed, every character that is neither a
// letter nor a digit replaced by '_'. key is that text lower-cased.
struct NameKey {
  Symbol key;
  Symbol name;
};
NameKey MakeNameKey(const Symbol& name);

}  // namespace vrk
