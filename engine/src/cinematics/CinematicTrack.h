// Cinematic tracks: the director, field-of-view, command and actor tracks of
// a cinematic, their keys and events, and how a track turns a window of the
// timeline into an ordered run of command lists.
#pragma once
#include <cstdint>

#include "cinematics/CommandList.h"
#include "cinematics/LinearRamp.h"
#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/TimedRamp.h"

namespace vrk {

class Cinematic;
class AnimationRef;
class CinematicActorTrack;
class CinematicCommandTrack;
class CinematicDirectorTrack;
class CinematicFovTrack;
class Creature;
class ModelAnimQueue;
class SoundInst;

// A path key: a position with a handle point (the tangent is handle minus
// position) and the commands that run at its time.
struct CinematicPathKey {
  Vector3 position;
  Vector3 handle;
  float time = 0.0f;
  CinematicCommandList commands;
};

// A scalar key: value and slope at a time.
struct CinematicScalarKey {
  float value = 0.0f;
  float slope = 0.0f;
  float time = 0.0f;
};

struct CinematicEvent {
  float time = 0.0f;
  CinematicCommandList commands;
};

// What an actor asks the world creatures named as its double (message
// 0x30003): their behaviours name the creature the actor plays in place of
// and the creatures to take out of the world while it does.
struct CinematicDoubleQuery {
  Creature* reply = nullptr;
  Array<Creature*> creatures{kMemCinematic};
  uint8_t first = 1;
  uint8_t second = 0;
};

// One list to run, at its time.
struct CinematicTimedList {
  float time = 0.0f;
  const CinematicCommandList* commands = nullptr;
};

namespace CinematicKey {
// The segment of a key array that holds time x: 0 for fewer than 3 keys;
// else i - 1 for the first i >= 1 with x below key i's time, or count - 2.
int32_t FindSegment(const CinematicPathKey* keys, int32_t count, float x);
int32_t FindSegment(const CinematicScalarKey* keys, int32_t count, float x);
int32_t FindSegment(const CinematicTimedList* lists, int32_t count, float x);
// The Bezier curve between two path keys (tangents scaled by the segment's
// length): position and derivative at time x.
void Interpolate(const CinematicPathKey& a, const CinematicPathKey& b, float x, Vector3& position,
                 Vector3& derivative);
// The same on scalar keys, with the stored slopes as tangents.
void Hermite(const CinematicScalarKey& a, const CinematicScalarKey& b, float x, float& value, float& derivative);
}  // namespace CinematicKey

// The animation a stored source names: kind 1, the reel of that name ('.'
// read as '/') when the creature class has an animation set; kind 2, the
// animation of that name from the set of the factory the source names.
// Null for other kinds or when anything is missing.
RefPtr<AnimationRef> CinematicSourceAnimation(int32_t kind, const Symbol& animation, const Symbol& source,
                                              const Symbol& creatureClass);

// The speed at which an animation moves its creature: its root displacement
// over its length, in units per second (0 for null or no length).
float CinematicMoveSpeed(const AnimationRef* animation);

// Runs, in order, the lists of a window (from, to] of the timeline; a list at
// exactly `from` runs only when `from` is the timeline's start (0), so a list
// on the boundary of two windows runs once. The lists must be in time order.
void RunCommandWindow(CinematicTrack& track, const CinematicTimedList* lists, int32_t count,
                      const CinematicCommandArgs& args, float from, float to);

class CinematicTrack : public CategoryAllocated<CinematicTrack> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;
  // Stored kind numbers.
  static constexpr uint16_t kDirector = 0;
  static constexpr uint16_t kFov = 1;
  static constexpr uint16_t kCommand = 2;
  static constexpr uint16_t kActor = 3;

  CinematicTrack() = default;
  CinematicTrack(const CinematicTrack&) = delete;
  CinematicTrack& operator=(const CinematicTrack&) = delete;
  virtual ~CinematicTrack() = default;

  const Symbol& GetName() const { return name_; }
  void SetName(const Symbol& name) { name_ = name; }
  float GetValue() const { return value_; }
  void SetValue(float value) { value_ = value; }

