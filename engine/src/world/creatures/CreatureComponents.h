// Components of a creature that the world framework defines itself, and
// the two timed tracks that the track messages create:
// - TimedPathTrack and TimedValueTrack fade a four-float render-animation
//   colour or a per-part float through keys over time, advanced by the
//   creature's process step;
// - CreatureLighting (key 2) caches the creature's lighting from the light
//   sets of the cells its proxy is linked into, recomputed at most every
//   third frame (update slots 0, 1, 2 in turn) and only after a move;
// - CreatureRenderComponent (key 8) draws further model sets with the
//   creature's transform, skeleton and level of detail;
// - AnimEventSlotTable (key 11) holds the sounds and effects that animation
//   events started on the creature, by event key, until the events stop
//   them.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "render/models/Light.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureDispatch.h"
#include "world/models/Model.h"
#include "world/models/ModelSetInst.h"

namespace vrk {

class Cell;
class SceneLight;

// Track ids: tracks of one id replace each other on a creature.
inline constexpr int32_t kPathTrackId = 0;
inline constexpr int32_t kValueTrackId = 3;

// What a track does after its last key: stop (it then reports finished),
// start over from the last key's value, or (any other mode) hold the last
// value and keep running.
enum TimedTrackMode : int32_t { kTrackStopAtEnd = 0, kTrackLoop = 1 };

// A value moving through keys: key i takes durations[i] seconds to go from
// the previous value to values[i]. The part shared by both tracks.
template <class V>
class TimedKeys {
 public:
  struct Key {
    float duration;
    V value;
  };

  TimedKeys(const float* durations, const V* values, int32_t count, const V& initial, int32_t mode);

  // Steps 1-3 of an update: advance by step and interpolate.
  void Advance(float step);
  bool IsRunning() const { return running_; }
  const V& GetValue() const { return current_; }
  int32_t GetKeyCount() const { return keys_.GetCount(); }

 private:
  Array<Key> keys_{kMemStlArray};
  bool running_ = true;
  int32_t mode_;
  uint32_t keyIndex_ = 0;
  float elapsed_ = 0.0f;
  V start_;
  V current_;
};

// Fades a render-animation colour of the creature's model.
class TimedPathTrack : public TimedTrack {
 public:
  // Sets the creature's state bit 31 (driven by a path track) until the
  // track is destroyed. part -1 addresses every part.
  TimedPathTrack(Creature* creature, const float* durations, const Vector4* values, int32_t count,
                 const Vector4& initial, bool hideWhenTransparent, int32_t mode, int32_t part, int32_t renderAnim);
  ~TimedPathTrack() override;

  // Advances, applies the colour on both channels and, with the hide flag
  // on all parts, takes the creature out of the world while its alpha is
  // below 0.001 (and brings it back otherwise).
  void Update(float step) override;
  bool IsFinished() const override { return !keys_.IsRunning(); }
  const Vector4& GetValue() const { return keys_.GetValue(); }

 private:
  Creature* creature_;
  TimedKeys<Vector4> keys_;
  bool hideWhenTransparent_;
  bool bothChannels_ = true;
  int32_t part_;
  int32_t renderAnim_;
};

// The colour a path track starts from on a creature in the world; one out
// of the world starts transparent, (1, 1, 1, 0).
inline const Vector4 kDefaultTrackValue(1.0f, 1.0f, 1.0f, 1.0f);

// Payload of message 0x30021 (attach a timed path track). The engine makes
// a track from the keys: key i takes durations[i] seconds to reach
// values[i]; a payload without both has no keys and makes no track. Senders
// that address the creature's behaviours or script rather than the engine
// carry a creature (the script natives' value message) or a track name (the
// texture scroller's named track) instead.
struct PathTrackPayload {
  Array<float> durations{kMemStlArray};
  Array<Vector4> values{kMemStlArray};
  Array<WeakRef> creatures{kMemStlArray};
  Symbol trackName;
  uint8_t hideWhenTransparent = 0;
  int32_t mode = kTrackStopAtEnd;
  int32_t part = -1;
  int32_t renderAnim = -1;
};

// Makes the path track that payload describes for creature: from
// (1, 1, 1, 0) when the creature is out of the world, else from
// kDefaultTrackValue; updated once by 0.01 s and put in place of the
// creature's path track. False (and no track) when the payload has no keys.
bool AttachPathTrack(Creature* creature, const PathTrackPayload& payload);

// Fades the per-part float of the creature's model.
class TimedValueTrack : public TimedTrack {
 public:
  TimedValueTrack(Creature* creature, const float* durations, const float* values, int32_t count,
                  bool hideWhenTransparent, int32_t mode, int32_t part, float initial);

