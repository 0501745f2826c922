// Effects and sounds started by game code on and near creatures. Effect
// types are named by symbol; effects started here end by themselves and are
// deleted by the effect manager (fire-and-forget); one started near a
// creature that has a placement region also belongs to that region, which
// deletes it at its dump. An effect or sound can be attached to a creature:
// a tracker in the attachment list moves it to a node of the creature's
// skeleton or a marker of its model every frame, and deletes it when the
// creature is gone. Handles given to callers are weak: an object that has
// died reads as null through them.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AttachmentTracker;
class Cell;
class Creature;
class EffectFactory;
class EffectInstance;
class Sound;
class SoundInst;

// One effect of a creature's effect table (36 bytes, as the tables store
// it): a delay, the type name, an offset and angles in the creature's (or
// the node's) frame, and the node it hangs from.
struct EffectRecord {
  float delay = 0.0f;
  console::Ptr32<const char> name;
  float offset[3] = {};
  float angles[3] = {};
  int32_t node = 0;

  Vector3 GetOffset() const { return Vector3(offset[0], offset[1], offset[2]); }
  Vector3 GetAngles() const { return Vector3(angles[0], angles[1], angles[2]); }
};
static_assert(sizeof(EffectRecord) == 36, "an effect record is 36 bytes");

// ---- Plain starts: each gives the effect, or null when nothing started ----

// At the origin, without angles, placed by the cell (none: by the manager).
EffectInstance* StartEffect(const Symbol& name, Cell* cell);
EffectInstance* StartEffectWithParams(const Symbol& name, const Vector3& position, const Vector3& angles, Cell* cell);
// Refuses an unknown type and one that never ends by itself (nobody would
// end it); the effect is started only when its cell has been drawn lately.
EffectInstance* StartEffectChecked(const Symbol& name, const Vector3& position, const Vector3& angles, Cell* cell);
// StartEffectChecked in the creature's cell; a started effect is adopted by
// the creature's placement region. A null creature: no cell, no region.
EffectInstance* StartEffectAt(const Symbol& name, const Vector3& position, Creature* creature);
// Position and angles from the matrix.
EffectInstance* StartEffectWithMatrix(const Symbol& name, const Matrix& matrix, Creature* creature);
// With relative and a creature, position and angles are taken in the
// creature's frame: the position turned by the creature's y then z angle and
// moved to the creature, the angles' turn followed by the creature's.
EffectInstance* StartEffectRelative(const Symbol& name, const Vector3& position, const Vector3& angles,
                                    Creature* creature, bool relative);
// The offset through the creature's world matrix; the creature's angles
// plus the given ones.
EffectInstance* StartEffectInCreatureFrame(const Symbol& name, const Vector3& offset, const Vector3& angles,
                                           Creature* creature);
// StartEffectInCreatureFrame for every record with a name and no delay
// (delay 0 or below).
void StartEffectsFromTable(const EffectRecord* table, int32_t count, Creature* creature);

// ---- Attached starts (a null creature starts nothing) ----

// A checked effect at the creature, attached to the node; optional offset
// and angles in the node's frame, and an extra vector passed to the effect
// every frame (beams aim their end at it).
void StartCreatureEffect(const Symbol& name, Creature* creature, int32_t node, const Vector3* offset = nullptr,
                         const Vector3* angles = nullptr, const Vector3* extra = nullptr);
// An unchecked effect attached to the node; a weak handle to the effect
// (null when none started). The caller ends an endless one.
WeakRef StartCreatureEffectHandle(const Symbol& name, Creature* creature, int32_t node,
                                  const Vector3* offset = nullptr, const Vector3* angles = nullptr);
// A checked effect at the marker (at the creature when its model has no
// such marker), attached to it.
void StartEffectAtMarker(const Symbol& name, Creature* creature, int32_t marker, const Vector3* extra = nullptr);
WeakRef StartMarkerEffectHandle(const Symbol& name, Creature* creature, int32_t marker);
// StartCreatureEffect for every record with a name, whatever its delay.
void StartCreatureEffectsFromTable(const EffectRecord* table, int32_t count, Creature* creature,
                                   const Vector3* extra = nullptr);

// What an animation event starts: an effect of the factory at the creature
// (its orientation, no cell, only where it is seen), attached to the marker
// (key 0 or above) or else to the node; the tracker owns the effect. 1 when
// started, 0 for a null factory or creature, or when no effect was made.
int32_t PlayAttachedEffect(Creature* creature, EffectFactory* factory, int32_t node, const Vector3& angles,
                           const Vector3& offset, int32_t marker);
// The same; the tracker (null when nothing was attached).
AttachmentTracker* PlayAttachedEffectTracker(Creature* creature, EffectFactory* factory, int32_t node,
                                             const Vector3& angles, const Vector3& offset, int32_t marker);

// Where a node or marker of the creature stands: position and Euler angles.
// A node of a model without a skeleton (or a skeleton without the node), or
// a missing marker, gives the creature's own position and orientation.
void ComputeNodeFrame(const Creature& creature, int32_t node, const Vector3& offset, const Vector3& angles,
                      Vector3& position, Vector3& outAngles);
void ComputeMarkerFrame(const Creature& creature, int32_t marker, Vector3& position, Vector3& outAngles);

