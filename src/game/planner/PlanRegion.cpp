#include "game/planner/PlanRegion.h"

#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace {

PlanInfoResourceType* s_planInfoType = nullptr;

bool PlanningSwitchedOff() {
  const vrk::CommandLine* line = vrk::CommandLine::s_instance;
  return line != nullptr && line->GetInt(vrk::Symbol("noplanner"), 0) != 0;
}

}  // namespace

PlanRegion::PlanRegion() : planningOff_(PlanningSwitchedOff() ? 1 : 0) { MakeEmpty(); }

PlanRegion::~PlanRegion() {
  if (s_planInfoType != nullptr) {
    s_planInfoType->Remove(resourceName_, this);
  }
  delete database_;
  delete blocks_;
}

void PlanRegion::MakeEmpty() {
  delete database_;
  delete blocks_;
  database_ = new PlanNodeDatabase(this);
  blocks_ = new PlanBlockMap();
}

void PlanRegion::Load(vrk::ResourceInput& input) {
  if (planningOff_ != 0) return;
  ReadPlanInfo(this, input, database_, blocks_);
  if (database_ == nullptr || blocks_ == nullptr) {
    MakeEmpty();
    return;
  }
  for (int32_t n = database_->GetFirstNode(); n != -1; n = database_->Node(n).next) {
    if (PlanBlock* block = blocks_->GetBlockAt(database_->Node(n).Position())) block->AddNode(static_cast<int16_t>(n));
  }
}

void PlanRegion::SetName(const vrk::String& name, float value) {
  name_ = name;
  regionValue_ = value;
}

void* PlanInfoResourceType::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), vrk::kMemPlannerManager);
}

void PlanInfoResourceType::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

PlanInfoResourceType::PlanInfoResourceType() : ResourceType("planinfo") {}

PlanInfoResourceType::~PlanInfoResourceType() = default;

vrk::RefObject* PlanInfoResourceType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  PlanRegion* region = new (vrk::kMemPlanner) PlanRegion();
  if (region == nullptr) return nullptr;
  region->Load(input);
  const vrk::String key(name.GetText());
  region->SetResourceName(key);
  regions_[key] = region;
  return region;
}

vrk::RefObject* PlanInfoResourceType::Find(const vrk::Symbol& name) { return FindByText(vrk::String(name.GetText())); }

PlanRegion* PlanInfoResourceType::FindByText(const vrk::String& name) const {
  auto it = regions_.find(name);
  return it == regions_.end() ? nullptr : it->second;
}

void PlanInfoResourceType::Remove(const vrk::String& name, const PlanRegion* region) {
  auto it = regions_.find(name);
  // An entry replaced by a later load belongs to the newer plan data.
  if (it != regions_.end() && (region == nullptr || it->second == region)) regions_.erase(it);
}

PlanInfoResourceType* GetPlanInfoType() { return s_planInfoType; }
void SetPlanInfoType(PlanInfoResourceType* type) { s_planInfoType = type; }

PlanRegion* FindPlanRegion(const vrk::Region& region) {
  if (s_planInfoType == nullptr) return nullptr;
  const vrk::String text(region.GetName().GetText());
  PlanRegion* plan = s_planInfoType->FindByText(vrk::String(text.CStr(), static_cast<uint32_t>(text.Length()), ".pln", 4));
  if (plan != nullptr) plan->SetName(text, PlanRegion::kDefaultRegionValue);
  return plan;
}

PlanNodeDatabase* GetCreaturePlanRegion(const vrk::Creature* creature) {
  if (creature == nullptr || creature->GetRegion() == nullptr) return nullptr;
  auto* plan = static_cast<PlanRegion*>(creature->GetRegion()->GetPlanData());
  return plan != nullptr ? plan->GetDatabase() : nullptr;
}

void ResetScenePlanners() {
  vrk::Array<vrk::Region*> regions(vrk::kMemPlanner);
  vrk::GetSceneRegions(regions);
  for (vrk::Region* region : regions) {
    auto* plan = region != nullptr ? static_cast<PlanRegion*>(region->GetPlanData()) : nullptr;
    if (plan != nullptr && plan->GetDatabase() != nullptr) plan->GetDatabase()->ResetDynamicState();
  }
}
