#include "anim/BoneDynamics.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationInst.h"
#include "anim/BoneHandleMath.h"
#include "anim/BsdFile.h"
#include "anim/Skeleton.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"

namespace vrk {

using namespace bonemath;

namespace {

BoneDynamicsWorldCollider s_worldCollider = nullptr;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Reads an entry count, refusing one whose entries could not all be in the
// rest of the chunk.
bool ReadCount(ResourceInput& input, uint32_t entrySize, int32_t& count, const char* what, const char* name) {
  input.Align(4);
  if (input.GetLimitRemaining() < 4) {
    ReportError("bsdfile %s: the %s count is cut short\n", name, what);
    return false;
  }
  count = input.ReadI32();
  if (count < 0 || static_cast<uint32_t>(count) > input.GetLimitRemaining() / entrySize) {
    ReportError("bsdfile %s: %d %s do not fit in the chunk\n", name, count, what);
    return false;
  }
  return true;
}

template <class T>
bool Size(Array<T>& array, int32_t count, const char* name) {
  if (array.Resize(count)) return true;
  ReportError("bsdfile %s: no memory for %d entries\n", name, count);
  return false;
}

}  // namespace

void SetBoneDynamicsWorldCollider(BoneDynamicsWorldCollider collider) { s_worldCollider = collider; }
BoneDynamicsWorldCollider GetBoneDynamicsWorldCollider() { return s_worldCollider; }

// ---- BoneDynamicsData ----

BoneDynamicsData::~BoneDynamicsData() {
  if (BoneDynamicsResource* type = BoneDynamicsResource::Get()) type->Remove(this);
}

BoneDynamicsData* BoneDynamicsData::Read(ResourceInput& input, const Symbol& name) {
  auto* data = new (kCategory) BoneDynamicsData();
  if (data == nullptr) return nullptr;
  const char* text = name.GetText() != nullptr ? name.GetText() : "";
  if (!data->ReadBody(input, text)) {
    RefObject::Delete(data);
    return nullptr;
  }
  return data;
}

bool BoneDynamicsData::ReadBody(ResourceInput& input, const char* name) {
  // The fixed head: has-step, step, retention, iterations, two vectors.
  if (input.GetLimitRemaining() < 36) {
    ReportError("bsdfile %s: the header is cut short\n", name);
    return false;
  }
  hasStep = input.ReadI32();
  if (hasStep > 0) step = input.ReadFloat();
  retention = input.ReadFloat();
  iterations = input.ReadI32();
  input.ReadVector3(gravity);
  input.ReadVector3(second);
  if (!Finite(step) || (step > 0.0f && step < kMinStep) || !Finite(retention) || !Finite(gravity) ||
      !Finite(second)) {
    ReportError("bsdfile %s: step, retention or gravity is out of range\n", name);
    return false;
  }
  if (iterations < 0 || iterations > kMaxIterations) {
    ReportError("bsdfile %s: %d relaxation passes (at most %d)\n", name, iterations, kMaxIterations);
    return false;
  }

  int32_t n = 0;
  if (!ReadCount(input, 20, n, "particles", name) || !Size(particles, n, name)) return false;
  for (BoneDynamicsParticle& p : particles) {
    p.node = input.ReadU16();
    p.flags = input.ReadU16();
    p.mass = input.ReadFloat();
    input.ReadVector3(p.offset);
    if (!Finite(p.mass) || !Finite(p.offset)) {
      ReportError("bsdfile %s: a particle's mass or offset is not a number\n", name);
      return false;
    }
    p.inverseMass = p.mass > 1e-5f ? 1.0f / p.mass : 1e6f;
  }
  if (!ReadCount(input, 16, n, "links", name) || !Size(links, n, name)) return false;
  for (BoneDynamicsLink& l : links) {
    l.a = input.ReadU16();
    l.b = input.ReadU16();
    l.third = input.ReadU16();
    l.flags = input.ReadU16();
    l.rest = input.ReadFloat();
    l.second = input.ReadFloat();
    if (l.a >= particles.GetCount() || l.b >= particles.GetCount()) {
      ReportError("bsdfile %s: a link joins particles %u and %u of %d\n", name, l.a, l.b, particles.GetCount());
      return false;
    }
    if (!Finite(l.rest) || !Finite(l.second)) {
      ReportError("bsdfile %s: a link's length is not a number\n", name);
      return false;
    }
  }
  if (!ReadCount(input, 20, n, "spheres", name) || !Size(spheres, n, name)) return false;
  for (BoneDynamicsSphere& s : spheres) {
    s.node = input.ReadI32();
    s.radius = input.ReadFloat();
    input.ReadVector3(s.offset);
    if (!Finite(s.radius) || !Finite(s.offset) || s.radius < 0.0f) {
      ReportError("bsdfile %s: a sphere's radius or offset is out of range\n", name);
      return false;
    }
    s.radius2 = s.radius * s.radius;
  }
  if (!ReadCount(input, 8, n, "colliders", name) || !Size(colliders, n, name)) return false;
  for (BoneDynamicsCollider& c : colliders) {
    c.particle = input.ReadI32();
    c.radius = input.ReadFloat();
    if (c.particle < 0 || c.particle >= particles.GetCount() || !Finite(c.radius) || c.radius < 0.0f) {
      ReportError("bsdfile %s: a collider names particle %d of %d or has a bad radius\n", name, c.particle,
                  particles.GetCount());
      return false;
    }
    c.radius2 = c.radius * c.radius;
  }
  return true;
}

// ---- BoneDynamicsResource ----

BoneDynamicsResource::BoneDynamicsResource() : ::ResourceType("bsdfile ") {}

BoneDynamicsResource::~BoneDynamicsResource() {
  // Records that outlive the type no longer reach its map.
  for (auto& entry : records_) entry.second->name = Symbol();
  records_.clear();
}

RefObject* BoneDynamicsResource::Read(ResourceInput& input, const Symbol& name) {
  if (RefObject* loaded = Find(name)) return loaded;
  BoneDynamicsData* data = BoneDynamicsData::Read(input, name);
  if (data == nullptr) return nullptr;
  data->name = name;
  records_[name.GetIndex()] = data;
  return data;
}

RefObject* BoneDynamicsResource::Find(const Symbol& name) {
  const auto found = records_.find(name.GetIndex());
  return found != records_.end() ? found->second : nullptr;
}

void BoneDynamicsResource::Remove(BoneDynamicsData* record) {
  const auto found = records_.find(record->name.GetIndex());
  if (found != records_.end() && found->second == record) records_.erase(found);
}

RefPtr<BoneDynamicsData> BoneDynamicsResource::Get(const Symbol& name) {
  RefPtr<RefObject> found;
  FindBsdFile(found, Get(), name);
  return static_cast<BoneDynamicsData*>(found.Get());
}

void CreateBoneDynamicsResource() { BoneDynamicsResource::Create(); }
void DestroyBoneDynamicsResource() {
  BoneDynamicsResource::Destroy();
  s_worldCollider = nullptr;  // the world it swept is going too
}

// ---- BoneDynamics ----

void BoneDynamics::Build(BoneDynamicsData& data, const Skeleton& skeleton) {
  data_ = &data;
  gravity_ = data.gravity;
  second_ = data.second;
  iterations_ = data.iterations;
  retention_ = data.retention;
  step_ = data.step;
  firstStep_ = 1;
  particles_.Clear();
  spheres_.Clear();
  driven_.Clear();
  for (const BoneDynamicsParticle& entry : data.particles) {
    Particle p;
    p.inverseMass = entry.inverseMass;
    p.mass = entry.mass;
    p.flags = entry.flags;
    p.offset = entry.offset;
    p.position = p.previous = entry.offset;
    if (const Skeleton::Bone* bone = entry.node != 0xFFFF ? skeleton.GetBone(entry.node) : nullptr) p.bone = bone->ref;
    particles_.Add(p);
  }
  links_ = data.links;
  colliders_ = data.colliders;
  for (const BoneDynamicsSphere& entry : data.spheres) {
    Sphere s;
    s.radius = entry.radius;
    s.radius2 = entry.radius2;
    s.offset = entry.offset;
    const Skeleton::Bone* bone = skeleton.GetBone(static_cast<uint16_t>(entry.node));
    if (bone != nullptr && entry.node >= 0 && entry.node <= 0xFFFF) s.bone = bone->ref;
    spheres_.Add(s);
  }
  // A free particle on a bone drives that bone, turned by the first two
  // links that start or end at it.
  for (int32_t i = 0; i < particles_.GetCount(); ++i) {
    const Particle& p = particles_[i];
    if (p.bone.index < 0 || (p.flags & BoneDynamicsParticle::kPinned) != 0) continue;
    DrivenBone d;
    d.bone = p.bone;
    d.particle = i;
    int32_t found = 0;
    for (int32_t k = 0; k < links_.GetCount() && found < 2; ++k) {
      if (links_[k].a == i || links_[k].b == i) d.links[found++] = k;
    }
    driven_.Add(d);
  }
}

Vector3 BoneDynamics::BindPoint(const Skeleton& skeleton, int32_t particle) const {
  const Particle& p = particles_[particle];
  const Skeleton::Bone* bone = skeleton.GetBoneAt(p.bone.index);
  return bone != nullptr ? Add(bone->bindPosition, p.offset) : p.offset;
}

Vector3 BoneDynamics::BonePoint(AnimationInst& instance, const Particle& p) const {
  const Skeleton::Bone* bone = instance.GetSkeleton().GetBoneAt(p.bone.index);
  Vector3 out;
  Matrix::TransformPoint(out, instance.GetBoneMatrix(p.bone), bone != nullptr ? Add(bone->bindPosition, p.offset) : p.offset);
  return out;
}

Vector3 BoneDynamics::SpherePoint(AnimationInst& instance, const Sphere& s) const {
  const Skeleton::Bone* bone = instance.GetSkeleton().GetBoneAt(s.bone.index);
  Vector3 out;
  Matrix::TransformPoint(out, instance.GetBoneMatrix(s.bone), bone != nullptr ? Add(bone->bindPosition, s.offset) : s.offset);
  return out;
}

void BoneDynamics::Reset(AnimationInst& instance) {
  for (Particle& p : particles_) {
    p.position = p.previous = p.from = p.to = BonePoint(instance, p);
    p.moved2 = 0.0f;
  }
  for (BoneDynamicsLink& l : links_) {
    if ((l.flags & BoneDynamicsLink::kMeasureRest) != 0) {
      l.rest = Length(Sub(particles_[l.b].position, particles_[l.a].position));
    }
  }
  for (Sphere& s : spheres_) s.centre = s.previous = s.from = s.to = SpherePoint(instance, s);
}

void BoneDynamics::SetGroundPlane(const Vector3& normal, float c) {
  const float n = Length(normal);
  if (!(n > 0.0f)) return;
  groundNormal_ = Mul(normal, 1.0f / n);
  groundC_ = c;
  groundEnabled_ = 1;
}

int32_t BoneDynamics::Step(AnimationInst& instance, float f) {
  if ((paused_ != 0 && firstStep_ == 0) || !(f > 0.0f)) return 0;
  if (firstStep_ != 0) {
    f = 1.0f / 60.0f;
    firstStep_ = 0;
  }
  // Where the bones carry the pinned particles and spheres over the frame.
  for (Particle& p : particles_) {
    if ((p.flags & BoneDynamicsParticle::kPinned) == 0) continue;
    p.from = p.to;
    p.to = BonePoint(instance, p);
  }
  for (Sphere& s : spheres_) {
    s.from = s.to;
    s.to = SpherePoint(instance, s);
  }
  for (Particle& p : particles_) p.moved2 = 0.0f;
  if (!(step_ > 0.0f) || f < 1.5f * step_) {
    SubStep(f, 1.0f);
    return 1;
  }
  // Whole sub-steps while one still fits, then the rest. A frame far longer
  // than the sub-step (a stall) is cut into at most kMaxSubSteps equal ones.
  float length = step_;
  double whole = std::floor(static_cast<double>(f) / length);
  if (whole > kMaxSubSteps) {
    whole = kMaxSubSteps;
    length = f / static_cast<float>(kMaxSubSteps);
  }
  const auto count = static_cast<int32_t>(whole);
  for (int32_t i = 1; i <= count; ++i) SubStep(length, static_cast<float>(i) * length / f);
  const float rest = f - static_cast<float>(count) * length;
  if (rest > 0.0f && count < kMaxSubSteps) SubStep(rest, 1.0f);
  return 1;
}

void BoneDynamics::SubStep(float dt, float fraction) {
  const auto lerp = [fraction](const Vector3& a, const Vector3& b) { return Add(a, Mul(Sub(b, a), fraction)); };
  for (Sphere& s : spheres_) {
    s.previous = s.centre;
    s.centre = lerp(s.from, s.to);
  }
  const Vector3 fall = Mul(gravity_, dt * dt);
  for (Particle& p : particles_) {
    if ((p.flags & BoneDynamicsParticle::kPinned) != 0) {
      p.previous = p.position;
      p.position = lerp(p.from, p.to);
    } else if ((p.flags & BoneDynamicsParticle::kFrozen) != 0) {
      continue;
    } else {
      const Vector3 v = Mul(Sub(p.position, p.previous), retention_);
      p.previous = p.position;
      p.position = Add(p.position, v);
      if ((p.flags & BoneDynamicsParticle::kNoGravity) == 0) p.position = Add(p.position, fall);
    }
  }
  lastSubStep_ = dt;
  for (int32_t i = 0; i < iterations_; ++i) {
    Relax();
    Collide();
    if (passCallback_ != nullptr) passCallback_(*this, passUser_);
  }
  for (Particle& p : particles_) {
    const Vector3 d = Sub(p.position, p.previous);
    p.moved2 = Dot(d, d);
  }
}

void BoneDynamics::Relax() {
  for (const BoneDynamicsLink& l : links_) {
    Particle& a = particles_[l.a];
    Particle& b = particles_[l.b];
    const Vector3 ab = Sub(b.position, a.position);
    const float length = Length(ab);
    if (!(std::fabs(length - l.rest) > 1e-4f) || !(length > 1e-5f)) continue;
    if ((a.flags & BoneDynamicsParticle::kPinned) == 0) {
      const float wa = a.inverseMass;
      const float wb = (b.flags & BoneDynamicsParticle::kPinned) != 0 ? 0.0f : b.inverseMass;
      if (!(wa + wb > 0.0f)) continue;
      const float k = (length - l.rest) / (length * (wa + wb));
      a.position = Add(a.position, Mul(ab, k * wa));
      if ((b.flags & BoneDynamicsParticle::kPinned) == 0) b.position = Sub(b.position, Mul(ab, k * wb));
    } else if ((b.flags & BoneDynamicsParticle::kPinned) == 0) {
      b.position = Add(b.position, Mul(ab, -(length - l.rest) / length));
    }
  }
  for (Particle& p : particles_) {
    if ((p.flags & BoneDynamicsParticle::kPinned) != 0) continue;
    if (groundEnabled_ != 0 && (p.flags & BoneDynamicsParticle::kGround) != 0) {
      const float h = Dot(groundNormal_, p.position);
      if (h < groundC_) p.position = Add(p.position, Mul(groundNormal_, groundC_ - h));
    }
    if ((p.flags & BoneDynamicsParticle::kSpheres) == 0) continue;
    for (const Sphere& s : spheres_) {
      const Vector3 d = Sub(p.position, s.centre);
      const float d2 = Dot(d, d);
      if (!(d2 < s.radius2) || !(d2 > 0.0f)) continue;
      p.position = Add(s.centre, Mul(d, s.radius / std::sqrt(d2)));
    }
  }
}

void BoneDynamics::Collide() {
  for (const BoneDynamicsCollider& c : colliders_) {
    Particle& p = particles_[c.particle];
    if ((p.flags & BoneDynamicsParticle::kPinned) != 0) continue;
    if (groundEnabled_ != 0) {
      const float depth = groundC_ - (Dot(groundNormal_, p.position) - c.radius);
      if (depth > 0.0f) {
        p.position = Add(p.position, Mul(groundNormal_, depth));
        const Vector3 motion = Sub(p.position, p.previous);
        const Vector3 tangent = Sub(motion, Mul(groundNormal_, Dot(groundNormal_, motion)));
        const float friction = c.radius > 0.0f ? std::min(1.0f, depth / c.radius) : 1.0f;
        p.previous = Add(p.previous, Mul(tangent, friction));
      }
    }
    Vector3 hit;
    if (worldCollision_ != 0 && s_worldCollider != nullptr && s_worldCollider(p.previous, p.position, c.radius, hit)) {
      p.position = hit;
    }
  }
}

bool BoneDynamics::IsMoving() const {
  if (particles_.GetCount() == 0) return false;
  constexpr float kStill = 0.0025f;
  float sum = 0.0f;
  for (const Particle& p : particles_) {
    if (p.moved2 > kStill) return true;
    sum += std::sqrt(p.moved2);
  }
  const float average = sum / static_cast<float>(particles_.GetCount());
  return average * average > kStill;
}

void BoneDynamics::WriteBones(AnimationInst& instance, WorldFilter& filter) const {
  const Skeleton& skeleton = instance.GetSkeleton();
  Matrix root = instance.GetRootMatrix();
  root.m[3][0] = root.m[3][1] = root.m[3][2] = 0.0f;
  root.m[3][3] = 1.0f;
  for (const DrivenBone& d : driven_) {
    Matrix m = root;
    Vector3 main;  // the first link's direction now
    for (int32_t k = 0; k < 2; ++k) {
      if (d.links[k] < 0) continue;
      const BoneDynamicsLink& l = links_[d.links[k]];
      int32_t from = d.particle;
      int32_t to = l.a == d.particle ? l.b : l.a;
      if ((l.flags & BoneDynamicsLink::kReversed) != 0) std::swap(from, to);
      Vector3 bindDirection;
      Matrix::RotateVector(bindDirection, m, Sub(BindPoint(skeleton, to), BindPoint(skeleton, from)));
      Vector3 now = Sub(particles_[to].position, particles_[from].position);
      if (k == 0) {
        main = now;
      } else {
        // The second link only turns the bone about the first direction.
        const float mm = Dot(main, main);
        if (mm > 0.0f) {
          bindDirection = Sub(bindDirection, Mul(main, Dot(bindDirection, main) / mm));
          now = Sub(now, Mul(main, Dot(now, main) / mm));
        }
      }
      const float lb = Length(bindDirection);
      const float ln = Length(now);
      if (!(lb > 0.0f && ln > 0.0f) || Dot(bindDirection, now) / (lb * ln) > 0.999f) continue;
      Matrix turn;
      RotationBetween(turn, bindDirection, now, Vector3());
      Then(m, turn);
    }
    const Vector3 bind = BindPoint(skeleton, d.particle);
    Vector3 placed;
    Matrix::RotateVector(placed, m, bind);
    const Vector3& at = particles_[d.particle].position;
    m.m[3][0] = at.x - placed.x;
    m.m[3][1] = at.y - placed.y;
    m.m[3][2] = at.z - placed.z;
    m.m[3][3] = 1.0f;
    filter.SetMatrix(d.bone.index, m);
  }
  instance.InvalidateBones(-1);
}

// ---- CharScaleHandle ----

CharScaleHandle::CharScaleHandle(int32_t layer, AnimationInst* instance, const Symbol& dataName) {
  RefPtr<BoneDynamicsData> data = BoneDynamicsResource::Get(dataName);
  Bind(layer, instance, data.Get());
}

CharScaleHandle::CharScaleHandle(int32_t layer, AnimationInst* instance, BoneDynamicsData* data) {
  Bind(layer, instance, data);
}

void CharScaleHandle::Bind(int32_t layer, AnimationInst* instance, BoneDynamicsData* data) {
  Stop();
  mask_ = BoneMask(kMaskDefault);
  if (instance == nullptr || data == nullptr) return;
  AnimLayerPlayer* player = instance->GetLayer(layer);
  if (player == nullptr) return;
  simulation_.Build(*data, instance->GetSkeleton());
  for (const BoneDynamics::DrivenBone& d : simulation_.GetDrivenBones()) mask_.SetPriority(d.bone.nodeId, kBonePriority);
  Start(new HandleFilter<WorldFilter>(player, &mask_, this), *instance, layer, nullptr);
}

void CharScaleHandle::Rebind(const Symbol& dataName) {
  AnimationInst* instance = GetInstance();
  RefPtr<BoneDynamicsData> data = BoneDynamicsResource::Get(dataName);
  if (instance == nullptr || !data) return;
  simulation_.Build(*data, instance->GetSkeleton());
  mask_.FreeTable();
  for (const BoneDynamics::DrivenBone& d : simulation_.GetDrivenBones()) mask_.SetPriority(d.bone.nodeId, kBonePriority);
  Reclaim();
}

void CharScaleHandle::Reset() {
  AnimationInst* instance = GetInstance();
  WorldFilter* filter = GetWorldFilter();
  if (instance == nullptr || filter == nullptr || !HasSimulation()) return;
  simulation_.Reset(*instance);
  for (const BoneDynamics::DrivenBone& d : simulation_.GetDrivenBones()) {
    filter->SetMatrix(d.bone.index, instance->GetBoneMatrix(d.bone));
  }
}

void CharScaleHandle::ApplyImpulse(uint16_t nodeId, const Vector3& impulse) {
  Array<BoneDynamics::Particle>& particles = simulation_.GetParticles();
  const int16_t key = NodeKey(nodeId);
  for (const BoneDynamics::DrivenBone& d : simulation_.GetDrivenBones()) {
    if (NodeKey(d.bone.nodeId) != key) continue;
    const Vector3 at = particles[d.particle].position;
    for (BoneDynamics::Particle& p : particles) {
      const float scale = 1.0f - 0.75f * std::min(1.0f, 0.04f * Length(Sub(p.position, at)));
      p.previous = Sub(p.previous, Mul(impulse, scale));
    }
  }
}

uint8_t CharScaleHandle::Update(float& step, void*) {
  pending_ = step;
  step = 0.0f;
  return 0;
}

int32_t CharScaleHandle::PostUpdate() {
  AnimationInst* instance = GetInstance();
  WorldFilter* filter = GetWorldFilter();
  if (enabled_ == 0 || instance == nullptr || filter == nullptr || !HasSimulation()) return 0;
  int32_t moving = 0;
  if (pending_ > 0.0f) {
    if (simulation_.Step(*instance, pending_) != 0) {
      simulation_.WriteBones(*instance, *filter);
      restTime_ += pending_;
      moving = simulation_.IsMoving() ? 1 : 0;
      if (moving != 0) restTime_ = 0.0f;
    }
    pending_ = 0.0f;
  } else {
    simulation_.WriteBones(*instance, *filter);
  }
  return moving;
}

}  // namespace vrk
