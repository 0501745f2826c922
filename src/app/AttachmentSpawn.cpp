#include "app/AttachmentSpawn.h"

#include <cmath>
#include <limits>

#include "collision/CollisionRegistration.h"
#include "collision/Overlap.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureModel.h"
#include "world/services/WorldLookups.h"
#include "world/regions/Region.h"

using vrk::Creature;
using vrk::Matrix;
using vrk::Vector3;

namespace {

const CreatureFactoryAccess* s_access = nullptr;

// How far above the reference creature, and over what square beside it, a
// creature is dropped.
constexpr float kDropHeight = 24.0f;
constexpr float kDropSpread = 24.0f;
constexpr int kDropTries = 3;
constexpr float kThrowSide = 200.0f;
constexpr float kThrowUpMin = 200.0f;
constexpr float kThrowUpMax = 400.0f;
constexpr float kThrowSpin = 12.0f;
// The collision category a vehicle is put in once it has launched a creature.
constexpr uint32_t kSpawnCollision = 0x10000000;

Vector3 Xyz(const vrk::Vector4& v) { return Vector3(v.x, v.y, v.z); }

bool Send(Creature* creature, uint32_t id, void* payload) {
  return creature->SendMessage(vrk::CreatureMessage(id, vrk::CreatureMessage::kModeTargeted, payload));
}

void LinkToRegion(vrk::Region* region, Creature* creature) {
  if (region != nullptr) region->AddObject(creature);
}


// The class's factory and, for the embedding test, its collision model.
bool FindWorldFactory(const vrk::Symbol& name, const vrk::CollisionModel** model) {
  const auto* factory = static_cast<const vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(name));
  if (model != nullptr) *model = factory != nullptr ? factory->GetCollisionModel() : nullptr;
  return factory != nullptr;
}

Creature* CreateWorldCreature(const vrk::Symbol& name, const CreaturePlacement& placement) {
  return vrk::CreateCreature(name.GetText(), placement.position, placement.orientation, placement.scale, nullptr,
                             vrk::String(), nullptr, placement.parent);
}

const CreatureFactoryAccess kWorldFactories{&FindWorldFactory, &CreateWorldCreature};

}  // namespace

void SetCreatureFactoryAccess(const CreatureFactoryAccess* access) { s_access = access; }
const CreatureFactoryAccess* GetCreatureFactoryAccess() { return s_access; }

const CreatureFactoryAccess* GetWorldCreatureFactories() { return &kWorldFactories; }

Creature* SpawnCreatureNear(const vrk::Symbol& name, Creature* creature, bool skipTest) {
  const vrk::CollisionModel* model = nullptr;
  if (s_access == nullptr || creature == nullptr || !s_access->find(name, &model)) return nullptr;
  vrk::Region* region = creature->GetRegion();
  if (region == nullptr) return nullptr;

  const Vector3 origin = Xyz(creature->GetPosition());
  const Vector3 angles = Xyz(creature->GetOrientation());
  CreaturePlacement placement;
  bool accepted = false;
  for (int attempt = 0; attempt < kDropTries && !accepted; ++attempt) {
    const float x = vrk::RandomFloat(0.0f, kDropSpread);
    const float y = vrk::RandomFloat(0.0f, kDropSpread);
    placement.position = Vector3(origin.x + x, origin.y + y, origin.z + kDropHeight);
    Matrix transform;
    Matrix::Compose(Vector3::kOne, angles, placement.position, transform);
    accepted = skipTest || !vrk::IsModelEmbeddedInWorld(transform, model, nullptr, nullptr, 0xFFFFFFFFu);
  }
  if (!accepted) return nullptr;

  placement.orientation = angles;
  placement.parent = creature;
  Creature* spawned = s_access->create(name, placement);
  if (spawned == nullptr) return nullptr;
  SpawnQuery query;
  query.scale = std::numeric_limits<float>::max();
  if (!Send(spawned, kMsgSpawnQuery, &query)) {
    delete spawned;
    return nullptr;
  }
  Send(spawned, kMsgSpawnStart, nullptr);
  SpawnLaunch launch;
  const float vx = vrk::RandomFloat(-kThrowSide, kThrowSide);
  const float vy = vrk::RandomFloat(-kThrowSide, kThrowSide);
  const float vz = vrk::RandomFloat(kThrowUpMin, kThrowUpMax);
  launch.velocity = Vector3(vx * query.scale, vy * query.scale, vz * query.scale);
  vrk::RandomVector(launch.spin, -kThrowSpin, kThrowSpin);
  Send(spawned, kMsgSpawnLaunch, &launch);
  LinkToRegion(region, spawned);
  return spawned;
}

void SpawnCreatureAtMarker(Creature* vehicle, const VehicleSpawnRecord* records, int32_t count) {
  if (vehicle == nullptr || records == nullptr || count <= 0 || s_access == nullptr) return;
  const Vector3 origin = Xyz(vehicle->GetPosition());
  for (int32_t i = 0; i < count; ++i) {
    const VehicleSpawnRecord& record = records[i];
    VehicleSpawnLaunch launch;
    const vrk::ModelSetInst* model = vrk::GetModelSetInst(vehicle);
    vrk::ModelSetInst::Marker marker;
    if (model != nullptr && model->GetMarkerTransform(0, marker)) {
      launch.position = marker.position;
      launch.orientation = marker.rotation;
    } else {
      launch.position = origin;
      launch.orientation = Xyz(vehicle->GetOrientation());
    }
    launch.position = Vector3(launch.position.x + record.offset[0], launch.position.y + record.offset[1],
                              launch.position.z + record.offset[2]);

    const Vector3 away(launch.position.x - origin.x, launch.position.y - origin.y, launch.position.z - origin.z);
    if (away.x == 0.0f && away.y == 0.0f && away.z == 0.0f) {
      launch.velocity = Vector3(0.0f, 0.0f, record.speed);
    } else {
      const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
      const float s = record.speed / length;
      launch.velocity = Vector3(away.x * s, away.y * s, away.z * s);
    }
    Vector3 spread;
    vrk::RandomVector(spread, -record.jitter, record.jitter);
    launch.velocity = Vector3(launch.velocity.x + spread.x, launch.velocity.y + spread.y, launch.velocity.z + spread.z);
    vrk::RandomVector(launch.spin, -record.spinRange, record.spinRange);

    CreaturePlacement placement;
    placement.position = launch.position;
    placement.orientation = launch.orientation;
    placement.parent = vehicle;
    Creature* spawned = s_access->create(vrk::Symbol(record.className.get()), placement);
    if (spawned == nullptr) continue;
    Send(spawned, kMsgSpawnFromVehicle, &launch);
    LinkToRegion(spawned->GetRegion(), spawned);
    vrk::SetObjectCollisionFlags(vehicle, kSpawnCollision, kSpawnCollision, -1);
  }
}
