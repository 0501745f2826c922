// The path planner's module object: made at start-up (category "Planner"),
// it creates the planner's globals; deleted at shutdown.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class PlannerModule : public vrk::Singleton<PlannerModule> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlanner;
};