  virtual CinematicActorTrack* AsActorTrack() { return nullptr; }
  virtual CinematicFovTrack* AsFovTrack() { return nullptr; }
  virtual CinematicDirectorTrack* AsDirectorTrack() { return nullptr; }
  virtual CinematicCommandTrack* AsCommandTrack() { return nullptr; }
  virtual const Symbol& GetCreatureClass() const;

  // Runs the lists of the window (from, to] with args (mode, cinematic,
  // host and player fields; each list gets its own time).
  virtual void Update(const CinematicCommandArgs& args, float from, float to);
  // Prepares every command list (pins assets into resources).
  virtual void Prepare(ResourceRefArray& resources);
  virtual void Begin() {}
  virtual void End() {}
  // Reads the track's stored body; false on bad data (reported).
  virtual bool ReadBody(ResourceInput& input) = 0;

 private:
  Symbol name_;
  float value_ = 0.0f;
};

// The director and command tracks: events with command lists.
class CinematicEventTrack : public CinematicTrack {
 public:
  void Update(const CinematicCommandArgs& args, float from, float to) override;
  void Prepare(ResourceRefArray& resources) override;
  // u16 count, then per event an f32 time and a command list; times ascend.
  bool ReadBody(ResourceInput& input) override;

  Array<CinematicEvent>& GetEvents() { return events_; }

 protected:
  // The events as (time, list) pairs, in order.
  Array<CinematicTimedList> Collect() const;

  Array<CinematicEvent> events_{kMemCinematic};
};

class CinematicDirectorTrack : public CinematicEventTrack {
 public:
  CinematicDirectorTrack();
  CinematicDirectorTrack* AsDirectorTrack() override { return this; }
};

class CinematicFovTrack : public CinematicTrack {
 public:
  CinematicFovTrack();
  CinematicFovTrack* AsFovTrack() override { return this; }
  // u16 count, then per key f32 value, slope, time.
  bool ReadBody(ResourceInput& input) override;

  Array<CinematicScalarKey>& GetKeys() { return keys_; }

 private:
  Array<CinematicScalarKey> keys_{kMemCinematic};
};

// One actor: a creature driven along path keys, with its own events and the
// runtime state its commands use while the cinematic plays.
class CinematicActorTrack : public CinematicTrack {
 public:
  CinematicActorTrack();
  ~CinematicActorTrack() override;

  CinematicActorTrack* AsActorTrack() override { return this; }
  const Symbol& GetCreatureClass() const override { return creatureClass_; }
  // The path keys and the events together in time order (an event before a
  // key of the same time), from the first at or after `from` to `to`.
  void Update(const CinematicCommandArgs& args, float from, float to) override;
  void Prepare(ResourceRefArray& resources) override;
  // With a double: asks the creatures of the double's name for it, takes
  // the creatures it names out of the world, tells the double (0x30012 with
  // 1) and, when the actor starts at its double, starts the path there.
  void Begin() override;
  // Undoes Begin and takes out the keys InsertKey added.
  void End() override;
  bool ReadBody(ResourceInput& input) override;
  // Copies the authored data and the flags of other; clears the effects and
  // gives this track its own creature when other has one.
  void CopyFrom(const CinematicActorTrack& other);

  // The own creature, else the linked creature while it lives, else null.
  Creature* GetCreature() const;
  Creature* GetOwnCreature() const { return ownCreature_; }
  // A new own creature drops the texture queue and bone constraint of the old.
  void SetOwnCreature(Creature* creature);
  void SetLinkedCreature(Creature* creature);
  void SetHidden(bool hidden) { flags_ = hidden ? (flags_ | 1u) : (flags_ & ~1u); }
  bool IsHidden() const { return (flags_ & 1u) != 0; }
  // Plays an animation on the actor's creature now (by source kind, as
  // CinematicSourceAnimation; other kinds by name from the creature's own
  // set) and marks the actor as playing a cinematic animation. A moving
  // one sets the move speed (CinematicMoveSpeed).
  void PlayAnimation(int32_t sourceKind, const Symbol& animation, const Symbol& source, bool loop, bool moving);
  // Advances the creature's animation by dt. When a cinematic animation
  // that does not loop ends and another waits, the waiting one starts with
  // the time left. At most kMaxAnimationSteps animation ends are handled in
  // one step, so animations of no length cannot hold it forever. The number
  // of waiting animations started.
  static constexpr int32_t kMaxAnimationSteps = 8;
  int32_t StepAnimation(float dt);
  // The same over any advance: it takes up to *remaining seconds, leaves
  // what it did not use there and answers AnimController's event bits.
  using AnimationAdvance = uint32_t (*)(void* context, float* remaining);
  int32_t StepAnimation(float dt, AnimationAdvance advance, void* context);
  // Destroys the own creature (at once) and, when the creature class names
  // a creature factory, births a new one named "cinematic <class>" and has
  // it processed every frame.
  void CreateCreature();
  // The path position at time x (the curve of the segment that holds it),
  // placed by the cinematic's origin when one is given.
  Vector3 GetPathPosition(float x, const Cinematic* cinematic) const;
  // Inserts a copy of key after the first key of segment i and remembers it,
  // so that End takes it out again.
  void InsertKey(int32_t segment, const CinematicPathKey& key);
  // Clears the playing, looping and floor flags; puts the own creature back
  // into the world (unless it starts out of it) and resets its controls;
  // releases the effects and the sounds and resets the sounds' ramps.
  void Reset();

