// The collision hull a vehicle carries while its drive body runs here. The
// collision step sweeps only spheres against what they may meet, so a
// vehicle drawn with a faces-only model would pass through other vehicles
// and walls, and its wheels, out at the corners of its body box, would climb
// whatever they reached first. The hull is a grid of spheres over the body
// box joined with the model's collision box, a little wider than the wheels
// stand, so the step stops the vehicle before a wheel is over an obstacle.
// Its underside stays clear of the ground the vehicle stands on: below the
// body, the suspension holds the vehicle up, not the hull.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class CollisionModel;
class Creature;
}  // namespace vrk

namespace game {

class VehicleHull {
 public:
  // The most spheres along one axis.
  static constexpr int kMostPerAxis = 6;
  // How far the hull stands out past the body box sideways and lengthways.
  static constexpr float kMargin = 0.25f;
  // The share of the vehicle's height over the ground kept clear under
  // the hull.
  static constexpr float kClearance = 0.25f;

  VehicleHull() = default;
  VehicleHull(const VehicleHull&) = delete;
  VehicleHull& operator=(const VehicleHull&) = delete;
  ~VehicleHull();

  // Puts the hull in place of the creature's own collision, keeping its
  // category and mask words, as a part the collision step moves; height is
  // how far the vehicle stands over the ground (none: a large number).
  // False (nothing changed) without collision or when the hull cannot be
  // built.
  bool Fit(vrk::Creature* vehicle, const vrk::Vector3& bodyHalfSize, float height);
  // Gives the creature back the collision of its model.
  void Remove();
  bool Fitted() const { return model_ != nullptr; }
  const vrk::CollisionModel* Model() const { return model_; }

  // The sphere centres (count of them, at most kMostPerAxis^3) and their
  // radius for a box of half sizes h centred on the origin.
  static int SphereGrid(const vrk::Vector3& h, vrk::Vector3* centres, float& radius);

 private:
  vrk::Creature* vehicle_ = nullptr;
  vrk::CollisionModel* model_ = nullptr;
  uint32_t category_ = 0, mask_ = 0;
};

}  // namespace game
