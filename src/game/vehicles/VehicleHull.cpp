#include "game/vehicles/VehicleHull.h"

#include <algorithm>
#include <cmath>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr uint32_t kSolidSphere = 1;

// Evenly spread centres from -(h - r) to h - r, at most r apart where the
// count allows.
int Spread(float h, float r, float* out) {
  const float span = 2.0f * (h - r);
  int n = span > 0.0f ? static_cast<int>(std::ceil(span / r)) + 1 : 1;
  n = std::clamp(n, 1, VehicleHull::kMostPerAxis);
  for (int i = 0; i < n; ++i) out[i] = n == 1 ? 0.0f : -(h - r) + span * static_cast<float>(i) / (n - 1);
  return n;
}

}  // namespace

int VehicleHull::SphereGrid(const vrk::Vector3& h, vrk::Vector3* centres, float& radius) {
  radius = std::min({h.x, h.y, h.z});
  if (!(radius > 0.0f)) return 0;
  float xs[kMostPerAxis], ys[kMostPerAxis], zs[kMostPerAxis];
  const int nx = Spread(h.x, radius, xs), ny = Spread(h.y, radius, ys), nz = Spread(h.z, radius, zs);
  int count = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) centres[count++] = vrk::Vector3(xs[i], ys[j], zs[k]);
  return count;
}

VehicleHull::~VehicleHull() { Remove(); }

bool VehicleHull::Fit(vrk::Creature* vehicle, const vrk::Vector3& bodyHalfSize, float height) {
  if (vehicle == nullptr || model_ != nullptr || vehicle->GetFirstInstance() == nullptr) return false;
  // The body box, a little wider than the wheels at its corners, joined
  // with the model's own collision box.
  vrk::Vector3 h(bodyHalfSize.x + kMargin, bodyHalfSize.y + kMargin, bodyHalfSize.z);
  if (const vrk::CollisionModel* own = vehicle->GetCollisionModel()) {
    vrk::Vector3 lo, hi;
    vrk::GetCollisionModelExtents(lo, hi, own);
    h = vrk::Vector3(std::max({h.x, -lo.x, hi.x}), std::max({h.y, -lo.y, hi.y}), std::max({h.z, -lo.z, hi.z}));
  }
  // The underside raised to leave the clearance over the ground.
  const float lowest = -(1.0f - kClearance) * height;
  float lift = 0.0f;
  if (lowest > -h.z) {
    const float top = h.z;
    h.z = (top - lowest) * 0.5f;
    lift = top - h.z;
  }
  vrk::Vector3 centres[kMostPerAxis * kMostPerAxis * kMostPerAxis];
  float radius = 0.0f;
  const int count = SphereGrid(h, centres, radius);
  if (count == 0) return false;
  vrk::CollisionMeshDesc desc;
  for (int i = 0; i < count; ++i) {
    vrk::CollisionContact sphere;
    sphere.centre = vrk::Vector3(centres[i].x, centres[i].y, centres[i].z + lift);
    sphere.radius = radius;
    sphere.flags = kSolidSphere;
    desc.spheres.Add(sphere);
  }
  vrk::CollisionModel* model = vrk::BuildCollisionModel(desc);
  if (model == nullptr) return false;
  vrk::GetObjectCollisionFlags(vehicle, category_, mask_);
  vrk::RemoveObjectCollision(vehicle);
  const uint32_t category = (category_ & ~vrk::kCollStatic) | vrk::CollisionInstance::kMoving;
  if (vrk::AddObjectCollisionWithFlags(vehicle, model, category, mask_, nullptr, 0) == nullptr) {
    vrk::RemoveObjectCollision(vehicle);
    vrk::AddObjectCollisionWithFlags(vehicle, vehicle->GetCollisionModel(), category_, mask_, nullptr, 0);
    vrk::DeleteCollisionModel(model);
    return false;
  }
  vehicle_ = vehicle;
  model_ = model;
  return true;
}

void VehicleHull::Remove() {
  if (model_ == nullptr) return;
  vrk::RemoveObjectCollision(vehicle_);
  if (const vrk::CollisionModel* own = vehicle_->GetCollisionModel())
    vrk::AddObjectCollisionWithFlags(vehicle_, own, category_, mask_, nullptr, 0);
  vrk::DeleteCollisionModel(model_);
  model_ = nullptr;
  vehicle_ = nullptr;
}

}  // namespace game
