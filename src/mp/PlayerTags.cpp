#include "mp/PlayerTags.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cinematics/CameraManager.h"
#include "collision/Collideable.h"
#include "collision/ProbeAccelerator.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"
#include "game/objects/BroadcastGroups.h"
#include "platform/TuneData.h"
#include "render/device/CameraView.h"
#include "render/models/RenderModel.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/LineOfSight.h"
#include "world/models/Model.h"
#include "world/models/ModelSetInst.h"

namespace {

constexpr const char* kRecordName = "player_tags";
// Sight lines stop at the world's solid geometry and at creatures.
constexpr uint32_t kSightMask = 8;
constexpr uint32_t kSightMode = 2;

vrk::Vector3 Minus(const vrk::Vector3& a, const vrk::Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const vrk::Vector3& a, const vrk::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const vrk::Vector3& a) { return std::sqrt(Dot(a, a)); }

// The tag sphere: the first model part's bounding sphere carried by the
// creature's transform; a point at the creature without a part.
void TagSphere(vrk::Creature& creature, vrk::Vector3& centre, float& radius) {
  const vrk::Vector4& p = creature.GetPosition();
  centre = vrk::Vector3(p.x, p.y, p.z);
  radius = 0.0f;
  const vrk::ModelSetInst* set = vrk::GetModelSetInst(&creature);
  const vrk::Model* part = set != nullptr ? set->GetPart(0) : nullptr;
  const vrk::RenderModel* model = part != nullptr ? part->GetRenderModel() : nullptr;
  vrk::Vector3 local;
  float r = 0.0f;
  if (model == nullptr || model->GetBoundingSphere(local, r) == 0) return;
  if (const vrk::Matrix* world = creature.GetWorldMatrix()) {
    vrk::Matrix::TransformPoint(centre, *world, local);
  } else {
    centre = vrk::Vector3(p.x + local.x, p.y + local.y, p.z + local.z);
  }
  radius = r;
}

// The game camera's eye and the collision world.
class GameViewSenses : public PlayerTagSenses {
 public:
  GameViewSenses(const PlayerTagView& view, vrk::ProbeAccelerator* probe) : view_(view), probe_(probe) {}

  float ViewAngle(vrk::Creature* member) override {
    vrk::Vector3 centre;
    float radius = 0.0f;
    TagSphere(*member, centre, radius);
    return ViewAngleToSphere(view_, centre, radius);
  }

  bool InSight(vrk::Creature* member, float& distance) override {
    vrk::Vector3 to;
    vrk::GetMotionVector(to, member, 0);
    const vrk::Vector3 along = Minus(to, view_.position);
    vrk::Vector3 stop = to;
    vrk::CollisionSummary summary;
    const bool struck =
        vrk::CollideLineSegmentAndWorld(view_.position, along, stop, nullptr, probe_, &summary, kSightMask, kSightMode);
    const vrk::Collideable* hit = struck ? summary.owner.get() : nullptr;
    if (hit != nullptr && hit != static_cast<const vrk::Collideable*>(member)) return false;
    distance = Length(along);
    return true;
  }

 private:
  PlayerTagView view_;
  vrk::ProbeAccelerator* probe_;
};

// The current view of the camera manager; false without one.
bool CurrentView(PlayerTagView& view) {
  const vrk::CameraManager* cameras = vrk::CameraManager::Get();
  const vrk::CameraView* main = cameras != nullptr ? cameras->GetMainView() : nullptr;
  if (main == nullptr) return false;
  const vrk::Matrix& frame = main->GetFrame();
  view.position = vrk::Vector3(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
  view.axis = main->GetViewDirection();
  const float length = Length(view.axis);
  if (!(length > 0.0f)) return false;
  view.axis = vrk::Vector3(view.axis.x / length, view.axis.y / length, view.axis.z / length);
  view.halfFov = cameras->GetFieldOfView() * 0.5f;
  return true;
}

}  // namespace

float ViewAngleToSphere(const PlayerTagView& view, const vrk::Vector3& centre, float radius) {
  const vrk::Vector3 to = Minus(centre, view.position);
  const float d = Length(to);
  if (!(d > radius)) return 0.0f;
  const float cosine = std::clamp(Dot(to, view.axis) / d, -1.0f, 1.0f);
  const float axisAngle = std::acos(cosine);
  const float edge = std::asin(std::clamp(radius / d, 0.0f, 1.0f));
  return std::max(axisAngle - edge, 0.0f);
}

PlayerTags::PlayerTags() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* tune = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kRecordName)) : nullptr;
  if (tune != nullptr) {
    tuning_ = tune->As<PlayerTagsTuning>();
    if (tuning_ != nullptr) tune_ = vrk::RefPtr<vrk::TuneData>(tune);
    else vrk::ReportError("player_tags: the record holds %u bytes, fewer than 24\n", tune->GetSize());
  }
  probe_ = vrk::CreateProbeAccelerator(vrk::Symbol(kRecordName));
  HUDPlayerTagSource::Install(this);
}

