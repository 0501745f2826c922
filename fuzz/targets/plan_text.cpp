// The path-planner source text that make_disc compiles: parsed, and what
// parses is written as "planinfo" the way the disc build does.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "tools/PlanInfoWriter.h"

VX_FUZZ_TARGET(plan_text) {
  const std::string text(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
  tools::PlanText plan;
  std::string why;
  if (tools::ParsePlanText(text, plan, why)) (void)tools::WritePlanInfo(plan.image);
}