  void Update(float step) override;
  bool IsFinished() const override { return !keys_.IsRunning(); }
  float GetValue() const { return keys_.GetValue(); }

 private:
  Creature* creature_;
  TimedKeys<float> keys_;
  bool hideWhenTransparent_;
  int32_t part_;
};

// The cached lighting of a lit creature (component key 2).
class CreatureLighting : public CreatureComponent {
 public:
  static constexpr uint8_t kNoSampleNode = 255;
  // Mode bits: test every frame (ignore the update slot); recompute even
  // when the creature has not moved.
  static constexpr uint8_t kEveryFrame = 1u << 0;
  static constexpr uint8_t kEvenWhenStill = 1u << 1;

  // Takes the next update slot (0, 1, 2, 0, ...); due on its first update.
  CreatureLighting();

  // Whether the lighting should be recomputed for a creature at position;
  // when it is, the position becomes the last lit position.
  bool IsDue(const Vector4& position);
  // Where the lighting is sampled: the sample node's world position, else
  // the centre of the creature's bounds in the world.
  static Vector3 GetSamplePoint(const Creature& creature, uint8_t sampleNode);
  // Recomputes the cached lighting when due from the lights of the linked
  // cells (in link order), then writes into out what the render device is
  // to receive: the cache plus the override lights of the first linked cell
  // that has any (the cache itself never holds override lights).
  void Update(const Vector4& position, const Creature& creature, const Cell* const* cells, int32_t cellCount,
              ShCoefficients out);

  const float (&GetVectors() const)[kShCoefficients][4] { return vectors_; }
  SceneLight* GetDominantLight() const { return dominant_; }
  uint8_t GetUpdateSlot() const { return slot_; }
  uint8_t GetSampleNode() const { return sampleNode_; }
  void SetSampleNode(uint8_t node) { sampleNode_ = node; }
  uint8_t GetModeBits() const { return modeBits_; }
  void SetModeBits(uint8_t bits) { modeBits_ = bits; }
  bool IsForced() const { return force_ != 0; }

 private:
  void Recompute(const Vector3& samplePoint, const Cell* const* cells, int32_t cellCount);

  Vector4 lastLit_{-1.0e10f, 2.0e10f, -3.0e10f, 0.0f};
  ShCoefficients vectors_ = {};
  SceneLight* dominant_ = nullptr;
  uint8_t slot_ = 0;
  uint8_t sampleNode_ = kNoSampleNode;
  uint8_t modeBits_ = 0;
  uint8_t force_ = 1;
};

// Further model sets drawn with the creature (a weapon in its hand, armour
// plates): one model-set instance per set, placed and posed as the
// creature's own model each time that draws.
class CreatureRenderComponent : public CreatureComponent {
 public:
  ~CreatureRenderComponent() override;

  // Adds a set with its level-of-detail values (one per part, copied; null
  // for none). A set without models, whose first model has no parts, or
  // whose first part is empty is ignored.
  void AddModelSet(const ModelSet* set, const float* lodValues, int32_t lodCount);
  // Makes one instance per set at the creature's transform, all enabled,
  // bounded by the creature's bounds.
  void Build(const Creature& creature);
  // Deletes the instances and forgets the sets.
  void Clear();
  void SetBoundsFromBox(const Vector3& min, const Vector3& max);
  void SetBoundsFromSphere(const Vector3& centre, float radius);
  // After the creature's own model drew: every enabled instance takes the
  // entity's bone matrices (when it has a skeleton), its transform and its
  // level of detail, then draws. The number that drew.
  int32_t Draw(ModelSetInst& entity);

