#include "game/planner/PlanHelpers.h"

#include "foundation/Symbol.h"
#include "game/planner/PathRequest.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

// Bit 17 of the state word: a planner helper.
constexpr uint64_t kHelperBit = uint64_t{1u << 17} << 32;

void MakeInert(vrk::Creature* owner) {
  if (owner == nullptr) return;
  owner->SetFlagWordBits(kHelperBit);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

// The helper's parameters and class data: three sizes and a fourth value.
struct HelperSizes {
  float value[4];
};

vrk::Behavior* NewPlanHelper(vrk::Creature*) { return new PlanHelper(); }
vrk::Behavior* NewPlanHelperLine(vrk::Creature*) { return new PlanHelperLine(); }

}  // namespace

void PlanHelper::Initialise(const void* parameters) {
  const auto* p = vrk::CheckedRecord<HelperSizes>(parameters, GetParametersExtent(), "planhelper");
  const auto* c = vrk::CheckedRecord<HelperSizes>(GetClassData(), GetClassDataExtent(), "planhelper");
  auto pick = [&](int i) {
    if (p != nullptr && p->value[i] > 0.0f) return p->value[i];
    return c != nullptr ? c->value[i] : 0.0f;
  };
  for (int i = 0; i < 3; ++i) halfSize_[i] = 0.5f * pick(i);
  extra_ = pick(3);
  MakeInert(GetOwner());
}

PlanHelperLine::~PlanHelperLine() { delete request_; }

void PlanHelperLine::Initialise(const void* parameters) {
  paramsRecord_ = parameters;
  request_ = nullptr;
  pointSource_ = vrk::CheckedRecord<PlanPointList>(parameters, GetParametersExtent(), "planhelperline");
  MakeInert(GetOwner());
  line_.Clear();
  if (GetOwner() != nullptr) {
    const vrk::Vector4& at = GetOwner()->GetPosition();
    line_.Add(vrk::Vector3(at.x, at.y, at.z));
  }
  if (pointSource_ == nullptr) return;
  const PlanPoint* points =
      vrk::CheckedRecords(pointSource_->points, pointSource_->count, GetParametersExtent(), "planhelperline", "points");
  if (points == nullptr) return;
  for (int32_t i = 0; i < pointSource_->count; ++i) line_.Add(vrk::Vector3(points[i].x, points[i].y, points[i].z));
}

bool PlanHelperLine::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case 2:
    case vrk::kMsgDraw:
      return true;
    case kMsgPlanHelperValue:
      if (auto* value = message.Payload<int32_t>()) {
        *value = paramsRecord_ != nullptr ? *static_cast<const int32_t*>(paramsRecord_) : 0;
      }
      return true;
    case kMsgPlanHelperPoints:
      if (auto* reply = message.Payload<PlanPointListReply>()) {
        reply->points.Clear();
        // The parameters' points, without the creature's place in front.
        for (int32_t i = 1; i < line_.GetCount(); ++i) reply->points.Add(line_[i]);
      }
      return true;
    default:
      return false;
  }
}

void RegisterPlanHelpers() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  if (registry == nullptr) return;
  vrk::RegisterBehaviorFactory(registry, vrk::Symbol("planhelper"), &NewPlanHelper);
  vrk::RegisterBehaviorFactory(registry, vrk::Symbol("planhelperline"), &NewPlanHelperLine);
}
