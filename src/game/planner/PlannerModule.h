// The path planner's module object: made at start-up (category "Planner"),
// it creates the planner's globals (the "planinfo" resource type and the
// standard point modes) and tells the region loader how to find a region's
// plan data; deleted at shutdown.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "game/planner/PlanNodeDatabase.h"

class PlanInfoResourceType;

class PlannerModule : public vrk::Singleton<PlannerModule> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlanner;

  PlannerModule();
  ~PlannerModule();
  PlannerModule(const PlannerModule&) = delete;
  PlannerModule& operator=(const PlannerModule&) = delete;

  // Deletes a reference-counted object through its deleting destructor.
  static void ReleaseRegionData(vrk::RefObject* object);

  PlanInfoResourceType* GetResourceType() const { return type_; }
  // The standard modes: plain, walk step, end and direct start.
  const PathPointMode& PlainMode() const { return modes_[0]; }
  const PathPointMode& StepMode() const { return modes_[1]; }
  const PathPointMode& EndMode() const { return modes_[2]; }
  const PathPointMode& DirectStartMode() const { return modes_[3]; }

 private:
  PlanInfoResourceType* type_ = nullptr;
  PathPointMode modes_[4];
};
