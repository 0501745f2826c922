#include "sp/ai/PerceptionSensor.h"

#include <cmath>
#include <cstdlib>

#include "foundation/Matrix.h"
#include "foundation/Timer.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/Watchables.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

vrk::List<PerceptionSensor*>& Sensors() {
  static vrk::List<PerceptionSensor*> sensors{vrk::kMemStlList};
  return sensors;
}

uint64_t g_timingCycles = 0;

// Adds the cycles since start to the AI timing counters when it goes.
struct TimedSection {
  uint32_t start = vrk::PeekCycleCount();
  ~TimedSection() { g_timingCycles += vrk::PeekCycleCount() - start; }
};

}  // namespace

PerceptionSensor::PerceptionSensor(vrk::Creature* owner, int32_t eyeNode, int32_t sightA, uint32_t sightB,
                                   uint32_t sideMask, uint32_t flags, float range, float queryPeriod,
                                   float sightPeriod)
    : queryPeriod_(queryPeriod),
      sightPeriod_(sightPeriod),
      owner_(owner),
      eyeNode_(eyeNode),
      sightA_(sightA),
      sideMask_(sideMask),
      flags_(flags),
      sightB_(sightB),
      range_(range) {
  for (float band : {128.0f, 256.0f, 512.0f}) bands_.push_back(band);
  game::ItemKindQuery side;
  game::SendGameMessage(owner, side);
  ownerSide_ = side.kind;
  Sensors().push_back(this);
}

PerceptionSensor::~PerceptionSensor() { Sensors().remove(this); }

bool PerceptionSensor::IsPresent(const vrk::Creature* creature) {
  constexpr uint32_t kAbsent = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                               vrk::Creature::kSuspended | vrk::Creature::kUnbirthed;
  return creature != nullptr && (creature->GetStateWord() & kAbsent) == 0;
}

float PerceptionSensor::Jitter(float period) const {
  const int32_t r = std::rand() % 100;
  return period + period * (static_cast<float>(r) * 0.02f - 1.0f) * 0.5f;
}

int32_t PerceptionSensor::DistanceBand(float distance) const {
  int32_t band = 0;
  for (float value : bands_)
    if (!(value > distance)) ++band;
  return band;
}

void PerceptionSensor::Update(float step) {
  accumulated_ += step;
  if (accumulated_ < minimumStep_) return;
  if (scanCountdown_ <= 0.0f) {
    Scan();
    scanCountdown_ = Jitter(urgent_ != 0 ? scanPeriod_ * 0.5f : scanPeriod_);
  }
  scanCountdown_ -= accumulated_;
  {
    const TimedSection timed;
    for (auto& [name, entry] : known_) UpdateEntry(entry, accumulated_);
  }
  Purge();
  accumulated_ = 0.0f;
}

void PerceptionSensor::Scan() {
  const TimedSection timed;
  vrk::List<const Watchables::Entry*> candidates{vrk::kMemStlList};
  Watchables::Gather(candidates, owner_, sideMask_, range_);
  for (auto& [name, entry] : known_) entry.stale = 1;
  for (const Watchables::Entry* candidate : candidates) {
    auto found = known_.find(candidate->name);
    if (found != known_.end()) {
      found->second.stale = 0;
      continue;
    }
    Entry entry;
    entry.creature = candidate->creature;
    entry.side = candidate->value;
    Query(entry);
    if (entry.kind == kNothingToWatch) continue;
    Entry& added = known_[candidate->name] = entry;
    if ((flags_ & kSight) != 0) {
      SightTest(added);
      if (added.visible != 0) CopyInto(seen_, candidate->name, added);
    }
    if ((flags_ & kSensingEvents) != 0) CopyInto(sensed_, candidate->name, added);
  }
  for (auto it = known_.begin(); it != known_.end();) {
    if (it->second.stale == 0) {
      ++it;
      continue;
    }
    if ((flags_ & kSight) != 0 && it->second.visible != 0) CopyInto(unseen_, it->first, it->second);
    it = known_.erase(it);
  }
  urgent_ = 0;
  for (const auto& [name, entry] : known_)
    if (entry.side == 0 || entry.side == 13) urgent_ = 1;
}

void PerceptionSensor::Query(Entry& entry) {
  entry.kind = kNothingToWatch;
  entry.detail.Reset();
  auto* creature = entry.creature.Get<vrk::Creature>();
  game::IdentifyQuery query;
  game::SendGameMessage(creature, query);
  entry.kind = query.identity;
  entry.detail = query.creature;
  if (creature != nullptr && owner_ != nullptr) entry.distance = Distance(PositionOf(creature), PositionOf(owner_));
  entry.queryCountdown = Jitter(queryPeriod_);
}

