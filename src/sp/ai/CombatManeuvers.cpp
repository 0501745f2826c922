#include "sp/ai/CombatManeuvers.h"

#include <cmath>
#include <cstdlib>

#include "foundation/DebugOutput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

}  // namespace

vrk::String RangeCombatRetreat::GetTypeName() const { return vrk::String("rangecombat_retreat"); }

void RangeCombatRetreat::Play(const char* name, int32_t step) {
  GetCore()->PlayNamed(vrk::String(name), 0);
  step_ = step;
}

void RangeCombatRetreat::Initialise(const void* parameters) {
  const auto* p = static_cast<const RetreatParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr || p->threat == nullptr) {
    SetInactive();
    return;
  }
  threat_ = p->threat->GetWeakRef();
  safeDistance_ = p->safeDistance;
  vrk::GetDebugStream().Printf("AI %s: retreats from %s\n", GetOwner()->GetName().GetText(),
                               p->threat->GetName().GetText());
  Play("retreat", kBack);
}

void RangeCombatRetreat::Process(float dt) {
  AICore& core = *GetCore();
  bool blocked = false;
  const bool ended = core.MoveStep(dt, &blocked);
  switch (step_) {
    case kBack:
      if (blocked) {
        if ((std::rand() & 1) != 0) {
          Play("right", kRight);
        } else {
          Play("left", kLeft);
        }
      }
      break;
    case kLeft:
      if (blocked) {
        Play("right", kRight);
      } else if (ended) {
        Play("retreat", kBack);
      }
      break;
    default:
      if (blocked) {
        Play("left", kLeft);
      } else if (ended) {
        Play("retreat", kBack);
      }
      break;
  }
  vrk::Creature* threat = threat_.Get<vrk::Creature>();
  if (threat == nullptr) {
    SetInactive();
    return;
  }
  const vrk::Vector3 a = PositionOf(GetOwner()), b = PositionOf(threat);
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > safeDistance_) {
    vrk::GetDebugStream().Printf("AI %s: is clear of %s at %.0f\n", GetOwner()->GetName().GetText(),
                                 threat->GetName().GetText(), distance);
    SetInactive();
  }
  TurnTowardsPoint(GetOwner(), b, dt, core.GetTurnRate());
}

bool RangeCombatRetreat::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  if (message.GetId() != aimsg::kProcess) return false;
  if (!IsInactive()) Process(message.GetStep());
  return true;
}

vrk::Behavior* RangeCombatRetreatFactory(vrk::Creature*) { return new RangeCombatRetreat; }

}  // namespace sp
