// What one creature sees and senses: a memory of the watchable creatures
// around it (which are in range, which it can see, and what they answered
// when asked what they are), kept current at a low, jittered rate, with
// every change recorded as an event: newly seen, no longer seen, newly
// sensed or changed. The owner updates it each frame and empties the event
// maps once it has delivered them. Every sensor is in one global list, so
// that a change that concerns every observer reaches all of them.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace sp {

class PerceptionSensor : public vrk::CategoryAllocated<PerceptionSensor> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // Flags.
  static constexpr uint32_t kSensingEvents = 1u << 0;
  static constexpr uint32_t kSight = 1u << 1;
  static constexpr int32_t kNothingToWatch = 32;
  static constexpr float kScanPeriod = 1.0f;
  static constexpr float kMinimumStep = 0.1f;

  struct Entry {
    vrk::WeakRef creature;
    uint8_t stale = 0;
    float queryCountdown = 0.0f;
    float sightCountdown = 0.0f;
    int32_t side = 20;
    int32_t kind = kNothingToWatch;
    vrk::WeakRef detail;
    uint8_t visible = 0;
    float distance = FLT_MAX;
  };
  using EntryMap = vrk::Map<vrk::Symbol, Entry, vrk::SymbolIndexLess>;

  PerceptionSensor(vrk::Creature* owner, int32_t eyeNode, int32_t sightA, uint32_t sightB, uint32_t sideMask,
                   uint32_t flags, float range, float queryPeriod, float sightPeriod);
  ~PerceptionSensor();
  PerceptionSensor(const PerceptionSensor&) = delete;
  PerceptionSensor& operator=(const PerceptionSensor&) = delete;

  void Update(float step);
  // A different mask is kept and a scan runs at once.
  void SetSideMask(uint32_t mask);
  void SetSightParameterB(uint32_t value);
  uint32_t GetSightParameterB() const { return sightB_; }
  void SetSightParameterA(int32_t value) { sightA_ = value; }
  void SetSightParameterC(int32_t value) { sightC_ = value; }
  void ClearDistanceBands() { bands_.clear(); }
  const Entry* FindEntry(const vrk::Symbol& name) const;
  // Everything is reported again: the event maps emptied, every known
  // visible entry put into seen (with sight on) and every known entry into
  // sensed (with sensing events on).
  void Refresh();
  void SetVisibleOfEvery(bool visible);

  // Over every sensor.
  static void SetSideOfAll(const vrk::Symbol& name, int32_t side);
  static void SetVisibleOfAll(const vrk::Symbol& name, bool visible);
  static void RefreshAll();
  static int32_t CountSensors();
  // Cycles spent in scans and entry updates since start-up.
  static uint64_t GetTimingCycles();

  vrk::Creature* GetOwner() const { return owner_; }
  int32_t GetOwnerSide() const { return ownerSide_; }
  uint32_t GetSideMask() const { return sideMask_; }
  float GetRange() const { return range_; }
  bool IsUrgent() const { return urgent_ != 0; }
  float GetScanCountdown() const { return scanCountdown_; }
  EntryMap& Known() { return known_; }
  EntryMap& Seen() { return seen_; }
  EntryMap& Unseen() { return unseen_; }
  EntryMap& Sensed() { return sensed_; }
  const EntryMap& Known() const { return known_; }

 private:
  void Scan();
  void Query(Entry& entry);
  void SightTest(Entry& entry);
  void UpdateEntry(Entry& entry, float t);
  void Purge();
  static void CopyInto(EntryMap& map, const vrk::Symbol& name, const Entry& entry);
  int32_t DistanceBand(float distance) const;
  float Jitter(float period) const;
  static bool IsPresent(const vrk::Creature* creature);

  float scanPeriod_ = kScanPeriod;
  float queryPeriod_;
  float sightPeriod_;
  float minimumStep_ = kMinimumStep;
  vrk::Creature* owner_;
  int32_t eyeNode_;
  int32_t sightA_;
  int32_t ownerSide_ = 20;
  uint32_t sideMask_;
  uint32_t flags_;
  uint32_t sightB_;
  float range_;
  float accumulated_ = 0.0f;
  float scanCountdown_ = 0.0f;
  EntryMap known_{vrk::kMemStlMap};
  EntryMap seen_{vrk::kMemStlMap};
  EntryMap unseen_{vrk::kMemStlMap};
  EntryMap sensed_{vrk::kMemStlMap};
  vrk::List<float> bands_{vrk::kMemStlMisc};
  int32_t sightC_ = 0;
  uint8_t urgent_ = 0;
};

}  // namespace sp
