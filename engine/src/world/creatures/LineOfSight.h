// Line of sight between creatures. A creature sees from and is seen at the
// sense points of its sense record (MotionParams, component 7); whether one
// creature sees another is a line-segment query through the collision
// world. Those queries are costly and asked many times a second, so the
// answers are cached per viewer and target and tested again only when older
// than an interval that grows with distance and is short for the player.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class Collideable;
class Creature;
class ProbeAccelerator;

// Bit of a creature's second flag word: its viewers re-test it as often as
// they re-test the player.
inline constexpr uint32_t kSecondFlagFrequentSight = 1u << 10;

// Query masks and flags of the three kinds of sight test.
inline constexpr uint32_t kSightNowMask = 0x80000;  // CheckLineOfSightNow
inline constexpr uint32_t kSightMask = 0x8;         // CanSeeCreature
inline constexpr uint32_t kSightQueryFlags = 2;
inline constexpr uint32_t kSightFilteredQueryFlags = 6;

// The clock the cache ages its answers by (seconds of game time): the game
// loop's, installed at start-up. Without one every cached query tests the
// line anew. Null uninstalls.
void InstallLineOfSightClock(const float* clock);
const float* GetInstalledLineOfSightClock();

// Sense point index of a creature in world space: the point's animation
// node position plus its offset turned by the creature's world matrix; the
// creature's position when the index is not below its number of points;
// (0, 0, 0) for an unbirthed or missing creature.
void GetMotionVector(Vector3& out, const Creature* creature, int32_t index);
// Sense point 1.
void GetCreatureMotionVector(Vector3& out, const Creature* creature);

// The mask of a filtered sight request: bit 0 of flags gives 0x20, bit 1
// 0x10 and bit 2 0x40.
uint32_t SightMaskFromFlags(uint32_t flags);

// Whether viewer sees target now, with one world query. Not visible when
// either is missing or unbirthed and, unless lenient, when either is
// suspended or culled from simulation. The eye is the viewer's sense point
// eyeIndex (its offset turned by the node's own matrix for index 3, else by
// the world matrix), the aim the target's sense point targetIndex; the
// optional offsets are added. Both must lie within 10000 units of the
// origin. Visible when the segment between them hits nothing (the viewer's
// own collision is ignored) or first hits the target itself.
// Outputs (each may be null): hit gets a weak reference to what the segment
// hit (cleared on a miss or when no test ran), eye, aim and end the two
// points and where the segment stopped.
bool CheckLineOfSight(Creature* viewer, Creature* target, WeakRef* hit, Vector3* eye, Vector3* aim, Vector3* end,
                      ProbeAccelerator* probe, int32_t eyeIndex, int32_t targetIndex, uint32_t mask, uint32_t flags,
                      bool lenient, const Vector3* eyeOffset, const Vector3* targetOffset);
// Eye point 2 to target point 0 against the mask 0x80000, uncached.
bool CheckLineOfSightNow(Creature* viewer, Creature* target, ProbeAccelerator* probe, bool lenient);

// How old (seconds) an answer about target may be: 3 for a missing or
// unbirthed target, 0.1 for the player or a target with the frequent-sight
// bit, else base x (1 + (factor - 1) x min(d / 1500, 1)), d the distance
// between the two creatures.
float LineOfSightRefreshInterval(const Creature* viewer, const Creature* target, float base, float factor);

// The cache: viewer → target → two independently aged answers.
class LineOfSightCache {
 public:
  static constexpr MemCategory kCategory = kMemSenseLosMap;

  struct Answer {
    uint8_t visible = 0;
    float time;  // game seconds of the last test; the lowest float at first
    Vector3 eye;
    Vector3 aim;
    Vector3 end;
    WeakRef hit;  // what the segment hit, or null
    Answer();
  };
  struct Entry {
    Answer plain;     // CanSeeCreature
    Answer filtered;  // CanSeeCreatureFiltered
  };

  LineOfSightCache() = default;
  LineOfSightCache(const LineOfSightCache&) = delete;
  LineOfSightCache& operator=(const LineOfSightCache&) = delete;

  // The cached answer of eye point 2 to target point 0 (mask 8); hitOut and
  // endOut (each may be null) get what the stored test hit and where it
  // stopped. False without an entry for a missing or unbirthed creature.
  bool Query(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe, Vector3* endOut);
  // The cached answer of eye point 3 to target point 1 with the mask of the
  // request flags; hitOut as above.
  bool QueryFiltered(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                     uint32_t requestFlags);
  // Forgets the creature as viewer and as target.
  void RemoveCreature(const Creature* creature);
  // Whether the cache holds anything about the creature, as viewer or
  // target.
  bool Mentions(const Creature* creature) const;

 private:
  using TargetMap = Map<const Creature*, Entry>;
  using ViewerMap = Map<const Creature*, TargetMap>;

  // The entry of the pair, made on first use; null when memory is short.
  Entry* FindOrAdd(const Creature* viewer, const Creature* target);
  // Re-tests answer when it is older than the viewer's interval.
  void Refresh(Answer& answer, Creature* viewer, Creature* target, ProbeAccelerator* probe, int32_t eyeIndex,
               int32_t targetIndex, uint32_t mask, uint32_t flags);

  ViewerMap viewers_{kCategory};
};

// The world's one cache, made on first use; it lives for the whole program.
LineOfSightCache& GetLineOfSightCache();

// The cached sight queries of game code.
bool CanSeeCreature(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                    Vector3* endOut);
bool CanSeeCreatureFiltered(Creature* viewer, Creature* target, Collideable** hitOut, ProbeAccelerator* probe,
                            uint32_t requestFlags);
// Called when the creature is unbirthed: the cache forgets it.
void ForgetCreatureSight(const Creature* creature);

}  // namespace vrk
