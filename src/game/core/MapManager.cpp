#include "game/core/MapManager.h"

#include <cmath>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

// The vector scaled to length 1; a zero vector stays zero.
vrk::Vector3 Normalised(const vrk::Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) return vrk::Vector3(0.0f, 0.0f, 0.0f);
  return vrk::Vector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

MapManager::MapManager() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  if (type != nullptr) tuneRecord_ = vrk::FindTuneData(type, vrk::Symbol(kTuneName));
}

void MapManager::OnMapLoaded(const vrk::Region* region) {
  if (region == nullptr) return;
  for (const vrk::Region::CellGroupEntry& entry : region->GetCellGroups()) {
    if (entry.group == nullptr || entry.group->GetMapPlanes().GetCount() == 0) continue;
    SetMapPlan(entry.group->GetMapPlanes()[0].Get());
    return;
  }
}

void MapManager::OnMapUnloaded() {
  mapPlan_ = nullptr;
  worldToMap_ = vrk::Matrix::kIdentity;
}

void MapManager::SetMapPlan(vrk::MapPlane* plan) {
  mapPlan_ = plan;
  if (plan == nullptr) {
    worldToMap_ = vrk::Matrix::kIdentity;
    return;
  }
  const float width = plan->GetMaxX() - plan->GetMinX();
  const float height = plan->GetMaxY() - plan->GetMinY();
  // A plan of zero extent has no inverse: keep the matrix without a plan's
  // scaling rather than dividing by nothing.
  if (width == 0.0f || height == 0.0f) {
    worldToMap_ = vrk::Matrix::kIdentity;
    return;
  }
  vrk::Matrix planToWorld;
  vrk::Matrix::SetRows(planToWorld, vrk::Vector4(width, 0.0f, 0.0f, 0.0f), vrk::Vector4(0.0f, height, 0.0f, 0.0f),
                       vrk::Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                       vrk::Vector4(plan->GetMinX(), plan->GetMinY(), 0.0f, 1.0f));
  vrk::Matrix::Inverse(planToWorld, worldToMap_);
}

// The radar is the local player's: it turns with the player the camera
// follows; without a player, with the active camera's creature.
void MapManager::UpdateView() {
  const vrk::Creature* player = vrk::GetPlayerCreature();
  UpdateView(player != nullptr ? player : vrk::GetActiveCameraCreature());
}

void MapManager::UpdateView(const vrk::Creature* viewer) {
  if (viewer == nullptr || range == 0.0f) return;
  const vrk::Matrix* world = viewer->GetWorldMatrix();
  const vrk::Matrix& m = world != nullptr ? *world : vrk::Matrix::kIdentity;
  const float heading = std::atan2(m.m[0][1], m.m[0][0]) - kHalfPi;
  vrk::Matrix radarToWorld;
  vrk::Matrix::FromEuler(radarToWorld, vrk::Vector3(0.0f, 0.0f, heading));
  for (int c = 0; c < 3; ++c) radarToWorld.m[3][c] = m.m[3][c];
  radarToWorld.m[3][3] = 1.0f;
  vrk::Matrix::InverseRigid(radarToWorld, worldToRadar_);
  const float inverse = 1.0f / range;
  for (auto& row : worldToRadar_.m) {
    for (int c = 0; c < 3; ++c) row[c] *= inverse;
  }
  vrk::Matrix scaled = radarToWorld;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) scaled.m[r][c] *= range;
  }
  vrk::Matrix::Multiply(radarToMap_, worldToMap_, scaled);  // radar to world, then to the map
}

vrk::Vector3 MapManager::WorldToRadar(const vrk::Vector3& point) const {
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, worldToRadar_, point);
  out.z = 0.0f;
  return out;
}

vrk::Vector3 MapManager::WorldToRadarClamped(const vrk::Vector3& point) const {
  const vrk::Vector3 q = WorldToRadar(point);
  if (q.x * q.x + q.y * q.y > 1.0f) return Normalised(q);
  return q;
}

vrk::Vector3 MapManager::DirectionToRadar(const vrk::Vector3& direction) const {
  vrk::Vector3 out;
  vrk::Matrix::RotateVector(out, worldToRadar_, direction);
  return Normalised(out);
}

vrk::Vector3 MapManager::WorldToMap(const vrk::Vector3& point) const {
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, worldToMap_, point);
  return out;
}

vrk::RefObject* MapManager::GetMapTexture() const { return mapPlan_ ? mapPlan_->GetImage() : nullptr; }

int MapManager::FindIcon(uint32_t key) const {
  for (int i = 0; i < icons_.GetCount(); ++i) {
    if (icons_[i].creature == key) return i;
  }
  return -1;
}

// A null creature has the empty handle, key 0: it is registered, and
// removed and looked up, under that key like any other.
void MapManager::AddMapIcon(const vrk::Collideable* creature, int32_t type) {
  const uint32_t key = creature != nullptr ? console::ToAddr(creature) : 0;
  const int found = FindIcon(key);
  if (found >= 0) {
    icons_[found].type = type;
    return;
  }
  // Kept in address order: append, then move it down into place.
  icons_.Add(MapIcon{key, type});
  for (int i = icons_.GetCount() - 1; i > 0 && icons_[i - 1].creature > icons_[i].creature; --i) {
    const MapIcon held = icons_[i];
    icons_[i] = icons_[i - 1];
    icons_[i - 1] = held;
  }
}

void MapManager::RemoveMapIcon(const vrk::Collideable* creature) {
  const int found = FindIcon(creature != nullptr ? console::ToAddr(creature) : 0);
  if (found >= 0) icons_.Erase(&icons_[found]);
}

int32_t MapManager::GetMapIconType(const vrk::Collideable* creature) const {
  const int found = FindIcon(creature != nullptr ? console::ToAddr(creature) : 0);
  return found >= 0 ? icons_[found].type : -1;
}
