#include "game/objects/ImpactDamage.h"

#include <cfloat>
#include <cmath>

#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"

namespace game {

namespace {

constexpr float kUnitsPerMph = 17.6f;
constexpr float kMphPerUnit = 0.056818184f;

LocalPersonaQuery s_localPersona = nullptr;

int32_t LocalPersona() { return s_localPersona != nullptr ? s_localPersona() : 0; }

// The persona that owns the creature (0 when it does not answer).
int32_t OwnerOf(vrk::Creature* creature) {
  NetworkOwnerQuery query;
  SendGameMessage(creature, query);
  return query.owner;
}

void Hurt(vrk::Creature* target, vrk::Creature* from, const vrk::Vector3& point, float amount) {
  DamageRequest request;
  request.target = target;
  request.type = kDamageImpact;
  request.position = point;
  request.attacker = from;
  request.amount = amount;
  SendDamage(request);
}

// The part of a mass in the sum of two, as a ratio first so that an
// immovable side (the largest float) takes the whole share instead of an
// overflowing product.
float ShareOf(float mass, float other) {
  const float sum = mass + other;
  return sum > 0.0f ? mass / sum : 0.0f;
}

}  // namespace

float UnitsToMph(float speed) { return speed * kMphPerUnit; }
float MphToUnits(float speed) { return speed * kUnitsPerMph; }

void SetLocalPersonaQuery(LocalPersonaQuery query) { s_localPersona = query; }
LocalPersonaQuery GetLocalPersonaQuery() { return s_localPersona; }

int32_t GetImpactClass(vrk::Creature* creature) {
  if (creature == nullptr) return kImpactNoCreature;
  ImpactClassQuery query;
  SendGameMessage(creature, query);
  return query.impactClass;
}

float GetObjectMass(vrk::Creature* creature) {
  PhysicalPropertiesQuery query;
  if (creature == nullptr || !SendGameMessage(creature, query)) return FLT_MAX;
  return query.mass;
}

void VehicleImpact(vrk::Creature* a, vrk::Creature* b, const vrk::Vector3& point, float mph) {
  const float massA = GetObjectMass(a);
  const float massB = GetObjectMass(b);
  const float shareA = mph * ShareOf(massA, massB);
  const float shareB = mph * ShareOf(massB, massA);
  const int32_t ownerA = OwnerOf(a);
  const int32_t ownerB = OwnerOf(b);
  const int32_t local = LocalPersona();
  if (shareB > 15.0f && ownerA == local) Hurt(a, b, point, (shareB - 15.0f) * 5.0f);
  if (shareA > 15.0f && ownerB == local) Hurt(b, a, point, (shareA - 15.0f) * 5.0f);
}

void CollisionImpactDamage(vrk::Creature* a, vrk::Creature* b, const vrk::Vector3& point, float speed) {
  const float mph = std::fabs(speed) / kUnitsPerMph;
  const int32_t classA = GetImpactClass(a);
  const int32_t classB = GetImpactClass(b);
  const bool movingA = classA == kImpactVehicle || classA == kImpactObject;
  if (movingA && (classB == kImpactVehicle || classB == kImpactObject)) {
    VehicleImpact(a, b, point, mph);
  } else if (classA == kImpactVehicle && classB == kImpactAvatar) {
    ImpactNotice notice;
    notice.mph = mph;
    notice.point = vrk::Vector4(point.x, point.y, point.z, 1.0f);
    notice.other = a;
    SendGameMessage(b, notice);
  } else if (classA == kImpactVehicle && classB == kImpactBreakable) {
    if (mph > 15.0f) {
      Hurt(b, a, point, mph * 20.0f);
      if (GetObjectMass(b) == FLT_MAX) Hurt(a, b, point, (mph - 15.0f) * 5.0f);
    }
  } else if ((classA == kImpactObject || classA == kImpactGrenade) && classB == kImpactBreakable) {
    if (mph > 10.0f) Hurt(b, a, point, 25.0f);
  }
}

}  // namespace game
