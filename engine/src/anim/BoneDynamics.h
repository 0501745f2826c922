// Bone dynamics: bones moved by a small particle simulation instead of by
// animation. The tuning of one simulation ("bsdfile " chunks, shared by
// name through BoneDynamicsResource) lists particles riding on or hanging
// from bones, links that keep their distances, spheres carried by bones and
// colliders. A CharScaleHandle builds the simulation for an instance's
// skeleton, steps it after each update and hands the simulated bones to
// bone evaluation as finished world matrices.
//
// Chunk body, values aligned to their size:
//   i32 has-step, [f32 step when has-step > 0], f32 retention,
//   i32 iterations, 3 f32 gravity, 3 f32 second vector,
//   i32 n, n x {u16 bone node id (0xFFFF none), u16 flags, f32 mass,
//               3 f32 offset from the bone's bind position}
//   i32 n, n x {u16 particle a, u16 particle b, u16 third, u16 flags,
//               f32 rest length, f32 second value}
//   i32 n, n x {i32 bone node id, f32 radius, 3 f32 offset}
//   i32 n, n x {i32 particle index, f32 radius}
#pragma once
#include <cstdint>

#include "anim/BoneHandle.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/ResourceType.h"

namespace vrk {

class AnimationInst;
class Skeleton;

struct BoneDynamicsParticle {
  // Flags.
  static constexpr uint16_t kPinned = 1u << 0;     // carried by its bone
  static constexpr uint16_t kGround = 1u << 3;     // kept above the ground plane
  static constexpr uint16_t kSpheres = 1u << 4;    // pushed out of bone spheres
  static constexpr uint16_t kNoGravity = 1u << 5;
  static constexpr uint16_t kFrozen = 1u << 6;

  uint16_t node = 0xFFFF;
  uint16_t flags = 0;
  float mass = 0.0f;
  float inverseMass = 0.0f;  // 1e6 for a mass not above 1e-5
  Vector3 offset;
};

struct BoneDynamicsLink {
  static constexpr uint16_t kReversed = 0x80;      // counts backwards when it orients a bone
  static constexpr uint16_t kMeasureRest = 0x100;  // rest length measured at reset

  uint16_t a = 0;
  uint16_t b = 0;
  uint16_t third = 0;
  uint16_t flags = 0;
  float rest = 0.0f;
  float second = 0.0f;
};

struct BoneDynamicsSphere {
  int32_t node = 0;
  float radius = 0.0f;
  float radius2 = 0.0f;
  Vector3 offset;
};

struct BoneDynamicsCollider {
  int32_t particle = 0;
  float radius = 0.0f;
  float radius2 = 0.0f;
};

// One "bsdfile " chunk in memory.
class BoneDynamicsData : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;
  static constexpr float kDefaultStep = 0.004f;
  // Bounds that keep a step's work finite: relaxation passes per sub-step
  // and the shortest sub-step.
  static constexpr int32_t kMaxIterations = 256;
  static constexpr float kMinStep = 1e-4f;

  // The record of a chunk body; on data that is cut short, out of range
  // or not finite, reports what is wrong (naming the chunk) and returns null.
  static BoneDynamicsData* Read(ResourceInput& input, const Symbol& name);
  // Leaves the resource type's name map.
  ~BoneDynamicsData() override;

  int32_t hasStep = 0;
  float step = kDefaultStep;
  float retention = 1.0f;
  int32_t iterations = 0;
  Vector3 gravity;
  Vector3 second;
  Array<BoneDynamicsParticle> particles{kMemAnimationInst};
  Array<BoneDynamicsLink> links{kMemAnimationInst};
  Array<BoneDynamicsSphere> spheres{kMemAnimationInst};
  Array<BoneDynamicsCollider> colliders{kMemAnimationInst};
  Symbol name;  // the name it is entered under, empty until entered

 private:
  BoneDynamicsData() = default;
  bool ReadBody(ResourceInput& input, const char* name);
};

// The "bsdfile " resource type: records by name.
class BoneDynamicsResource : public ::ResourceType, public Singleton<BoneDynamicsResource> {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;

  BoneDynamicsResource();
  ~BoneDynamicsResource() override;

  // The record already entered under name, else one read from the body and
  // entered (null for bad data).
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  void Remove(BoneDynamicsData* record);
  // A counted reference to the loaded record of that name ('\' read as
  // '/'), loading it on demand; null when there is none.
  static RefPtr<BoneDynamicsData> Get(const Symbol& name);
  using Singleton<BoneDynamicsResource>::Get;

 private:
  Map<uint16_t, BoneDynamicsData*> records_{kMemVrkAnim};
};

// Sweeps a collider's sphere through the world from `from` to `to`; true
// with the corrected position in hit when it meets something. The world's
// collision code installs one; without it colliders meet only the ground
// plane.
using BoneDynamicsWorldCollider = bool (*)(const Vector3& from, const Vector3& to, float radius, Vector3& hit);
void SetBoneDynamicsWorldCollider(BoneDynamicsWorldCollider collider);
BoneDynamicsWorldCollider GetBoneDynamicsWorldCollider();