  Array<CinematicPathKey>& GetPathKeys() { return pathKeys_; }
  Array<CinematicScalarKey>& GetRollKeys() { return rollKeys_; }
  Array<CinematicPathKey>& GetScaleKeys() { return scaleKeys_; }
  Array<CinematicEvent>& GetEvents() { return events_; }
  const Symbol& GetTargetName() const { return target_; }

  // Runtime state the commands use.
  WeakRef effectSlots[kCinematicSlots];
  SoundInst* soundSlots[kCinematicSlots] = {};
  LinearRamp volumeRamps[kCinematicSlots];
  LinearRamp pitchRamps[kCinematicSlots];
  uint8_t playingAnimation = 0;
  uint8_t looping = 0;
  uint8_t floor = 0;
  uint8_t pending = 0;
  uint8_t pendingLooping = 0;
  uint8_t move = 0;
  uint8_t pendingMove = 0;
  float moveSpeed = 0.0f;
  Symbol pendingAnimation;
  Symbol pendingSource;
  int32_t pendingSourceKind = 0;

  // ---- model state of the actor's own creature: colour modulation,
  // texture animations and a bone constraint ----
  // The running colour modulation ("modulate"); white to white until one
  // starts. StepModels advances it while changed is set.
  TimedRamp modulation;
  uint8_t modulationChanged = 0;
  uint8_t boneConstrained = 0;
  // Replaces the modulation by one from the current colour to target over
  // seconds, held at the target.
  void Modulate(const Vector4& target, float seconds);
  // The own creature's texture-animation queue, made on first use; null
  // without an own creature.
  ModelAnimQueue* GetTextureQueue();
  ModelAnimQueue* FindTextureQueue() const { return textureQueue_; }
  // The actor step's share: advances the modulation and the texture queue
  // of the own creature by dt.
  void StepModels(float dt);
  // What End and Reset undo: the modulation back to white (applied once),
  // the texture queue deleted, the bone constraint cleared.
  void ClearModels();

 private:
  // Deletes the texture queue and takes the own creature's bone constraint off.
  void DropModelLinks();

  ModelAnimQueue* textureQueue_ = nullptr;
  // ---- end of the model state ----

 private:
  void ResetSounds();
  // A copy of key at index at (0 to the count); false when storage failed.
  bool InsertPathKey(int32_t at, const CinematicPathKey& key);

  Array<CinematicPathKey> pathKeys_{kMemCinematic};
  Array<CinematicScalarKey> rollKeys_{kMemCinematic};
  Array<CinematicPathKey> scaleKeys_{kMemCinematic};
  Array<CinematicEvent> events_{kMemCinematic};
  Symbol target_;
  Vector4 extra_{0.0f, 1.0f, 0.0f, 1.0f};
  Symbol creatureClass_;
  Symbol doubleName_;
  uint8_t double_ = 0;
  uint8_t startAtDouble_ = 0;
  Creature* ownCreature_ = nullptr;
  WeakRef linked_;
  uint32_t flags_ = 0;
  Array<CinematicPathKey> inserted_{kMemCinematic};
  WeakRef doubleCreature_;
  Array<WeakRef> suspended_{kMemCinematic};
  uint8_t startKeyInserted_ = 0;  // End removes only a key Begin put there
};

}  // namespace vrk
