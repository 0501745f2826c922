// Room light ("roomlight"): one logical light of a room. A single intensity
// drives what shows the light: the named creatures take it as their colour
// and the named full-screen effect is weighted by it every tick. The light
// burns steadily, flickers through random patterns of its class, or
// blinks; it is switched by message, broken by damage, and saves its three
// switches with the game.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class FullScreenEffect;
class Region;
}  // namespace vrk

namespace game {

// A table of the tune data: where its entries start and how many there are.
template <class T>
struct TuneTable {
  console::Ptr32<const T> entries;
  int32_t count = 0;
};
static_assert(sizeof(TuneTable<char>) == 8);

using NameTable = TuneTable<console::Ptr32<const char>>;

struct LightModelEntry {
  console::Ptr32<const char> objectName;
  console::Ptr32<const char> creatureName;
  int32_t part = 0;
};
static_assert(sizeof(LightModelEntry) == 12);

// The placement's parameters.
struct RoomLightParameters {
  NameTable objectNames;
  NameTable creatureNames;
  NameTable sceneLightNames;
  NameTable lightGroupNames;
  TuneTable<LightModelEntry> lightModels;
  float switchThreshold = 0.0f;  // a model part is on above it
  uint8_t invertEffect = 0;      // effect weight 1 - intensity
  uint8_t spare[3] = {};
  console::Ptr32<const char> effectName;  // full-screen effect, or none
  float offIntensity = 0.0f;
  int32_t breakable = 0;
  int32_t alwaysProcess = 0;
  int32_t mode = 0;  // 1 flicker, 2 blink, other steady
  float blinkOffTime = 0.0f;
  float blinkOnTime = 0.0f;
  int32_t patternSet = 0;  // flicker: the class's pattern set
};
static_assert(sizeof(RoomLightParameters) == 80);

// The class data: sets of flicker patterns.
struct FlickerStep {
  float duration = 0.0f;
  float intensity = 0.0f;
};
using FlickerPattern = TuneTable<FlickerStep>;
struct FlickerPatternSet {
  TuneTable<FlickerPattern> patterns;
  float rest = 0.0f;    // seconds between patterns
  float jitter = 0.0f;  // rest varies by up to this either way
};
static_assert(sizeof(FlickerPatternSet) == 16);
using RoomLightDescriptor = TuneTable<FlickerPatternSet>;

// Calls f with each name of the table that lies in the record (empty
// names skipped); a table outside the record is reported and yields none.
template <class F>
void ForEachName(const NameTable& table, const vrk::RecordExtent& extent, F f) {
  const auto* entries = vrk::CheckedRecords(table.entries, table.count, extent, "room light", "names");
  for (int32_t i = 0; entries != nullptr && i < table.count; ++i) {
    const char* name = vrk::CheckedText(entries[i], extent, "room light");
    if (name != nullptr && name[0] != '\0') f(name);
  }
}

// The pattern set of that index when the class data holds it, it has
// patterns and each pattern has at least one step, all inside the data;
// null otherwise (reported when a table lies outside).
const FlickerPatternSet* CheckedFlickerSet(const void* classData, const vrk::RecordExtent& extent, int32_t index);

class RoomLight : public vrk::Behavior {
 public:
  static constexpr uint32_t kCategory = 0x80000;
  // Flicker steps taken in one tick at most, so that patterns of zero
  // durations cannot hold the frame.
  static constexpr int kMaxStepsPerTick = 64;

  ~RoomLight() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  void TurnOn();
  void TurnOff();
  void Break();
  void Repair();
  void SetIntensity(float x);

  bool IsBroken() const { return broken_ != 0; }
  bool IsOn() const { return on_ != 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  float GetIntensity() const { return intensity_; }
  float GetPeriod() const { return period_; }
  int GetCreatureCount() const { return creatures_.GetCount(); }

 private:
  void Setup(vrk::StateReader& reader);
  void ClearTargets();
  void FindTargets();
  void FindCreature(const char* name, const vrk::Array<vrk::Region*>& regions);
  void RememberRegion(vrk::Region* region);
  bool RegionsLoaded() const;
  float RestPeriod() const;
  void Update(float dt);
  void FlickerStepOnce();
  void BlinkStep(float dt);

  const RoomLightParameters* parameters_ = nullptr;
  vrk::Array<vrk::Symbol> regions_{vrk::kMemQuillMark};
  vrk::Array<vrk::WeakRef> creatures_{vrk::kMemQuillMark};
  vrk::RefPtr<vrk::FullScreenEffect> effect_;  // held: the manager's cache may drop it
  uint8_t broken_ = 0;
  uint8_t spare_ = 0;
  uint8_t on_ = 1;
  uint8_t enabled_ = 1;
  float timer_ = 0.0f;
  float period_ = 0.0f;
  float intensity_ = 0.0f;
  const FlickerPatternSet* set_ = nullptr;
  const FlickerPattern* pattern_ = nullptr;
  int32_t step_ = 0;
};

vrk::Behavior* RoomLightFactory(vrk::Creature* owner);

}  // namespace game
