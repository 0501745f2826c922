#include "game/objects/ImpactEffects.h"

#include <cmath>

#include "foundation/Math.h"
#include "foundation/Random.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

ImpactEffectPlayer* s_player = nullptr;

}  // namespace

void SetImpactEffectPlayer(ImpactEffectPlayer* player) { s_player = player; }
ImpactEffectPlayer* GetImpactEffectPlayer() { return s_player; }

void ImpactFrame(vrk::Matrix& out, const vrk::Vector3& origin, const vrk::Vector3& hitPosition) {
  float n[3] = {hitPosition.x - origin.x, hitPosition.y - origin.y, hitPosition.z - origin.z};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0.0f) {
    for (float& c : n) c /= length;
  }
  const vrk::Vector3 axis(-n[1], n[0], 0.0f);
  const float axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y);
  if (axisLength > 0.0f) {
    const vrk::Vector3 unit(axis.x / axisLength, axis.y / axisLength, 0.0f);
    vrk::Matrix::FromAxisAngle(out, unit, vrk::CAcos(std::fmin(1.0f, std::fmax(-1.0f, n[2]))));
  } else {
    vrk::Matrix::SetIdentity(out);
  }
  out.m[3][0] = origin.x;
  out.m[3][1] = origin.y;
  out.m[3][2] = origin.z;
  out.m[3][3] = 1.0f;
}

namespace ImpactEffects {

void PlayForDamageType(vrk::Creature* creature, int32_t type, const DamageTypeTable* table, float a, float b) {
  const ImpactEffectEntry* row = SelectDamageTypeEntry(type, table, a, b);
  if (row == nullptr || creature == nullptr || s_player == nullptr) return;
  const vrk::Vector4& p = creature->GetPosition();
  s_player->PlayAtPosition(row->effectsAtPosition.get(), row->effectsAtPositionCount, vrk::Vector3(p.x, p.y, p.z));
}

void PlayForDamageTypeAt(vrk::Creature* creature, int32_t type, int32_t node, const vrk::Vector3& hitPosition,
                         const vrk::Vector3* origin, const DamageTypeTable* table, float a, float b) {
  const ImpactEffectEntry* row = SelectDamageTypeEntry(type, table, a, b);
  if (row == nullptr || creature == nullptr) return;
  if (node == -1 && row->nodeCount > 0) {
    node = row->nodes.get()[vrk::GetRandom().Next() % static_cast<uint32_t>(row->nodeCount)];
  }
  vrk::Vector3 from;
  if (node >= 0) {
    from = creature->GetNodePosition(node, nullptr);
  } else if (origin != nullptr) {
    from = *origin;
  } else {
    return;
  }
  vrk::Matrix frame;
  ImpactFrame(frame, from, hitPosition);
  if (s_player != nullptr) s_player->PlayWithFrame(row->effectsWithFrame.get(), row->effectsWithFrameCount, frame, creature);
}

}  // namespace ImpactEffects

}  // namespace game
