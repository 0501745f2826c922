// Placed effect sources: behaviours that run a set of particle effects at
// offsets from their creature, with optional start delays, start/stop/loop
// sounds and an on/off switch that is kept across a save. The settable
// variants read their configuration from the creature's instance parameters,
// the fixed ones from the creature class's data record; the LOD variants
// choose one of several configurations by the camera's distance.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureEffects.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {

class EffectInstance;
class SoundInst;

// The effect name query (class 2): the payload is the vrk::String that
// becomes the first entry's effect type name.
inline constexpr uint32_t kMsgEffectNameQuery = 0x20002;

// Sounds of an emitter; each name may be null.
struct EmitterSoundRecord {
  console::Ptr32<const char> start;
  console::Ptr32<const char> stop;
  console::Ptr32<const char> loop;
};

// The instance parameters of "settableeffect".
struct EmitterRecord {
  console::Ptr32<const char> mainEffect;
  int32_t startDisabled = 0;
  console::Ptr32<const EffectRecord> entries;
  int32_t entryCount = 0;
  console::Ptr32<const EmitterSoundRecord> sound;
};

// The class data of "fixedeffect": one more word before the sound record,
// which the emitter does not read.
struct FixedEmitterRecord {
  console::Ptr32<const char> mainEffect;
  int32_t startDisabled = 0;
  console::Ptr32<const EffectRecord> entries;
  int32_t entryCount = 0;
  int32_t reserved = 0;
  console::Ptr32<const EmitterSoundRecord> sound;
};

// One configuration of a LOD emitter, used while the camera is nearer than
// maxDistance (the last level is used beyond every other).
struct EmitterLevelRecord {
  console::Ptr32<const char> mainEffect;
  int32_t startDisabled = 0;
  console::Ptr32<const EffectRecord> entries;
  int32_t entryCount = 0;
  console::Ptr32<const EmitterSoundRecord> sound;
  float maxDistance = 0.0f;
};

struct EmitterLevelList {
  console::Ptr32<const EmitterLevelRecord> levels;
  int32_t count = 0;
};

// One running (or waiting) effect of an emitter.
struct EffectEntry {
  static constexpr int32_t kNotStarted = 0;
  static constexpr int32_t kStarted = 1;
  static constexpr int32_t kStopped = 2;

  String name;
  // Weak: the effect manager deletes an effect that ended by itself.
  WeakRef effect;
  float delay = 0.0f;
  Vector3 offset;
  Vector3 rotation;
  int32_t state = kNotStarted;
  // An effect was started for this entry at least once.
  bool hadEffect = false;

  EffectInstance* GetEffect() const;
};

class ParticleEmitterBehavior : public Behavior {
 public:
  // Destroys every entry's effect and lets go of the loop sound without
  // stopping it.
  ~ParticleEmitterBehavior() override;
  bool HandleMessage(const CreatureMessage& message) override;
  // Writes the enable switch, then true (which tells a restore from a
  // fresh start).
  void SaveState(StateWriter& writer) override;
  // Called on every processed frame; the LOD variants choose their level.
  virtual void UpdateLevel();

  // Builds the entry list (the main effect first, then every named record)
  // and starts what is due: when restoring, every entry whose effect never
  // ends by itself; otherwise every entry without a delay.
  // The records' names must lie in extent.
  void BuildEntries(Creature* creature, const char* mainEffect, const EffectRecord* records, int32_t count,
                    bool enabled, bool restoring, const RecordExtent& extent = RecordExtent());
  // Switches the emitter with its sounds and every entry; nothing once
  // finished or when already so.
  void SetEnabled(bool on);
  void SetEntryActive(bool on, EffectEntry& entry, Creature* creature);

  // The "delete when finished" flag: once every entry's effect has ended
  // the creature is queued for deletion.
  void SetDeleteWhenFinished(bool on) { deleteWhenFinished_ = on; }

  int GetEntryCount() const { return entries_.GetCount(); }
  const EffectEntry& GetEntry(int i) const { return entries_[i]; }
  bool IsEnabled() const { return enabled_; }
  bool IsFinished() const { return finished_; }
  const EmitterSoundRecord* GetSoundRecord() const { return sound_; }

 protected:
  // A configuration read from any of the record kinds.
  struct Config {
    const char* mainEffect = nullptr;
    bool startDisabled = false;
    const EffectRecord* entries = nullptr;
    int32_t entryCount = 0;
    const EmitterSoundRecord* sound = nullptr;
    RecordExtent extent;  // where the record's names may lie
  };
  // The configuration of a settable, fixed or level record; arrays and
  // names that do not lie in the record's extent are left out with a
  // report.
  template <class Record>
  static Config RecordConfig(const Record& record, const RecordExtent& extent);
  // Restores from the configuration, or (null) only the enable switch.
  void RestoreFrom(const Config* config, StateReader& reader);
  // Switched on with a fresh entry list from the configuration.
  void StartConfig(const Config& config);
  void ClearEntries();

  bool answersNameQuery_ = true;

 private:
  bool Process(float dt);
  void StartDueEntries(float dt);
  void FollowCreature(Creature& creature);
  bool AllEffectsFinished() const;

  Array<EffectEntry> entries_{kCategory};
  Vector3 lastPosition_;
  Vector3 lastOrientation_;
  const EmitterSoundRecord* sound_ = nullptr;
  RecordExtent soundExtent_;  // where the sound record's names may lie
  SoundInst* loopSound_ = nullptr;
  bool deleteWhenFinished_ = false;
  bool finished_ = false;
  bool enabled_ = false;
};

// "settableeffect": configured by the placement's EmitterRecord.
class SettableParticleEmitter : public ParticleEmitterBehavior {
 public:
  String GetTypeName() const override;  // "settableParticleEmitter"
  void RestoreState(const void* parameters, StateReader& reader) override;
};

// "fixedeffect": configured by the class's FixedEmitterRecord.
class FixedParticleEmitter : public ParticleEmitterBehavior {
 public:
  String GetTypeName() const override;  // "fixedParticleEmitter"
  void RestoreState(const void* parameters, StateReader& reader) override;
};

// The LOD variants: a level list, level 0 at the start.
class ParticleLODEmitter : public ParticleEmitterBehavior {
 public:
  void UpdateLevel() override;
  int32_t GetCurrentLevel() const { return currentLevel_; }

 protected:
  // From a level list (an EmitterLevelList) whose tables lie in extent.
  void RestoreFromLevels(const void* list, const RecordExtent& extent, StateReader& reader);

 private:
  int32_t currentLevel_ = 0;
  // The list's checked level table and count (null without levels).
  const EmitterLevelRecord* levels_ = nullptr;
  int32_t levelCount_ = 0;
  RecordExtent levelsExtent_;
};

// "settablelodeffect": the placement's EmitterLevelList.
class SettableParticleLODEmitter : public ParticleLODEmitter {
 public:
  String GetTypeName() const override;  // "settableParticleLODEmitter"
  void RestoreState(const void* parameters, StateReader& reader) override;
};

// "fixedlodeffect": the class's EmitterLevelList.
class FixedParticleLODEmitter : public ParticleLODEmitter {
 public:
  String GetTypeName() const override;  // "fixedParticleLODEmitter"
  void RestoreState(const void* parameters, StateReader& reader) override;
};

}  // namespace vrk