  // Forwarders to instance index, or to all for a negative index; indices
  // at or beyond the count do nothing.
  void SetRenderAnimColor(int32_t index, int32_t anim, const Vector4& rgba, int32_t mode);
  void SetRenderAnimParams(int32_t index, int32_t anim, bool a, bool b);
  void SetPartsFloat(int32_t index, float value);
  // The first instance one of whose current model's parts is named name, or
  // -1.
  int32_t FindInstanceByPartName(const Symbol& name) const;
  // Hides (or shows) instance index, or all for a negative index.
  void SetInstanceHidden(int32_t index, bool hidden);

  int32_t GetInstanceCount() const { return instances_.GetCount(); }
  ModelSetInst* GetInstance(int32_t i) const {
    return i >= 0 && i < instances_.GetCount() ? instances_[i].get() : nullptr;
  }
  bool IsEnabled(int32_t i) const { return i >= 0 && i < enabled_.GetCount() && enabled_[i] != 0; }
  int32_t GetModelSetCount() const { return sets_.GetCount(); }

 private:
  // A set and its level-of-detail tables: one per model of the set, each
  // the values given for the set.
  struct SetEntry {
    static constexpr int32_t kMaxModels = 8;  // what a model-set instance can select
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    RefPtr<ModelSet> set;
    float lod[ModelSetInst::kMaxParts] = {};
    ModelSetInst::LodTable tables[kMaxModels] = {};
  };
  template <class F>
  void ForInstances(int32_t index, F f);

  Array<console::Ptr32<ModelSetInst>> instances_{kMemCreature};
  Array<console::Ptr32<SetEntry>> sets_{kMemCreature};
  Array<uint8_t> enabled_{kMemCreature};
};

// The creature's render component (key 8), or null.
CreatureRenderComponent* GetRenderComponent(const Creature& creature);

inline constexpr int32_t kComponentAnimEventSlots = 11;

// The trackers of what animation events started, one entry per event key
// and kind. A tracker is the object that keeps a started sound or effect
// going (an attachment tracker); the table refers to it weakly and deletes
// it when its entry is replaced or removed.
class AnimEventSlotTable : public CreatureComponent {
 public:
  static constexpr int16_t kSound = 0;
  static constexpr int16_t kEffect = 1;
  static constexpr int16_t kFree = -1;

  struct Entry {
    int16_t key = 0;
    int16_t kind = kFree;
    WeakRef tracker;
  };

  // The index of the entry of that key and kind, or -1.
  int32_t Find(int16_t key, int16_t kind) const;
  Entry* GetSoundEntry(int16_t key);
  Entry* GetEffectEntry(int16_t key);
  // The first free entry's index (the caller fills it), else a new entry
  // {key, kind, none} appended; -1 without memory.
  int32_t Add(int16_t key, int16_t kind);
  // Makes tracker (or none) the entry's; a different live tracker that the
  // entry held is deleted at once.
  void SetSound(int16_t key, RefObject* tracker) { Set(key, kSound, tracker); }
  void SetEffect(int16_t key, RefObject* tracker) { Set(key, kEffect, tracker); }
  // Deletes the entry's live tracker and frees the entry; true when every
  // entry is free afterwards (also for an empty table).
  bool RemoveSound(int16_t key) { return Remove(key, kSound); }
  bool RemoveEffect(int16_t key) { return Remove(key, kEffect); }

  int32_t GetCount() const { return entries_.GetCount(); }
  const Entry& GetEntry(int32_t i) const { return entries_[i]; }

 private:
  void Set(int16_t key, int16_t kind, RefObject* tracker);
  bool Remove(int16_t key, int16_t kind);
  bool AllFree() const;

  Array<Entry> entries_{kMemCreature};
};

// The creature's slot table, made on first request when create is set
// (null without memory, or when key 11 holds another kind of component).
AnimEventSlotTable* GetAnimEventSlots(Creature& creature, bool create);

// Once per frame from the game update: the next lighting slot comes up,
// and the lights of every loaded cell group animate by step seconds.
void AdvanceLightingFrame(float step);
// The lighting slot whose components are due this frame.
uint16_t GetLightingSlot();
// Both slot counters back to 0 (program start; tests).
void ResetLightingSlots();

}  // namespace vrk
