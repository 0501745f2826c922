#include "game/objects/RoomLight.h"

#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "render/screen/FullScreenEffect.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace game {

namespace {

constexpr const char* kReader = "room light";

template <class T>
const T* Entries(const TuneTable<T>& table, const vrk::RecordExtent& extent, const char* what) {
  return vrk::CheckedRecords(table.entries, table.count, extent, kReader, what);
}

// The regions a creature's targets are looked up in: its map region, then
// the companion regions of the same map that are loaded.
void CollectRegions(vrk::Creature* owner, vrk::Array<vrk::Region*>& out) {
  vrk::Region* home = owner != nullptr ? owner->GetRegion() : nullptr;
  if (home == nullptr) return;
  out.Add(home);
  vrk::Array<vrk::RegionSuffixName> names;
  vrk::GetRegionSuffixName(vrk::StripRegionSuffix(vrk::String(home->GetName().GetText())), names);
  for (int i = 0; i < names.GetCount(); ++i) {
    vrk::Region* region = vrk::FindRegion(vrk::Symbol(names[i].name.CStr()));
    if (region != nullptr && region != home) out.Add(region);
  }
}

}  // namespace

const FlickerPatternSet* CheckedFlickerSet(const void* classData, const vrk::RecordExtent& extent, int32_t index) {
  const auto* descriptor = vrk::CheckedRecord<RoomLightDescriptor>(classData, extent, kReader);
  if (descriptor == nullptr || index < 0 || index >= descriptor->count) return nullptr;
  const auto* sets = Entries(*descriptor, extent, "pattern sets");
  if (sets == nullptr) return nullptr;
  const auto* patterns = Entries(sets[index].patterns, extent, "flicker patterns");
  if (patterns == nullptr) return nullptr;
  for (int32_t i = 0; i < sets[index].patterns.count; ++i) {
    if (Entries(patterns[i], extent, "flicker steps") == nullptr) return nullptr;
  }
  return &sets[index];
}

RoomLight::~RoomLight() = default;

bool RoomLight::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case DamageInfo::kId:
      Break();
      return true;
    case Switch::kId:
      if (message.Payload<Switch>()->on != 0) {
        TurnOn();
        enabled_ = broken_ ? 0 : 1;
      } else {
        TurnOff();
        enabled_ = 0;
      }
      return true;
    default:
      return false;
  }
}

// Parameters that do not fit their data leave the light without them: it
// keeps its switches but changes nothing.
void RoomLight::RestoreState(const void* parameters, vrk::StateReader& reader) {
  parameters_ = vrk::CheckedRecord<RoomLightParameters>(parameters, GetParametersExtent(), kReader);
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr) {
    vrk::AddObjectCollisionFlags(owner, kCategory, 0);
    if (parameters_ != nullptr && parameters_->alwaysProcess != 0) {
      owner->ForceProcess();
    } else {
      owner->ClearForceProcess();
    }
  }
  Setup(reader);
}

void RoomLight::SaveState(vrk::StateWriter& writer) {
  writer.WriteByte(broken_);
  writer.WriteByte(enabled_);
  writer.WriteByte(on_);
}

// A room is left lit when its light goes away.
void RoomLight::Shutdown() { Repair(); }

void RoomLight::TurnOn() {
  if (broken_) return;
  SetIntensity(1.0f);
  on_ = 1;
}

void RoomLight::TurnOff() {
  SetIntensity(parameters_ != nullptr ? parameters_->offIntensity : 0.0f);
  on_ = 0;
}

void RoomLight::Break() {
  if (parameters_ == nullptr || parameters_->breakable != 1 || broken_) return;
  TurnOff();
  enabled_ = 0;
  broken_ = 1;
}

void RoomLight::Repair() {
  enabled_ = 1;
  broken_ = 0;
  TurnOn();
}

// The light shows only while every region its targets came from is
// loaded; the value is kept either way.
void RoomLight::SetIntensity(float x) {
  if (RegionsLoaded()) {
    const vrk::Vector4 colour(x, x, x, 1.0f);
    for (int i = 0; i < creatures_.GetCount(); ++i) {
      if (auto* creature = creatures_[i].Get<vrk::Creature>()) creature->SetRenderAnimColor(-1, colour, 0, -1);
    }
  }
  intensity_ = x;
}

