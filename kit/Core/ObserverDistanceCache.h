// The kit instance's observer-distance cache: one entry {observer handle, DO
// handle, distance, time}. A query for the pair just asked, within 1000 ms,
// answers the stored distance; any other query asks the observer DO for its
// distance to the other DO anew, through the installed source (the DO layer
// resolves the handles), and stores the answer.
#pragma once
#include <cstdint>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Time.h"

namespace Kit {

// What the cache needs of the DO layer: the observer DO's distance to the
// other DO. False when either handle names no local DO.
class DistanceSource {
 public:
  virtual ~DistanceSource() = default;
  virtual bool GetDistanceTo(uint32_t observer, uint32_t object, float& distance) = 0;
};

class ObserverDistanceCache {
 public:
  static constexpr float kUnknown = -1.0f;
  static constexpr int32_t kMaxAgeMs = 1000;

  // The current instance's cache.
  static ObserverDistanceCache& GetInstance();

  // The source asked on a miss; null answers every miss with kUnknown.
  void SetSource(DistanceSource* source);
  // The distance from observer to object. A pair the source cannot resolve
  // answers kUnknown and leaves the stored entry as it was.
  float GetDistance(uint32_t observer, uint32_t object);
  // Forgets the entry (value kUnknown).
  void Clear();

  float GetStoredValue() const { return value_; }

 private:
  CriticalSection lock_;
  DistanceSource* source_ = nullptr;
  uint32_t observer_ = 0;
  uint32_t object_ = 0;
  float value_ = kUnknown;
  Time time_;
};

}  // namespace Kit
