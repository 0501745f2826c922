#include "anim/AnimDriver.h"

namespace vrk {

AnimDriver::AnimDriver(int32_t flags, AnimController* instance, const Symbol& name)
    : flags_(flags), instance_(instance), name_(name) {}

void AnimDriver::Push(int32_t bone, const Vector3& v) {
  bool found = false;
  for (Entry& entry : entries_) {
    if (entry.bone != bone) continue;
    entry.push = v;
    found = true;
  }
  if (!found) entries_.Add(Entry{bone, v});
}

}  // namespace vrk