void RoomLight::Setup(vrk::StateReader& reader) {
  ClearTargets();
  FindTargets();
  set_ = nullptr;
  if (parameters_ != nullptr && parameters_->mode == 1) {
    set_ = CheckedFlickerSet(GetClassData(), GetClassDataExtent(), parameters_->patternSet);
    if (set_ != nullptr) period_ = RestPeriod();
  }
  broken_ = reader.ReadByte(0);
  enabled_ = reader.ReadByte(1);
  on_ = reader.ReadByte(1);
  if (on_) {
    TurnOn();
  } else {
    TurnOff();
  }
}

void RoomLight::ClearTargets() {
  regions_.Clear();
  creatures_.Clear();
  effect_ = nullptr;
  timer_ = 0.0f;
  period_ = 0.0f;
  step_ = 0;
  pattern_ = nullptr;
}

void RoomLight::FindTargets() {
  if (parameters_ == nullptr) return;
  vrk::Array<vrk::Region*> regions;
  CollectRegions(GetOwner(), regions);
  ForEachName(parameters_->creatureNames, GetParametersExtent(), [&](const char* name) { FindCreature(name, regions); });
  const char* effect = vrk::CheckedText(parameters_->effectName, GetParametersExtent(), kReader);
  if (effect != nullptr && effect[0] != '\0') effect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect));
}

// A name is taken from the first region that has it; names found nowhere
// are skipped.
void RoomLight::FindCreature(const char* name, const vrk::Array<vrk::Region*>& regions) {
  for (int r = 0; r < regions.GetCount(); ++r) {
    vrk::Creature* creature = vrk::FindCreatureByName(vrk::Symbol(name), regions[r]);
    if (creature == nullptr || creature->GetRegion() != regions[r]) continue;
    creatures_.Add(creature->GetWeakRef());
    RememberRegion(regions[r]);
    return;
  }
}

void RoomLight::RememberRegion(vrk::Region* region) {
  for (int i = 0; i < regions_.GetCount(); ++i) {
    if (regions_[i] == region->GetName()) return;
  }
  regions_.Add(region->GetName());
}

bool RoomLight::RegionsLoaded() const {
  for (int i = 0; i < regions_.GetCount(); ++i) {
    if (vrk::FindRegion(regions_[i]) == nullptr) return false;
  }
  return true;
}

// rest - jitter + u * 2 * jitter, u in [0, 1); never negative.
float RoomLight::RestPeriod() const {
  const float u = static_cast<float>(static_cast<double>(vrk::GetRandom().Next()) * 0x1p-32);
  const float period = set_->rest - set_->jitter + u * 2.0f * set_->jitter;
  return period < 0.0f ? 0.0f : period;
}

void RoomLight::Update(float dt) {
  if (parameters_ == nullptr) return;
  if (enabled_) {
    if (parameters_->mode == 1) {
      if (set_ == nullptr) return;
      timer_ += dt;
      int steps = 0;
      while (timer_ > period_ && steps++ < kMaxStepsPerTick) {
        timer_ -= period_;
        FlickerStepOnce();
      }
      if (timer_ > period_) timer_ = 0.0f;
    } else if (parameters_->mode == 2) {
      BlinkStep(dt);
    }
  }
  if (effect_.Get() != nullptr)
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), parameters_->invertEffect ? 1.0f - intensity_ : intensity_);
}

// Inside a pattern: its next step, or rest at its end. Resting: a pattern
// of the set at random, from its first step.
void RoomLight::FlickerStepOnce() {
  if (pattern_ != nullptr) {
    if (++step_ < pattern_->count) {
      const FlickerStep& step = pattern_->entries.get()[step_];
      period_ = step.duration;
      SetIntensity(step.intensity);
      return;
    }
    pattern_ = nullptr;
    period_ = RestPeriod();
    return;
  }
  const uint32_t pick = vrk::GetRandom().Next() % static_cast<uint32_t>(set_->patterns.count);
  pattern_ = &set_->patterns.entries.get()[pick];
  step_ = 0;
  const FlickerStep& first = pattern_->entries.get()[0];
  period_ = first.duration;
  SetIntensity(first.intensity);
}

void RoomLight::BlinkStep(float dt) {
  timer_ += dt;
  if (timer_ <= period_) return;
  timer_ -= period_;
  if (on_) {
    TurnOff();
    period_ = parameters_->blinkOffTime;
  } else {
    TurnOn();
    period_ = parameters_->blinkOnTime;
  }
}

vrk::Behavior* RoomLightFactory(vrk::Creature*) { return new RoomLight; }

}  // namespace game
