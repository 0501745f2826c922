#include "game/planner/PlannerModule.h"

#include "game/planner/PlanHelpers.h"
#include "game/planner/PlanRegion.h"
#include "world/regions/Region.h"

namespace {

vrk::RefObject* LookUpPlanData(const vrk::Region& region) { return FindPlanRegion(region); }

}  // namespace

PlannerModule::PlannerModule() {
  modes_[0] = PathPointMode::Make(PathPointMode::kPlain);
  modes_[1] = PathPointMode::Make(PathPointMode::kStep);
  modes_[2] = PathPointMode::Make(PathPointMode::kEnd);
  modes_[3] = PathPointMode::Make(PathPointMode::kDirectStart);
  type_ = new PlanInfoResourceType();
  SetPlanInfoType(type_);
  vrk::SetRegionPlanLookup(&LookUpPlanData);
  RegisterPlanHelpers();
}

PlannerModule::~PlannerModule() {
  vrk::SetRegionPlanLookup(nullptr);
  // Plan data still alive removes itself from nothing from now on.
  SetPlanInfoType(nullptr);
  delete type_;
}

void PlannerModule::ReleaseRegionData(vrk::RefObject* object) { vrk::RefObject::Delete(object); }
