// Collision sweeps per second against the sample level: its three cells
// (hall, yard and vault, the boxes data/archive.txt gives them) as rooms
// whose floors, ceilings and walls face inwards, in one static tree, and
// the supply crate as a broadphase instance. Sweeps run between fixed
// pseudo-random points inside the hall and the yard, so they strike floors,
// walls, the crate or nothing. A second set scales the static tree with a
// field of crates to show how sweeps grow with the world.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace {

using vrk::CollisionInstance;
using vrk::CollisionMeshDesc;
using vrk::Vector3;

constexpr uint32_t kSolid = 2;
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Adds the face a, b, c, d (two triangles) turned so its normal points
// along facing.
void AddQuad(CollisionMeshDesc& desc, Vector3 a, Vector3 b, Vector3 c, Vector3 d, const Vector3& facing) {
  const Vector3 u(b.x - a.x, b.y - a.y, b.z - a.z);
  const Vector3 v(c.x - a.x, c.y - a.y, c.z - a.z);
  const Vector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  if (n.x * facing.x + n.y * facing.y + n.z * facing.z < 0) std::swap(b, d);
  vrk::CollisionTriangle t1, t2;
  t1.corner[0] = a, t1.corner[1] = b, t1.corner[2] = c;
  t2.corner[0] = a, t2.corner[1] = c, t2.corner[2] = d;
  desc.triangles.Add(t1);
  desc.triangles.Add(t2);
}

// The six faces of the box lo..hi, facing out of it (inwards when inside).
void AddBox(CollisionMeshDesc& desc, const Vector3& lo, const Vector3& hi, bool inside) {
  const float s = inside ? -1.0f : 1.0f;
  AddQuad(desc, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, -s});
  AddQuad(desc, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, s});
  AddQuad(desc, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {-s, 0, 0});
  AddQuad(desc, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {s, 0, 0});
  AddQuad(desc, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -s, 0});
  AddQuad(desc, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, s, 0});
}

vrk::Matrix At(const Vector3& p) {
  vrk::Matrix m;
  vrk::Matrix::FromEuler(m, Vector3(0, 0, 0));
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  return m;
}

// The collision world of one benchmark: built on construction, torn down
// on destruction.
class SampleWorld {
 public:
  // extraCrates more crates stand in a grid over the yard's floor, in the
  // static tree.
  explicit SampleWorld(int extraCrates) {
    vrk::InitCollision();
    system_ = vrk::CollisionSystem::Get();
    CollisionMeshDesc rooms;
    AddBox(rooms, {-20, -50, 0}, {20, 0, 10}, true);  // hall
    AddBox(rooms, {-20, 0, 0}, {20, 50, 10}, true);   // yard
    AddBox(rooms, {40, -10, 0}, {60, 10, 10}, true);  // vault
    CollisionMeshDesc crate;
    AddBox(crate, {-1, -1, 0}, {1, 1, 2}, false);
    crate_ = vrk::BuildCollisionModel(crate);
    roomsModel_ = vrk::BuildCollisionModel(rooms);

    system_->BeginStaticBatch();
    Add(roomsModel_, At({0, 0, 0}), true);
    for (int i = 0; i < extraCrates; ++i) {
      Add(crate_, At({-18.0f + 4.0f * static_cast<float>(i % 10), 2.0f + 4.0f * static_cast<float>(i / 10 % 12),
                      static_cast<float>(i / 120) * 2.0f}),
          true);
    }
    tree_ = system_->EndStaticBatch();
    Add(crate_, At({4, 4, 0}), false);  // the supply crate
  }
  ~SampleWorld() {
    system_->RemoveStaticTree(tree_);
    for (vrk::Collideable* o : owners_) vrk::DeleteCollideable(o);
    vrk::DeleteCollisionModel(crate_);
    vrk::DeleteCollisionModel(roomsModel_);
    vrk::ShutdownCollision();
  }
  SampleWorld(const SampleWorld&) = delete;
  SampleWorld& operator=(const SampleWorld&) = delete;

 private:
  void Add(vrk::CollisionModel* model, const vrk::Matrix& matrix, bool inTree) {
    owners_.push_back(new vrk::Collideable);
    auto* i = new CollisionInstance(owners_.back(), model, matrix, 0x40u | (inTree ? 1u : 0u), 0, "part");
    CollisionInstance* list[1] = {i};
    owners_.back()->SetInstances(list, 1);
    system_->AddInstance(i);
  }

  vrk::CollisionSystem* system_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  vrk::CollisionModel* crate_ = nullptr;
  vrk::CollisionModel* roomsModel_ = nullptr;
  std::vector<vrk::Collideable*> owners_;
};

struct Segment {
  Vector3 from, to, delta;
};

// Fixed pseudo-random segments inside the hall and the yard, some of them
// reaching through a wall, the floor or the ceiling.
std::vector<Segment> Segments() {
  std::vector<Segment> out;
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1024; ++i) {
    const Vector3 from(next(-19, 19), next(-49, 49), next(1, 9));
    const Vector3 to(from.x + next(-12, 12), from.y + next(-12, 12), from.z + next(-12, 12));
    out.push_back({from, to, Vector3(to.x - from.x, to.y - from.y, to.z - from.z)});
  }
  return out;
}

void SphereSweeps(benchmark::State& state) {
  SampleWorld world(static_cast<int>(state.range(0)));
  const std::vector<Segment> segments = Segments();
  size_t k = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Segment& s = segments[k++ % segments.size()];
    Vector3 end = s.to;
    vrk::CollisionSummary summary;
    hits += vrk::CollideSphereAndWorld(s.from, end, 0.5f, nullptr, nullptr, &summary, kAll, kSolid) ? 1 : 0;
    benchmark::DoNotOptimize(end);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(SphereSweeps)->Arg(0)->Arg(120)->Arg(960);

void SegmentCasts(benchmark::State& state) {
  SampleWorld world(static_cast<int>(state.range(0)));
  const std::vector<Segment> segments = Segments();
  size_t k = 0;
  for (auto _ : state) {
    const Segment& s = segments[k++ % segments.size()];
    Vector3 result;
    vrk::CollisionSummary summary;
    benchmark::DoNotOptimize(vrk::CollideLineSegmentAndWorld(s.from, s.delta, result, nullptr, nullptr,
                                                             &summary, kAll, kSolid));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SegmentCasts)->Arg(0)->Arg(120)->Arg(960);

}  // namespace

BENCHMARK_MAIN();