PlayerTags::~PlayerTags() {
  if (HUDPlayerTagSource::Get() == this) HUDPlayerTagSource::Install(nullptr);
  if (probe_ != nullptr) vrk::DestroyProbeAccelerator(probe_);
}

void PlayerTags::Update(float dt) {
  PlayerTags* tags = Get();
  if (tags == nullptr || tags->tuning_ == nullptr) return;
  PlayerTagView view;
  if (!CurrentView(view)) {
    tags->tags_.clear();
    return;
  }
  GameViewSenses senses(view, tags->probe_);
  tags->Step(dt, view, senses);
}

void PlayerTags::Step(float dt, const PlayerTagView& view, PlayerTagSenses& senses) {
  if (tuning_ == nullptr) return;
  Table previous;
  previous.swap(tags_);
  for (int group : kGroups) {
    vrk::Creature* members[kMaxMembers];
    const int count = game::BroadcastGroups::CollectInRange(group, view.position, 1.0e30f, members, kMaxMembers);
    UpdateGroup(previous, members, count, dt, view, senses);
  }
}

void PlayerTags::UpdateGroup(const Table& previous, vrk::Creature* const* members, int count, float dt,
                             const PlayerTagView& view, PlayerTagSenses& senses) {
  const PlayerTagsTuning& t = *tuning_;
  const float spread = std::tan(view.halfFov);
  const float innerAngle = std::atan2(t.innerRadius * spread, 320.0f);
  const float outerAngle = std::atan2(t.outerRadius * spread, 320.0f);
  const float span = t.farDistance - t.nearDistance;
  const float rangeScale = span != 0.0f ? 1.0f / span : 0.0f;
  for (int i = 0; i < count; ++i) {
    vrk::Creature* member = members[i];
    // A member of both groups is judged once a frame; the local player
    // carries no tag of its own.
    if (member == nullptr || tags_.count(member) != 0 || member == vrk::GetPlayerCreature()) continue;
    const float a = senses.ViewAngle(member);
    const bool inView = a < innerAngle;
    const bool leaving = a > outerAngle;
    float distance = 0.0f;
    bool seen = false;
    auto sight = [&] {
      seen = senses.InSight(member, distance);
      return seen;
    };
    auto before = previous.find(member);
    // A creature born where a dead one was is new.
    if (before != previous.end() && before->second.creature.Get<vrk::Creature>() != member) before = previous.end();
    PlayerTag tag;
    if (before == previous.end()) {
      if (!inView || !sight()) continue;
      tag.timer = -t.appearDelay;
      tag.creature = member->GetWeakRef();
      tags_.emplace(member, tag);
      continue;
    }
    tag = before->second;
    if (tag.timer < 0.0f) {
      if (!inView || !sight()) continue;
      tag.timer += dt;
      if (tag.timer >= 0.0f) tag.timer = t.lingerTime;
    } else if (tag.timer > 0.0f) {
      if (leaving) tag.timer -= dt;
      else if (sight()) tag.timer = t.lingerTime;
      else tag.timer -= dt;
      if (tag.timer <= 0.0f) continue;
    }
    if (tag.timer > 0.0f) {
      const float d = seen ? distance : 0.0f;
      tag.range = std::clamp((d - t.nearDistance) * rangeScale, 0.0f, 1.0f);
    }
    tags_.emplace(member, tag);
  }
}

vrk::Creature* PlayerTags::GetTag(int32_t i, float& timer) const {
  timer = 0.0f;
  if (i < 0 || i >= static_cast<int32_t>(tags_.size())) return nullptr;
  const PlayerTag& tag = std::next(tags_.begin(), i)->second;
  timer = tag.timer;
  // A tag rated at distance 0 (its object out of sight) is not drawn.
  if (tag.range == 0.0f) return nullptr;
  return tag.creature.Get<vrk::Creature>();
}

bool PlayerTags::Project(const vrk::Vector3& point, float& x, float& y) const {
  const HUDProjector* projector = HUDProjector::Get();
  return projector != nullptr && projector->Project(point, x, y);
}
