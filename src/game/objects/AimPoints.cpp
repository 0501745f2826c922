#include "game/objects/AimPoints.h"

#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"

namespace game {

void SetAimPoints(vrk::Creature* creature, const vrk::Vector3& offset) {
  if (creature == nullptr) return;
  auto* aim = new vrk::MotionParams;
  aim->baseInterval = 0.5f;
  aim->farFactor = 4.0f;
  for (int i = 0; i < kAimPointCount; ++i) {
    vrk::MotionParams::SensePoint point;
    point.node = 0;
    point.offset = offset;
    aim->points.Add(point);
  }
  creature->SetMotionParams(aim);
}

vrk::Vector3 GetAimPoint(const vrk::Creature* creature, int index) {
  const vrk::Vector4& p = creature->GetPosition();
  const auto* aim = static_cast<const vrk::MotionParams*>(creature->GetComponent(vrk::kComponentMotionParams));
  if (aim == nullptr || index < 0 || index >= aim->points.GetCount()) return vrk::Vector3(p.x, p.y, p.z);
  const vrk::MotionParams::SensePoint& point = aim->points[index];
  vrk::Matrix node;
  creature->GetNodeMatrix(node, point.node);
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, node, point.offset);
  return out;
}

}  // namespace game