void PerceptionSensor::SightTest(Entry& entry) {
  entry.visible = 0;
  auto* creature = entry.creature.Get<vrk::Creature>();
  if (!IsPresent(creature) || owner_ == nullptr) return;
  vrk::Matrix eye;
  owner_->GetNodeMatrix(eye, eyeNode_);
  entry.visible = SensorSightTest(eye, owner_, creature, sightA_, sightB_, sightC_) ? 1 : 0;
  float factor = 1.0f + 3.0f * std::fmin(entry.distance / 1500.0f, 1.0f);
  if (entry.side == 0 || entry.side == 13) factor = 0.2f;
  else if (entry.side == 8) factor = 0.5f;
  entry.sightCountdown = Jitter(sightPeriod_) * factor;
}

void PerceptionSensor::UpdateEntry(Entry& entry, float t) {
  auto* creature = entry.creature.Get<vrk::Creature>();
  if (creature == nullptr) return;
  entry.queryCountdown -= t;
  entry.sightCountdown -= t;
  const vrk::Symbol name = creature->GetName();
  bool newlySeen = false;
  if ((flags_ & kSight) != 0 && entry.sightCountdown <= 0.0f) {
    const uint8_t was = entry.visible;
    SightTest(entry);
    if (was == 0 && entry.visible != 0) {
      CopyInto(seen_, name, entry);
      newlySeen = true;
    } else if (was != 0 && entry.visible == 0) {
      CopyInto(unseen_, name, entry);
    }
  }
  if (entry.queryCountdown <= 0.0f) {
    const int32_t kind = entry.kind;
    const vrk::WeakRef detail = entry.detail;
    const int32_t band = DistanceBand(entry.distance);
    Query(entry);
    const bool changed = kind != entry.kind || !(detail == entry.detail);
    if ((flags_ & kSensingEvents) != 0 && (changed || band != DistanceBand(entry.distance))) {
      CopyInto(sensed_, name, entry);
    }
    if ((flags_ & kSight) != 0 && changed && entry.visible != 0 && !newlySeen) CopyInto(seen_, name, entry);
  }
}

void PerceptionSensor::Purge() {
  for (auto it = known_.begin(); it != known_.end();) {
    const auto* creature = it->second.creature.Get<vrk::Creature>();
    if (!IsPresent(creature) || it->second.kind == kNothingToWatch) {
      it = known_.erase(it);
    } else {
      ++it;
    }
  }
  for (EntryMap* map : {&seen_, &unseen_, &sensed_}) {
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.creature.Get<vrk::Creature>() == nullptr || it->second.kind == kNothingToWatch) {
        it = map->erase(it);
      } else {
        ++it;
      }
    }
  }
}

void PerceptionSensor::CopyInto(EntryMap& map, const vrk::Symbol& name, const Entry& entry) { map[name] = entry; }

void PerceptionSensor::SetSideMask(uint32_t mask) {
  if (mask == sideMask_) return;
  sideMask_ = mask;
  Scan();
}

void PerceptionSensor::SetSightParameterB(uint32_t value) {
  sightB_ = value;
  Scan();
}

const PerceptionSensor::Entry* PerceptionSensor::FindEntry(const vrk::Symbol& name) const {
  auto found = known_.find(name);
  return found != known_.end() ? &found->second : nullptr;
}

void PerceptionSensor::Refresh() {
  seen_.clear();
  unseen_.clear();
  sensed_.clear();
  for (const auto& [name, entry] : known_) {
    if ((flags_ & kSight) != 0 && entry.visible != 0) CopyInto(seen_, name, entry);
    if ((flags_ & kSensingEvents) != 0) CopyInto(sensed_, name, entry);
  }
}

void PerceptionSensor::SetVisibleOfEvery(bool visible) {
  for (auto& [name, entry] : known_) entry.visible = visible ? 1 : 0;
}

void PerceptionSensor::SetSideOfAll(const vrk::Symbol& name, int32_t side) {
  for (PerceptionSensor* sensor : Sensors()) {
    auto found = sensor->known_.find(name);
    if (found != sensor->known_.end()) found->second.side = side;
  }
}

void PerceptionSensor::SetVisibleOfAll(const vrk::Symbol& name, bool visible) {
  for (PerceptionSensor* sensor : Sensors()) {
    auto found = sensor->known_.find(name);
    if (found != sensor->known_.end()) found->second.visible = visible ? 1 : 0;
  }
}

void PerceptionSensor::RefreshAll() {
  for (PerceptionSensor* sensor : Sensors()) sensor->Refresh();
}

int32_t PerceptionSensor::CountSensors() { return static_cast<int32_t>(Sensors().size()); }

uint64_t PerceptionSensor::GetTimingCycles() { return g_timingCycles; }

}  // namespace sp
