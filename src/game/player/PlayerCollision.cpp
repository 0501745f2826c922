#include "game/player/PlayerCollision.h"

#include <algorithm>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

constexpr uint32_t kSolidSphere = 1;

vrk::CollisionContact Sphere(float height, float radius) {
  vrk::CollisionContact s;
  s.centre = vrk::Vector3(0.0f, 0.0f, height);
  s.radius = radius;
  s.flags = kSolidSphere;
  return s;
}

// Body sphere and head sphere, the head's centre at headHeight.
vrk::CollisionModel* BuildBody(const PlayerTune& t, int16_t boneId, float headHeight) {
  vrk::CollisionMeshDesc desc;
  desc.boneId = boneId;
  desc.spheres.Add(Sphere(t.F(T::kBodyCentreHeight), t.F(T::kBodyRadius)));
  desc.spheres.Add(Sphere(headHeight, t.F(T::kHeadRadius)));
  return vrk::BuildCollisionModel(desc);
}

}  // namespace

void InstallPlayerBodies(vrk::Creature& creature, PlayerData& d, const PlayerTune& t) {
  const vrk::CollisionModel* current = vrk::GetObjectCollisionModel(&creature);
  if (current == nullptr || d.standCollision != nullptr) return;
  const float body = t.F(T::kBodyCentreHeight);
  const float standHead = body + t.F(T::kHeadCentreHeight);
  // Crouched, the head sphere stays under the crouched top (never below the
  // body's centre).
  const float crouchHead = std::max(body, std::min(standHead, t.F(T::kCrouchedTop) - t.F(T::kHeadRadius)));
  d.standCollision = BuildBody(t, current->GetBoneId(), standHead);
  d.crouchCollision = BuildBody(t, current->GetBoneId(), crouchHead);
  SelectPlayerBody(creature, d, d.crouched != 0);
}

void SelectPlayerBody(vrk::Creature& creature, const PlayerData& d, bool crouched) {
  const vrk::CollisionModel* body = crouched ? d.crouchCollision : d.standCollision;
  if (body == nullptr || vrk::GetObjectCollisionModel(&creature) == nullptr) return;
  vrk::ReplaceObjectCollisionModels(&creature, body);
}

void ReleasePlayerBodies(vrk::Creature* creature, PlayerData& d) {
  if (d.standCollision == nullptr) return;
  const vrk::CollisionModel* current = creature != nullptr ? vrk::GetObjectCollisionModel(creature) : nullptr;
  if (current != nullptr && (current == d.standCollision || current == d.crouchCollision)) {
    vrk::RemoveObjectCollision(creature);
  }
  vrk::DeleteCollisionModel(d.standCollision);
  vrk::DeleteCollisionModel(d.crouchCollision);
  d.standCollision = nullptr;
  d.crouchCollision = nullptr;
}

}  // namespace game
