#include "kit/Core/ObserverDistanceCache.h"

namespace Kit {

ObserverDistanceCache& ObserverDistanceCache::GetInstance() {
  static ObserverDistanceCache cache;
  return cache;
}

void ObserverDistanceCache::SetSource(DistanceSource* source) {
  ScopedCS hold(lock_);
  source_ = source;
}

float ObserverDistanceCache::GetDistance(uint32_t observer, uint32_t object) {
  ScopedCS hold(lock_);
  const Time now = Time::GetTime();
  if (observer == observer_ && object == object_ && value_ != kUnknown && now.Difference(time_) <= kMaxAgeMs) {
    return value_;
  }
  float distance = kUnknown;
  if (source_ == nullptr || !source_->GetDistanceTo(observer, object, distance)) return kUnknown;
  observer_ = observer;
  object_ = object;
  value_ = distance;
  time_ = now;
  return distance;
}

void ObserverDistanceCache::Clear() {
  ScopedCS hold(lock_);
  value_ = kUnknown;
}

}  // namespace Kit
