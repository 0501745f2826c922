// Path-planner data: one "planinfo" chunk read as a region's plan data.
// What loads is walked the way planning does: every used node's links and
// their polylines, a search between two nodes and a nearest-node query.
#include "foundation/ResourceInput.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(plan_info) {
  console::test::RunOnEe([&] {
    vrk::MemoryInputStream input(data, static_cast<uint32_t>(fuzz::CappedSize(size)));
    PlanRegion* plan = new PlanRegion();
    plan->AddRef();
    plan->Load(input);
    PlanNodeDatabase& db = *plan->GetDatabase();
    PathPointList points(vrk::kMemPlanner);
    int32_t last = -1;
    for (int32_t n = db.GetFirstNode(); n != -1; n = db.Node(n).next) {
      for (int32_t l = db.GetFirstLink(n); l != -1; l = db.Link(l).next) db.GetLinkPolyline(n, db.Link(l).target, points);
      db.GetNodeArea(n, 1);
      if (last != -1) GetCoverClass(db, n, db.Node(last).Position());
      GetStepOutMasks(db, n);
      last = n;
    }
    if (last != -1) {
      vrk::List<int16_t> route(vrk::kMemPlanner);
      FindNodePath(db, db.GetFirstNode(), last, route, nullptr, 0, kAnyBody);
      vrk::Array<int16_t> near(vrk::kMemPlanner);
      FindCandidateNodes(db, near, db.Node(last).Position(), 5, 0, false, 500.0f);
    }
    db.ResetDynamicState();
    plan->Release();
  });
}
