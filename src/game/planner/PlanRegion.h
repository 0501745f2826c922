// A region's plan data (its node database and block map), the resource
// type "planinfo" that loads it from the region's chunk files and finds it
// again by region name, and the lookups game code uses.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

class PlanNodeDatabase;
class PlanBlockMap;

namespace vrk {
class Creature;
class Region;
}  // namespace vrk

class PlanRegion : public vrk::RefObject {
 public:
  static constexpr float kDefaultRegionValue = 180.0f;

  // Empty plan data; planning is off when the option "noplanner" is set.
  PlanRegion();
  ~PlanRegion() override;

  // Reads a "planinfo" chunk. With planning off, or when the chunk gives
  // no database or no block map, the plan data is empty; otherwise every
  // used node is listed in the block of its position.
  void Load(vrk::ResourceInput& input);
  void SetName(const vrk::String& name, float value);
  // The name it is filed under in the resource type: it leaves that entry
  // when destroyed, whether or not a region ever found it.
  void SetResourceName(const vrk::String& name) { resourceName_ = name; }

  PlanNodeDatabase* GetDatabase() const { return database_; }
  PlanBlockMap* GetBlocks() const { return blocks_; }
  bool IsPlanningOff() const { return planningOff_ != 0; }
  const vrk::String& GetName() const { return name_; }
  float GetRegionValue() const { return regionValue_; }

 private:
  void MakeEmpty();

  PlanNodeDatabase* database_ = nullptr;
  PlanBlockMap* blocks_ = nullptr;
  uint8_t planningOff_ = 0;
  vrk::String name_;
  float regionValue_ = kDefaultRegionValue;
  vrk::String resourceName_;
};

// "planinfo": loads a region's plan data and keeps it by resource name
// (the map holds no reference; plan data leaves it when destroyed).
struct PlanNameLess {
  bool operator()(const vrk::String& a, const vrk::String& b) const { return a.Compare(b.CStr()) < 0; }
};

class PlanInfoResourceType : public ResourceType {
 public:
  PlanInfoResourceType();
  ~PlanInfoResourceType() override;

  // A new PlanRegion read from the chunk, filed under the name's text
  // (replacing an entry of that name); the loader keeps the reference.
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;
  vrk::RefObject* Find(const vrk::Symbol& name) override;
  PlanRegion* FindByText(const vrk::String& name) const;
  // Erases the entry of a name when it is there.
  void Remove(const vrk::String& name, const PlanRegion* region);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  vrk::Map<vrk::String, PlanRegion*, PlanNameLess> regions_{vrk::kMemPlannerManager};
};

// The live resource type, or null.
PlanInfoResourceType* GetPlanInfoType();
void SetPlanInfoType(PlanInfoResourceType* type);

// The plan data filed as the region's name followed by ".pln", named
// after the region; null when there is none.
PlanRegion* FindPlanRegion(const vrk::Region& region);
// The node database of the plan data kept by the creature's region; null
// when the creature, its region or the plan data is missing.
PlanNodeDatabase* GetCreaturePlanRegion(const vrk::Creature* creature);
// The scene reset's planner step: the run-time marks of the node database
// of every current-scene region that has plan data are cleared.
void ResetScenePlanners();