// ---- Trackers ----

// Keeps something the creature started in place every frame. The tracker
// refers to the creature and what it tracks weakly; the attachment list
// deletes it when it has finished or its creature is gone.
class AttachmentTracker : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemEffectInst;

  ~AttachmentTracker() override = default;
  virtual void Update() = 0;
  virtual bool IsFinished() = 0;
  // Plays sound in place of what the tracker plays; false for trackers
  // that play no sound.
  virtual bool ReplaceSound(Sound* sound);

  // When the creature and the tracked object live: marks the tracker
  // started and puts the object in place at once.
  void Begin();

  Creature* GetCreature() const;
  bool IsStarted() const { return started_; }

 protected:
  explicit AttachmentTracker(Creature* creature);
  // Whether the tracked object is alive.
  virtual bool HasTarget() const = 0;
  // What starting does to the tracked object before its first update.
  virtual void OnBegin() {}

 private:
  WeakRef creature_;
  bool started_ = false;
};

// An effect on a node or a marker of the creature.
class EffectTracker : public AttachmentTracker {
 public:
  // Deletes the effect at once when it still exists.
  ~EffectTracker() override;
  void Update() override;
  // The effect is gone or has ended.
  bool IsFinished() override;
  EffectInstance* GetEffect() const;

 protected:
  EffectTracker(Creature* creature, EffectInstance* effect, const Vector3* extra);
  bool HasTarget() const override;
  void OnBegin() override;
  // Where the effect goes this frame.
  virtual void ComputeFrame(const Creature& creature, Vector3& position, Vector3& angles) const = 0;

 private:
  WeakRef effect_;
  bool hasExtra_;
  Vector3 extra_;
};

class EffectNodeTracker : public EffectTracker {
 public:
  EffectNodeTracker(Creature* creature, EffectInstance* effect, int32_t node, const Vector3& offset,
                    const Vector3& angles, const Vector3* extra);

 private:
  void ComputeFrame(const Creature& creature, Vector3& position, Vector3& angles) const override;
  int32_t node_;
  Vector3 offset_;
  Vector3 angles_;
};

class EffectMarkerTracker : public EffectTracker {
 public:
  EffectMarkerTracker(Creature* creature, EffectInstance* effect, int32_t marker, const Vector3* extra);

 private:
  void ComputeFrame(const Creature& creature, Vector3& position, Vector3& angles) const override;
  int32_t marker_;
};

// A sound instance following a node; ending the tracker ends the sound.
class SoundNodeTracker : public AttachmentTracker {
 public:
  SoundNodeTracker(Creature* creature, SoundInst* sound, int32_t node);
  ~SoundNodeTracker() override;
  void Update() override;
  // No sound, or it no longer plays.
  bool IsFinished() override;
  // Keeps the current instance when it plays that sound; else ends it and
  // plays the sound (null: nothing) into the tracker. True.
  bool ReplaceSound(Sound* sound) override;
  SoundInst* GetSound() const;

 private:
  bool HasTarget() const override;
  void EndSound();
  WeakRef sound_;
  int32_t node_;
};

// ---- The attachment list (one per program) ----

class AttachmentList : public Singleton<AttachmentList> {
 public:
  static constexpr MemCategory kCategory = kMemEffectInst;

  ~AttachmentList();
  // Files the tracker; a weak handle to it for the caller.
  WeakRef Add(AttachmentTracker* tracker);
  // The frame's pass, after the world has been drawn: trackers whose
  // creature lives and that have not finished update; the others are
  // deleted; entries of trackers deleted elsewhere are dropped.
  void Update();
  // Puts what is attached to the creature in place now, between the
  // frame's passes (a moved creature's effects and sounds follow it at
  // once); nothing is deleted here.
  void UpdateCreature(const Creature* creature);
  // Deletes every tracker (shutdown, level reset).
  void Clear();
  int32_t GetCount() const { return entries_.GetCount(); }

 private:
  Array<WeakRef> entries_{kCategory};
};

// The frame's pass of the program's list; nothing without one.
void UpdateAttachments();

// Attaching: the tracker is made for the creature and filed in the list; a
// live creature and effect (or sound) start it at once in the right place.
// A weak handle to the tracker (null without a list or memory: the effect
// or sound is then ended at once, so nothing runs untracked).
WeakRef AttachEffectToNode(AttachmentList* list, Creature* creature, EffectInstance* effect, int32_t node,
                           const Vector3& offset, const Vector3& angles, const Vector3* extra = nullptr);
WeakRef AttachEffectToMarker(AttachmentList* list, Creature* creature, EffectInstance* effect, int32_t marker,
                             const Vector3* extra = nullptr);
WeakRef AttachSoundToNode(AttachmentList* list, Creature* creature, SoundInst* sound, int32_t node);

// ---- Holders of the caller's effect slots ----
struct EffectHandle {
  // The slot's effect ends by itself (and is then deleted); the slot clears.
  static void Stop(EffectInstance** slot);
  // The slot's effect is deleted at once; the slot clears.
  static void Destroy(EffectInstance** slot);
  // As Stop and Destroy for a weak handle: a dead effect only clears it.
  static void Release(WeakRef* slot);
  static void Reset(WeakRef* slot);
};

}  // namespace vrk
