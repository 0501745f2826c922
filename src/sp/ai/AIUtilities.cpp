#include "sp/ai/AIUtilities.h"

#include <cmath>
#include <cstdlib>

#include "anim/AnimationInst.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/Random.h"
#include "game/planner/PlanBlockMap.h"
#include "sp/ai/AICore.h"
#include "sp/variants/SenseQuery.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr uint32_t kStandingFlags = 0x1040;
constexpr float kDropReach = 24.0f;
constexpr float kRingStep = 15.0f;
constexpr int32_t kRings = 5;
constexpr int32_t kDirections = 8;
constexpr float kQuarterPi = 0.78539819f;

constexpr uint32_t kCategory = 0x180022;
constexpr uint32_t kKeptMask = 0x200800;
constexpr uint32_t kEnabledBits = 0x1040;

// The creature's ballistic collision chain (component 11): built once, kept
// for the creature's life.
class BallisticChain : public vrk::CreatureComponent {
 public:
  static constexpr int32_t kKey = 11;
  explicit BallisticChain(vrk::CollisionModel* chain) : chain_(chain) {}
  ~BallisticChain() override { vrk::DeleteCollisionModel(chain_); }
  vrk::CollisionModel* Get() const { return chain_; }

 private:
  vrk::CollisionModel* chain_;
};

vrk::CollisionContact Sphere(const vrk::Vector3& centre, float radius) {
  vrk::CollisionContact s;
  s.centre = centre;
  s.radius = radius;
  s.flags = 1;
  s.material = vrk::CollisionContact::kNoMaterial;
  return s;
}

}  // namespace

vrk::Vector3 PositionOf(const vrk::Creature* creature) {
  const vrk::Vector4& p = creature->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

float SquaredDistance(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) { return std::sqrt(SquaredDistance(a, b)); }

const char* NameOf(const vrk::Creature* creature, const char* none) {
  return creature != nullptr ? creature->GetName().GetText() : none;
}

bool Live(const vrk::Creature* creature) {
  constexpr uint32_t kGoneBits =
      0x1Cu | vrk::Creature::kUnbirthed | vrk::Creature::kOutOfWorld | vrk::Creature::kQueuedForDeletion;
  return creature != nullptr && (creature->GetStateWord() & kGoneBits) == 0;
}

int16_t NearestNode(const PlanNodeDatabase& db, const vrk::Vector3& at, int32_t bodyKind, float radius) {
  vrk::Array<int16_t> nearest(vrk::kMemAI);
  FindCandidateNodes(db, nearest, at, 1, bodyKind, false, radius);
  return nearest.GetCount() > 0 ? nearest[0] : static_cast<int16_t>(-1);
}

float TurnTowardsPoint(vrk::Creature* creature, const vrk::Vector3& point, float step, float rate) {
  if (creature == nullptr) return 0.0f;
  vrk::Vector4 orientation = creature->GetOrientation();
  const vrk::Vector4& at = creature->GetPosition();
  const float wanted = std::atan2(point.y - at.y, point.x - at.x);
  const float difference = WrapAngle(wanted - orientation.z);
  const float limit = rate * step;
  const float turn = difference < -limit ? -limit : (difference > limit ? limit : difference);
  orientation.z += turn;
  creature->SetOrientation(orientation);
  return std::fabs(turn);
}

bool FindStandingSpot(SenseResult& result, const vrk::Creature* creature, vrk::ProbeAccelerator* probe,
                      vrk::Vector3& position, int32_t shapeKind) {
  if (SenseQuery::Run(result, creature, probe, position, kStandingFlags, shapeKind)) return true;
  vrk::Vector3 base = position;
  const vrk::Vector3 top(position.x, position.y, position.z + kDropReach);
  vrk::Vector3 bottom(position.x, position.y, position.z - kDropReach);
  if (vrk::CollideLineSegmentAndWorld(top, bottom, creature, probe, nullptr, 0x10000000, 2)) base = bottom;
  for (int32_t ring = 1; ring <= kRings; ++ring) {
    const float radius = kRingStep * static_cast<float>(ring);
    for (int32_t i = 0; i < kDirections; ++i) {
      const float angle = kQuarterPi * static_cast<float>(i);
      position = vrk::Vector3(base.x + radius * std::cos(angle), base.y + radius * std::sin(angle), base.z);
      if (!SenseQuery::Run(result, creature, probe, position, kStandingFlags, shapeKind)) continue;
      vrk::Vector3 end = position;
      if (!vrk::CollideLineSegmentAndWorld(base, end, creature, probe, nullptr, 0x10000080, 2)) return true;
    }
  }
  return false;
}

void EnableCreatureCollision(vrk::Creature* creature) {
  if (creature == nullptr) return;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(creature, category, mask);
  vrk::SetObjectCollisionFlags(creature, kCategory, (mask & kKeptMask) | kEnabledBits, -1);
}

void DisableCreatureCollision(vrk::Creature* creature) {
  if (creature == nullptr) return;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(creature, category, mask);
  vrk::SetObjectCollisionFlags(creature, kCategory, mask & kKeptMask, -1);
}

void SetUpBallisticCollision(vrk::Creature* creature, const BallisticSpheres& spheres) {
  if (creature == nullptr || creature->GetModelSet() == nullptr) return;
  auto* kept = static_cast<BallisticChain*>(creature->GetComponent(BallisticChain::kKey));
  if (kept == nullptr) {
    vrk::CollisionMeshDesc descs[2];
    int32_t count = 1;
    descs[0].spheres.Add(Sphere(vrk::Vector3(0.0f, 0.0f, 25.0f), 15.0f));
    vrk::AnimationInst* skeleton = creature->GetSkeletonInstance();
    if (skeleton != nullptr && spheres.bone != nullptr) {
      if (const vrk::Skeleton::Bone* bone = skeleton->GetSkeleton().FindBone(vrk::Symbol(spheres.bone))) {
        descs[1].boneId = static_cast<int16_t>(bone->ref.nodeId);
        descs[1].spheres.Add(Sphere(spheres.pointA, spheres.radiusA));
        descs[1].spheres.Add(Sphere(spheres.pointB, spheres.radiusB));
        count = 2;
      }
    }
    vrk::CollisionModel* chain = vrk::CreateCollisionModelChain(descs, count);
    if (chain == nullptr) return;
    kept = new BallisticChain(chain);
    if (kept == nullptr) {
      vrk::DeleteCollisionModel(chain);
      return;
    }
    creature->SetComponent(BallisticChain::kKey, kept);
  }
  vrk::RemoveObjectCollision(creature);
  const vrk::String name(creature->GetName());
  vrk::AddObjectCollisionWithFlags(creature, kept->Get(), kCategory, 0, &name, 0);
  vrk::SetObjectCollisionFlags(creature, 0x180020, 14, -1);
}

float JitterTime(float period) {
  const int32_t r = std::rand() % 100;
  return period + period * (static_cast<float>(r) * 0.02f - 1.0f) * 0.5f;
}

}  // namespace sp