// The simulation of one handle.
class BoneDynamics {
 public:
  // The most sub-steps one frame is cut into.
  static constexpr int32_t kMaxSubSteps = 1024;
  struct Particle {
    Vector3 position;
    Vector3 previous;
    Vector3 offset;  // from the bone's bind position
    Vector3 from, to;  // a pinned particle's bone point at the frame's start and end
    float inverseMass = 0.0f;
    float mass = 0.0f;
    BoneRef bone;
    uint32_t flags = 0;
    float moved2 = 0.0f;  // squared displacement of the last sub-step
  };
  struct Sphere {
    BoneRef bone;
    float radius = 0.0f;
    float radius2 = 0.0f;
    Vector3 offset;
    Vector3 centre, previous;
    Vector3 from, to;
  };
  // A bone the simulation drives: placed at its particle and turned by
  // the directions of up to two links from it.
  struct DrivenBone {
    BoneRef bone;
    int32_t particle = 0;
    int32_t links[2] = {-1, -1};
  };

  // The simulation of data on skeleton.
  void Build(BoneDynamicsData& data, const Skeleton& skeleton);
  // Places every particle and sphere on its bone; measures flagged links.
  void Reset(AnimationInst& instance);
  // Steps the frame time f; 0 when nothing ran.
  int32_t Step(AnimationInst& instance, float f);
  // Whether the last step moved the particles noticeably.
  bool IsMoving() const;
  // The driven bones' world matrices from the particles.
  void WriteBones(AnimationInst& instance, WorldFilter& filter) const;

  void SetGroundPlane(const Vector3& normal, float c);
  void DisableGroundPlane() { groundEnabled_ = 0; }
  void SetWorldCollision(bool on) { worldCollision_ = on ? 1 : 0; }
  void SetPaused(bool on) { paused_ = on ? 1 : 0; }
  // Runs after every relaxation pass (links, planes, spheres, colliders).
  using PassCallback = void (*)(BoneDynamics& simulation, void* user);
  void SetPassCallback(PassCallback callback, void* user) {
    passCallback_ = callback;
    passUser_ = user;
  }
  // The length of the sub-step that ran last.
  float GetLastSubStep() const { return lastSubStep_; }

  Array<Particle>& GetParticles() { return particles_; }
  const Array<DrivenBone>& GetDrivenBones() const { return driven_; }
  const Array<BoneDynamicsLink>& GetLinks() const { return links_; }
  BoneDynamicsData* GetData() const { return data_.Get(); }

 private:
  // Where particle i's bone puts it now (its offset through the root for a
  // particle without a bone).
  Vector3 BonePoint(AnimationInst& instance, const Particle& p) const;
  Vector3 SpherePoint(AnimationInst& instance, const Sphere& s) const;
  Vector3 BindPoint(const Skeleton& skeleton, int32_t particle) const;
  void SubStep(float dt, float fraction);
  void Relax();
  void Collide();

  Vector3 gravity_;
  Vector3 second_;
  Vector3 groundNormal_ = Vector3(0, 0, 1);
  float groundC_ = 0.0f;
  int32_t iterations_ = 0;
  float retention_ = 1.0f;
  float step_ = BoneDynamicsData::kDefaultStep;
  uint8_t paused_ = 0;
  uint8_t firstStep_ = 1;
  uint8_t groundEnabled_ = 0;
  uint8_t worldCollision_ = 1;
  Array<Particle> particles_{kMemAnimationInst};
  Array<BoneDynamicsLink> links_{kMemAnimationInst};
  Array<Sphere> spheres_{kMemAnimationInst};
  Array<BoneDynamicsCollider> colliders_{kMemAnimationInst};
  Array<DrivenBone> driven_{kMemAnimationInst};
  RefPtr<BoneDynamicsData> data_;
  PassCallback passCallback_ = nullptr;
  void* passUser_ = nullptr;
  float lastSubStep_ = 0.0f;
};

class CharScaleHandle : public BoneHandle {
 public:

  // Looks the data up by name and binds it.
  CharScaleHandle(int32_t layer, AnimationInst* instance, const Symbol& dataName);
  CharScaleHandle(int32_t layer, AnimationInst* instance, BoneDynamicsData* data);
  // Builds the simulation of data on the instance's skeleton and claims the
  // driven bones; without data or instance there is nothing to simulate.
  void Bind(int32_t layer, AnimationInst* instance, BoneDynamicsData* data);
  void Rebind(const Symbol& dataName);
  void Reset();
  // Pushes the particles of node's driven bone: fully at the bone, a
  // quarter from 25 units away.
  void ApplyImpulse(uint16_t nodeId, const Vector3& impulse);
  // Keeps the layer's step for PostUpdate and consumes it.
  uint8_t Update(float& step, void* extra) override;
  // Steps the simulation by the kept time and writes the bones; returns
  // whether the particles still move.
  int32_t PostUpdate() override;

  BoneDynamics& GetSimulation() { return simulation_; }
  bool HasSimulation() const { return simulation_.GetData() != nullptr; }
  float GetRestTime() const { return restTime_; }
  void SetEnabled(bool on) { enabled_ = on ? 1 : 0; }

 private:
  WorldFilter* GetWorldFilter() const { return static_cast<WorldFilter*>(GetFilter()); }

  BoneDynamics simulation_;
  float pending_ = 0.0f;
  float restTime_ = 0.0f;
  uint8_t enabled_ = 1;
};

// The "bsdfile " type's lifetime, for start-up and shutdown (which also
// forgets the world collider).
void CreateBoneDynamicsResource();
void DestroyBoneDynamicsResource();

}  // namespace vrk
