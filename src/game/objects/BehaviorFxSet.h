// The behaviour effect set: short travelling effects a behaviour throws at
// things (arcs, discharges, sparks, probe beams). Each firing picks one of
// the designer's variants at random, starts its launch effect and beams at
// a source point, moves a head toward the target at the variant's speed,
// lays the beams from the source to the head, plays the impact once the
// head arrives, and stops everything when the variant's lifetime runs out.
// Presentation only: the set sends no messages and damages nothing.
//
// Variant record (88 bytes, 32-bit words; pointers are EE addresses inside
// the owner's tune data): beam effect names {pointer to name pointers,
// count}, creature effect name, (unused), launch effect, impact effect,
// launch sound, impact sound, target markers {pointer to symbol words,
// count, surface flag}, source markers {pointer, count, surface flag},
// target nodes {pointer to int32, count}, alternate nodes {pointer, count},
// ambient chance per 1/30 s, lifetime (negative: never expires), (unused),
// head speed. Records are checked before use (CheckBehaviorFxDescs).
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class EffectInstance;
class Model;
}  // namespace vrk

namespace game {

using FxNameList = console::Ptr32<const console::Ptr32<const char>>;

struct BehaviorFxDesc {
  FxNameList beams;
  int32_t beamCount;
  console::Ptr32<const char> creatureEffect;
  uint32_t unused12;
  console::Ptr32<const char> launchEffect;
  console::Ptr32<const char> impactEffect;
  console::Ptr32<const char> launchSound;
  console::Ptr32<const char> impactSound;
  console::Ptr32<const uint32_t> targetMarkers;  // symbol in the low 16 bits
  int32_t targetMarkerCount;
  int32_t targetSurface;
  console::Ptr32<const uint32_t> sourceMarkers;
  int32_t sourceMarkerCount;
  int32_t sourceSurface;
  console::Ptr32<const int32_t> nodes;
  int32_t nodeCount;
  console::Ptr32<const int32_t> alternateNodes;
  int32_t alternateNodeCount;
  float ambientChance;
  float lifetime;
  uint32_t unused80;
  float speed;
};
static_assert(sizeof(BehaviorFxDesc) == 88);

// How an owner's tune data lists its variants.
struct BehaviorFxList {
  console::Ptr32<const BehaviorFxDesc> descs;
  int32_t count;
};
static_assert(sizeof(BehaviorFxList) == 8);

// The count variants at descs, or null (reported) when a variant, a list or
// a name it points to does not lie where it may reach, or a count is
// negative. Null without a report for no variants.
const BehaviorFxDesc* CheckBehaviorFxDescs(const console::Ptr32<const BehaviorFxDesc>& descs, int32_t count,
                                           const vrk::RecordExtent& extent, const char* reader);

// How the set starts effects and plays sounds; without services of its own
// it uses the engine's (an effect with no cell, a sound played once, a
// creature effect attached to the node).
struct BehaviorFxServices {
  vrk::EffectInstance* (*startEffect)(const char* name) = nullptr;
  void (*playSound)(const char* name, const vrk::Vector3& at) = nullptr;
  void (*startCreatureEffect)(const char* name, vrk::Creature* creature, int32_t node) = nullptr;
};
void SetBehaviorFxServices(const BehaviorFxServices* services);
// The ones installed (null for none) and the engine's.
const BehaviorFxServices* InstalledBehaviorFxServices();
const BehaviorFxServices& EngineBehaviorFxServices();

class BehaviorFxSet {
 public:
  // The step a firing runs at once, so the shot moves in its own frame.
  static constexpr float kFiringStep = 0.0333f;

  struct Shot {
    std::vector<vrk::EffectInstance*> beams;
    vrk::EffectInstance* launchFx = nullptr;
    vrk::EffectInstance* impactFx = nullptr;
    vrk::Vector3 source;
    vrk::Vector3 head;
    vrk::Vector3 target;
    vrk::WeakRef targetCreature;
    int32_t targetNode = -1;
    vrk::WeakRef sourceCreature;
    int32_t sourceNode = -1;
    float speed = 0.0f;
    float life = 0.0f;
    const BehaviorFxDesc* desc = nullptr;
    bool active = false;
    bool travelling = false;
  };

  BehaviorFxSet(vrk::Creature* owner, const BehaviorFxDesc* descs, int32_t count);
  // A set with the owner's model (markers) and shape: kind 0 a box of
  // width, depth, height; any other kind an upright cylinder of radius
  // (sizes[0]) and height (sizes[2]).
  BehaviorFxSet(vrk::Creature* owner, const BehaviorFxDesc* descs, int32_t count, const vrk::Model* model,
                const float centre[4], int32_t shapeKind, const float sizes[3]);
  ~BehaviorFxSet();
  BehaviorFxSet(const BehaviorFxSet&) = delete;
  BehaviorFxSet& operator=(const BehaviorFxSet&) = delete;

  void StopAll();
  void FireBetweenPoints(const vrk::Vector3& from, const vrk::Vector3& to);
  void FireFromOwner(vrk::Creature* target, bool alternate);
  void FireFromNode(vrk::Creature* source, int32_t sourceNode, vrk::Creature* target, bool alternate);
  void EmitAmbient(float dt);
  void Update(float dt);

  const std::vector<Shot>& GetShots() const { return shots_; }
  // The faces (bit i: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z) whose slab of
  // +-1 unit holds the point, taken relative to the box centre; 0 for a
  // cylinder.
  uint32_t NearFaceMask(const vrk::Vector3& p) const;

 private:
  const BehaviorFxDesc& PickDesc() const;
  vrk::Vector3 PickSourcePoint(const BehaviorFxDesc& d) const;
  int32_t PickTargetNode(vrk::Creature* target, bool alternate) const;
  vrk::Vector3 RandomFacePoint(uint32_t mask) const;
  vrk::Vector3 ToWorld(const vrk::Vector3& local) const;
  vrk::Vector3 OwnerPosition() const;
  // The point on the faces near the marker, or false when none is near.
  bool SurfacePointNear(const vrk::Vector3& marker, vrk::Vector3& out) const;
  vrk::Vector3 FallbackTarget() const;
  Shot& AcquireShot();
  Shot& StartShot(const vrk::Vector3& source);
  void Step(Shot& shot, float t);
  void Arrive(Shot& shot);
  void Deactivate(Shot& shot);

  vrk::Creature* owner_;
  const BehaviorFxDesc* descs_;
  int32_t descCount_;
  const vrk::Model* model_ = nullptr;
  vrk::Vector3 shapeCentre_;
  int32_t shapeKind_ = 0;
  float shapeSize_[3] = {};
  std::vector<Shot> shots_;
};

}  // namespace game
