// plan_run: plans the sample region's route round its blocking volume and
// follows it the way a flying object does, printing the path's points and
// then every position the follower passes, one a line. Two runs print the
// same lines.
//
//   plan_run PLANFILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/PresetShapes.h"
#include "foundation/ResourceInput.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/PathRequest.h"
#include "game/planner/PlanPath.h"
#include "game/planner/PlanRegion.h"
#include "support/EeRunner.h"
#include "tools/PlanInfoWriter.h"
#include "tests/planner/PlanFixtures.h"

namespace {

constexpr float kStep = 25.0f;  // distance a frame
constexpr int kMaxFrames = 1000;

void Print(const char* what, const vrk::Vector3& p) {
  std::printf("%s %.3f %.3f %.3f\n", what, static_cast<double>(p.x), static_cast<double>(p.y),
              static_cast<double>(p.z));
}

bool Run(const tools::PlanText& text) {
  PlanRegion* plan = plantest::LoadPlan(text.image);
  BlockingVolumeManager manager;
  SetBlockingVolumeManager(&manager);
  std::vector<vrk::CollisionModel*> models;
  std::vector<CreatureBlockingVolume*> volumes;
  for (const tools::PlanVolume& v : text.volumes) {
    models.push_back(plantest::BoxModel(vrk::Vector3(v.min[0], v.min[1], v.min[2]),
                                        vrk::Vector3(v.max[0], v.max[1], v.max[2])));
    volumes.push_back(new CreatureBlockingVolume(&manager, plan->GetDatabase(), vrk::Matrix::kIdentity, v.kinds,
                                                 models.back(), false));
  }
  const GamePlannerInterface flyer = GamePlannerInterface::Flyer();
  const vrk::Vector3 from(text.route[0], text.route[1], text.route[2]);
  const vrk::Vector3 to(text.route[3], text.route[4], text.route[5]);
  PathRequest* request = PlanPath::PlanTo(from, to, plan->GetDatabase(), 0,
                                          kPlanNoStartFloor | kPlanNoGoalFloor, nullptr, nullptr, &flyer);
  bool ok = request != nullptr;
  if (ok) {
    std::printf("status %d\n", request->GetStatus());
    for (const PathPoint& p : request->GetPoints()) Print(p.mode.Type() == PathPointMode::kEnd ? "end" : "point", p.position);
    vrk::Vector3 at = request->GetFirstPosition();
    for (int frame = 0; frame < kMaxFrames; ++frame) {
      float budget = kStep;
      PlanPath::Advance(at, budget, *request, false);
      Print("at", at);
      if (budget > 0.0f) break;  // arrived with budget to spare
    }
    delete request;
  } else {
    std::printf("no path\n");
  }
  for (CreatureBlockingVolume* v : volumes) delete v;
  for (vrk::CollisionModel* m : models) vrk::DeleteCollisionModel(m);
  SetBlockingVolumeManager(nullptr);
  plan->Release();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plan_run PLANFILE\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  tools::PlanText plan;
  std::string why;
  if (!file || !tools::ParsePlanText(text.str(), plan, why) || plan.route.size() != 6) {
    std::fprintf(stderr, "plan_run: %s: %s\n", argv[1], why.empty() ? "no plan with a route" : why.c_str());
    return 1;
  }
  bool ok = false;
  console::test::RunOnEe([&] {
    vrk::InitCollision();
    vrk::CreatePresetShapes();
    ok = Run(plan);
    vrk::DestroyPresetShapes();
    vrk::ShutdownCollision();
  });
  return ok ? 0 : 1;
}
