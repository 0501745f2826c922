#include "render/effects/EffectInstance.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/Random.h"
#include "render/effects/EffectManager.h"
#include "render/effects/HeightMap.h"
#include "render/models/RenderInstance.h"

namespace vrk {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// A value drawn from [lo, hi] with the engine's generator.
float Draw01() { return static_cast<float>(GetRandom().Next()) * (1.0f / 4294967296.0f); }
float DrawRange(float lo, float hi) { return lo + Draw01() * (hi - lo); }

void Rotate(Vector3& v, const Matrix& m) {
  Vector3 out;
  Matrix::RotateVector(out, m, v);
  v.x = out.x;
  v.y = out.y;
  v.z = out.z;
}

void RotateByAngles(Vector3& v, const Vector3& angles) {
  Matrix m;
  Matrix::FromEuler(m, angles);
  Rotate(v, m);
}

}  // namespace

// ---------------------------------------------------------------------------
// EffectInstance

EffectInstance::~EffectInstance() { EffectManager::RemoveInstance(this); }

void EffectInstance::Stop() {
  held_ = false;
  if (!factory_ || (factory_->flags & EffectFactory::kImmortal)) {
    deleteMe_ = true;
    dead_ = true;
  } else if (!emissionFinished_) {
    emissionFinished_ = true;
  } else if (dead_) {
    deleteMe_ = true;
  }
}

void EffectInstance::SetTransform(const Matrix& m, uint32_t key) {
  position_ = Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
  Matrix::GetEulerAngles(angles_, m);
  EffectManager::UpdatePlacement(this, key);
}

void EffectInstance::SetPosition(const Vector3& p, uint32_t key) {
  position_ = Vector3(p.x, p.y, p.z, 1.0f);
  EffectManager::UpdatePlacement(this, key);
}

void EffectInstance::SetAngles(float x, float y, float z) { angles_ = Vector3(x, y, z); }

void EffectInstance::GetPlacementMatrix(Matrix& out) const {
  Matrix::FromEuler(out, angles_);
  out.m[3][0] = position_.x;
  out.m[3][1] = position_.y;
  out.m[3][2] = position_.z;
  out.m[3][3] = 1.0f;
}

EffectInstance* EffectInstance::Respawn() {
  return EffectManager::CreateInstance(factory_.Get(), position_, angles_, 0, true);
}

void ParticleEmitter::SetTarget(const Vector3& point) {
  if (kind_ != 2) return;
  target_ = point;
  targetSet_ = true;
}

void ParticleEmitter::SetTargetStrength(float value) {
  if (kind_ == 2) targetStrength_ = value;
}

void EffectInstance::SetUpdating(bool updating) {
  if (updating && !updating_) pendingTime_ = 0.0f;
  updating_ = updating;
}

bool EffectInstance::DrawablesLoaded(const EffectFactory& f) const {
  switch (f.GetKind()) {
    case 2:
      if (f.GetTextureCount() == 0) return false;
      for (int i = 0; i < f.GetTextureCount(); ++i)
        if (!f.IsTextureLoaded(i)) return false;
      return true;
    case 3:
    case 4:
      return f.HasModel();
    case 7:
      return true;
    default:  // 0, 1, 5 and 6 draw with texture 0
      return f.IsTextureLoaded(0);
  }
}

bool EffectInstance::Init(EffectFactory* factory, const Vector3& position, const Vector3& angles) {
  if (!factory || !DrawablesLoaded(*factory)) return false;
  position_ = Vector3(position.x, position.y, position.z, 1.0f);
  angles_ = angles;
  factory_ = factory;
  dead_ = false;
  if (!AllocateParticles(false)) return false;
  held_ = false;
  emissionFinished_ = false;
  updating_ = true;
  return true;
}

// ---------------------------------------------------------------------------
// ParticleEmitter

ParticleEmitter::~ParticleEmitter() { FreeRing(); }

void ParticleEmitter::FreeRing() {
  if (ring_) {
    for (int i = 0; i < slots_; ++i)
      if (ring_[i].model) ring_[i].model->Release();
    Alloc::s_defAllocator->Free(ring_);
  }
  ring_ = nullptr;
  slots_ = 0;
}

bool ParticleEmitter::MakeModelInstances() {
  RenderModel* model = EffectManager::RenderModelOf(factory_->model.Get());
  if (!model) return true;  // the particles live on undrawn
  for (int i = 0; i < slots_; ++i) {
    ring_[i].model = CreateRenderInstance(model);
    if (!ring_[i].model) return false;
  }
  return true;
}

void ParticleEmitter::GetSizes(uint32_t& perParticle, uint32_t& fixed) const {
  perParticle = sizeof(Particle);
  fixed = sizeof(ParticleEmitter);
}

int ParticleEmitter::CountAlive() const {
  int n = 0;
  for (int i = 0; i < slots_; ++i) n += ring_[i].alive ? 1 : 0;
  return n;
}

bool ParticleEmitter::AllocateParticles(bool reallocate) {
  const EffectFactory& f = *factory_;
  if (reallocate || ring_) FreeRing();
  const int n = f.maxParticles;
  if (n > 0) {
    const uint32_t bytes = static_cast<uint32_t>(n) * sizeof(Particle);
    ring_ = static_cast<Particle*>(Alloc::s_defAllocator->Alloc(bytes, kRingCategory));
    if (!ring_) return false;
    std::memset(static_cast<void*>(ring_), 0, bytes);
  }
  slots_ = n;
  if ((kind_ == 3 || kind_ == 4) && !MakeModelInstances()) return false;
  nextSlot_ = 0;
  if (f.burstCount != 0) {
    birthsLeft_ = static_cast<uint32_t>(static_cast<int32_t>(f.burstCount));
  } else {
    birthsLeft_ = static_cast<uint32_t>(static_cast<int32_t>(f.countPerEmission));
    nextEmission_ = 0.0f;
    emitTimeLeft_ = f.emitDuration;
  }
  if (kind_ >= 1 && (f.flags2 & EffectFactory::kFloorCollide)) {
    floor_ = 0.0f;
    if (f.flags2 & EffectFactory::kFloorProbe) {
      const uint32_t mask = kind_ <= 2 ? 0x10004000u : 0x4040u;
      float hit = 0.0f;
      if (EffectManager::ProbeFloor(position_, mask, hit)) floor_ = hit;
    } else {
      floor_ = position_.z + f.params[4];
    }
  }
  attractor_ = targetSet_ ? target_ : f.attractorOffset;
  boxMin_ = boxMax_ = Vector3();
  const uint32_t shape = f.GetShape();
  if ((kind_ == 2 || kind_ == 4 || kind_ == 5) && (shape == EffectFactory::kBox || shape == EffectFactory::kBox3)) {
    boxMin_ = Vector3(-f.shapeSizeX, -f.shapeSizeY, f.lifeMin * f.speedMin);
    boxMax_ = Vector3(f.shapeSizeX, f.shapeSizeY, 0.0f);
  }
  return true;
}

bool EffectInstance::EventDue() {
  const EffectFactory& f = *factory_;
  const float t = pendingTime_;
  if (emissionFinished_) return false;
  if (f.emitDuration != 0.0f) {
    emitTimeLeft_ -= t;
    if (emitTimeLeft_ <= 0.0f) emissionFinished_ = true;
  }
  if (nextEmission_ != 0.0f) nextEmission_ = nextEmission_ - t > 0.0f ? nextEmission_ - t : 0.0f;
  return !(nextEmission_ > 0.0f);
}

void EffectInstance::EndEvent() {
  const EffectFactory& f = *factory_;
  if (f.burstCount != 0) {
    birthsLeft_ = 0;
    emissionFinished_ = true;
  } else {
    nextEmission_ = DrawRange(f.intervalMin, f.intervalMax);
  }
}

void EffectInstance::EndIfEmpty(bool anyAlive) {
  if (!anyAlive && emissionFinished_) {
    dead_ = true;
    if (!held_) deleteMe_ = true;
  }
}

void ParticleEmitter::Simulate() {
  const EffectFactory& f = *factory_;
  if (!EventDue()) return;
  if (birthsLeft_ == 0) {
    emissionFinished_ = true;
    return;
  }
  if (kind_ == 2 && (f.flags3 & EffectFactory::kAttractorOn)) {
    const uint32_t mode = f.flags3 & EffectFactory::kAttractorModeMask;
    Vector3 offset = f.attractorOffset;
    if (mode == 2) RotateByAngles(offset, angles_);
    if (targetSet_)
      attractor_ = target_;
    else if (mode == 2 || mode == 4)
      attractor_ = Vector3(position_.x + offset.x, position_.y + offset.y, position_.z + offset.z, 1.0f);
  }
  Matrix rotation;
  Matrix::FromEuler(rotation, angles_);
  // The walk counts its births down on a copy: an emitter's stored count
  // stays countPerEmission for every later event.
  const uint32_t births = birthsLeft_;
  uint32_t born = 0;
  for (int looked = 0; looked < slots_ && born < births; ++looked) {
    Particle& p = ring_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % static_cast<uint32_t>(slots_);
    if (p.alive) continue;
    Emit(rotation, ++born, births, p);
  }
  EndEvent();
}

void ParticleEmitter::Emit(const Matrix& rotation, uint32_t k, uint32_t n, Particle& p) {
  const EffectFactory& f = *factory_;
  const float sx = f.shapeSizeX, sy = f.shapeSizeY, sz = f.shapeSizeZ;
  const bool burst = f.burstCount != 0;
  const bool rim = (f.flags & EffectFactory::kOnRim) != 0;
  Vector3 offset;
  float ringAngle = 0.0f, a1 = 0.0f, a2 = 0.0f;
  const uint32_t shape = f.GetShape();
  switch (shape) {
    case EffectFactory::kRing: {
      const float r = rim ? sx : sx * Draw01();
      ringAngle = burst ? kTwoPi * static_cast<float>(n - k) / static_cast<float>(n) : kTwoPi * Draw01();
      offset = Vector3(r, 0.0f, 0.0f);
      Vector3::RotateZ(offset, ringAngle);
      break;
    }
    case EffectFactory::kSphere: {
      const float r = rim ? sx : sx * Draw01();
      a1 = kTwoPi * Draw01();
      a2 = kTwoPi * Draw01();
      offset = Vector3(0.0f, 0.0f, r);
      Vector3::RotateY(offset, a2);
      Vector3::RotateZ(offset, a1);
      break;
    }
    case EffectFactory::kLine: {
      const float x = burst ? static_cast<float>(n - k) / static_cast<float>(n) * sx : Draw01() * sx;
      offset = Vector3(x - sx / 2.0f, 0.0f, 0.0f);
      break;
    }
    case EffectFactory::kBox:
    case EffectFactory::kBox3: {
      const float x = -sx + 2.0f * sx * Draw01();
      const float y = -sy + 2.0f * sy * Draw01();
      const float z = shape == EffectFactory::kBox3 ? -sz + 2.0f * sz * Draw01() : 0.0f;
      offset = Vector3(x, y, z);
      break;
    }
    default:
      break;
  }
  const bool local = kind_ >= 1 && (f.flags2 & EffectFactory::kEmitterRelative);
  if (local) {
    p.position = Vector3(offset.x, offset.y, offset.z, 1.0f);
  } else {
    Rotate(offset, rotation);
    p.position = Vector3(position_.x + offset.x, position_.y + offset.y, position_.z + offset.z, 1.0f);
  }
  const bool outward = (f.flags & EffectFactory::kRingOutward) != 0;
  if (!outward || shape == EffectFactory::kRing) {
    const auto drawPitch = [&f] { return f.coneMin == f.coneMax ? f.coneMin : DrawRange(f.coneMin, f.coneMax); };
    // The outward ring draws its speed before its pitch, the others after.
    float pitch = outward ? 0.0f : drawPitch();
    Vector3 v(0.0f, 0.0f, DrawRange(f.speedMin, f.speedMax));
    if (outward) pitch = drawPitch();
    if (outward) {
      if (pitch != 0.0f) Vector3::RotateY(v, pitch);
      Vector3::RotateZ(v, ringAngle);
    } else if (shape == EffectFactory::kSphere) {
      Vector3::RotateY(v, a2 + pitch);
      Vector3::RotateZ(v, a1);
    } else if (pitch != 0.0f) {
      Vector3::RotateY(v, pitch);
      Vector3::RotateZ(v, kTwoPi * Draw01());
    }
    if (!local) Rotate(v, rotation);
    p.velocity = v;
  }
  p.age = 0.0f;
  p.life = DrawRange(f.lifeMin, f.lifeMax);
  p.key = 0;
  const int keys = f.GetKeyCount();
  for (int i = 0; i < EffectFactory::kMaxKeys; ++i) {
    float size = i < keys ? DrawRange(f.keys[i].sizeMin, f.keys[i].sizeMax) : 0.0f;
    if (i > 0 && size < 0.0f) size = p.sizeX[i - 1];
    p.sizeX[i] = p.sizeY[i] = size;
  }
  if (kind_ == 1 || kind_ == 2) {
    // The stored pair is size x ratio; the unscaled size of key i stays in
    // sizeX until both are written so that -1 repeats the previous key.
    for (int i = 0; i < keys; ++i) {
      const float time = f.keys[i].time;
      const float size = p.sizeX[i];
      p.sizeX[i] = size * (f.params[0] + time * (f.params[1] - f.params[0]));
      p.sizeY[i] = size * (f.params[2] + time * (f.params[3] - f.params[2]));
    }
  }
  p.spin = DrawRange(f.spinStartMin, f.spinStartMax);
  p.spinRate = (kind_ >= 1 && kind_ <= 4) ? DrawRange(f.spinRateMin, f.spinRateMax) : f.spinRateMin;
  p.textureTime = 0.0f;
  p.ratioX = p.ratioY = 0.0f;
  if (kind_ == 2) {
    if ((f.flags3 & EffectFactory::kRandomStartTexture) && f.GetTextureCount() > 0)
      p.textureTime = static_cast<float>(GetRandom().Next() % static_cast<uint32_t>(f.GetTextureCount())) *
                      f.frameTime;
    if (f.hasSpriteScale) {
      p.ratioX = DrawRange(f.spriteScale.ratioXMin, f.spriteScale.ratioXMax);
      p.ratioY = DrawRange(f.spriteScale.ratioYMin, f.spriteScale.ratioYMax);
    }
  }
  Interpolate(p);
  if (kind_ == 3 || kind_ == 4) {
    for (float& c : p.colour) c = 1.0f;
    p.width = p.height = p.sizeX[0];
  }
  p.alive = 1;
}

void ParticleEmitter::Interpolate(Particle& p) const {
  const EffectFactory& f = *factory_;
  int k = p.key < 0 ? 0 : (p.key >= EffectFactory::kMaxKeys ? EffectFactory::kMaxKeys - 1 : p.key);
  float fraction = 0.0f;
  const bool fixed = (f.flags & (EffectFactory::kConstantLook | EffectFactory::kImmortal)) || f.GetKeyCount() < 2;
  if (fixed) {
    k = 0;
  } else if (k + 1 < f.GetKeyCount() && p.life > 0.0f) {
    const float span = f.keys[k + 1].time - f.keys[k].time;
    if (span > 0.0f) fraction = (p.age / p.life - f.keys[k].time) / span;
  }
  const int next = fraction != 0.0f ? k + 1 : k;
  const EffectFactory::Key& a = f.keys[k];
  const EffectFactory::Key& b = f.keys[next];
  const float from[4] = {a.red, a.green, a.blue, a.alpha};
  const float to[4] = {b.red, b.green, b.blue, b.alpha};
  for (int c = 0; c < 4; ++c) p.colour[c] = from[c] + (to[c] - from[c]) * fraction;
  p.width = p.sizeX[k] + (p.sizeX[next] - p.sizeX[k]) * fraction;
  p.height = p.sizeY[k] + (p.sizeY[next] - p.sizeY[k]) * fraction;
}

void ParticleEmitter::Move(Particle& p, float t) {
  const EffectFactory& f = *factory_;
  const bool immortal = (f.flags & EffectFactory::kImmortal) != 0;
  if (p.age != 0.0f && p.age >= p.life && !immortal) {
    p.alive = 0;
    return;
  }
  if (f.flags2 & EffectFactory::kFollowEmitter) {
    p.position = position_;
  } else {
    const Vector3& g = f.gravity;
    if (kind_ != 0) {
      p.velocity.x += g.x * t;
      p.velocity.y += g.y * t;
    }
    p.velocity.z += g.z * t;
    if (kind_ == 2 && (f.flags3 & EffectFactory::kAttractorOn)) {
      Vector3 d(attractor_.x - p.position.x, attractor_.y - p.position.y, attractor_.z - p.position.z);
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const float strength = targetSet_ ? targetStrength_ : f.attractorStrength;
      if (len > 0.0f) Vector3::Scale(d, d, strength * t / len);
      p.velocity.x += d.x;
      p.velocity.y += d.y;
      p.velocity.z += d.z;
    }
    if ((kind_ == 2 || kind_ == 5) && (f.flags3 & EffectFactory::kGlobalWind)) {
      // Animated sprites take direction x strength over the step; quads
      // take the bare direction.
      Vector3 w;
      float strength = 0.0f;
      if (EffectManager::GetWind(w, strength)) {
        if (kind_ == 2) Vector3::Scale(w, w, strength * t);
        p.velocity.x += w.x;
        p.velocity.y += w.y;
        p.velocity.z += w.z;
      }
    }
    if (kind_ == 2) {
      const float k = f.drag * t;
      Vector3::Scale(p.velocity, p.velocity, 1.0f - k / (1.0f + k / 2.0f));
    }
    p.position.x += p.velocity.x * t;
    p.position.y += p.velocity.y * t;
    p.position.z += p.velocity.z * t;
  }
  if (kind_ >= 1 && (f.flags2 & EffectFactory::kFloorCollide) && p.position.z <= floor_) {
    if (f.flags2 & EffectFactory::kFloorBounce) {
      p.velocity = Vector3(p.velocity.x * f.params[7], p.velocity.y * f.params[7], -p.velocity.z * f.params[7]);
      const float speed2 = p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z;
      if (f.params[8] != 0.0f && !(speed2 > f.params[8] * f.params[8])) p.alive = 0;
    } else {
      p.alive = 0;
    }
  }
  if (p.alive && kind_ != 0 && kind_ != 3 && (f.flags2 & EffectFactory::kHeightMapCollide) &&
      !(f.flags2 & EffectFactory::kFloorCollide) && HitsHeightMap(p))
    p.alive = 0;
  if (!p.alive) return;
  p.spin += p.spinRate * t;
  if (kind_ == 2) {
    const auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    p.ratioX = clamp01(p.ratioX + f.spriteScale.ratioXRate * t);
    p.ratioY = clamp01(p.ratioY + f.spriteScale.ratioYRate * t);
    p.textureTime += t;
  }
  if (!(f.flags & (EffectFactory::kConstantLook | EffectFactory::kImmortal)) && f.GetKeyCount() >= 2 &&
      p.life > 0.0f) {
    const float s = p.age / p.life;
    const int last = f.GetKeyCount() - 1;
    while (p.key < last && !(s >= f.keys[p.key].time && s <= f.keys[p.key + 1].time)) ++p.key;
  }
  Interpolate(p);
  if (p.age == 0.0f) {
    p.age = kFirstAge;
  } else {
    p.age += t;
    if (p.age > p.life && !immortal) p.age = p.life;
  }
}

void ParticleEmitter::InstanceBox(Vector3& outMin, Vector3& outMax) const {
  Matrix rotation;
  Matrix::FromEuler(rotation, angles_);
  Vector3 a = boxMin_, b = boxMax_;
  Rotate(a, rotation);
  Rotate(b, rotation);
  outMin = Vector3(position_.x + std::fmin(a.x, b.x), position_.y + std::fmin(a.y, b.y),
                   position_.z + std::fmin(a.z, b.z));
  outMax = Vector3(position_.x + std::fmax(a.x, b.x), position_.y + std::fmax(a.y, b.y),
                   position_.z + std::fmax(a.z, b.z));
}

bool ParticleEmitter::HitsHeightMap(Particle& p) {
  const HeightMap* map = nullptr;
  if (kind_ != 1) {
    if (HeightMapType* type = HeightMapType::Get()) {
      Vector3 lo, hi;
      InstanceBox(lo, hi);
      map = type->FindBest(lo, hi);
    }
  }
  if (!map) map = EffectManager::Get() ? EffectManager::Get()->GetCurrentHeightMap() : nullptr;
  if (!map) return false;
  float height = 0.0f;
  uint8_t flag = 1;
  if (!HeightMap::Test(*map, p.position, height, flag)) return false;
  if (flag == 0 && p.age != 0.0f) EffectManager::AddHeightMapHit(Vector3(p.position.x, p.position.y, height, 1.0f), this);
  return true;
}

// ---------------------------------------------------------------------------
// BeamEmitter

namespace {

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 AddScaled(const Vector3& a, const Vector3& b, float s) {
  return Vector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
Vector3 CrossOf(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The unit vector of v, or the fallback when v has no length.
Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
  const float len = Length(v);
  return len > 0.0f ? Vector3(v.x / len, v.y / len, v.z / len) : fallback;
}

// The two side vectors of a unit direction for an amplitude.
void Sides(const Vector3& v, float m, Vector3& side1, Vector3& side2) {
  const Vector3 h = (v.x < v.z && v.y < v.z) ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
  const Vector3 hv = CrossOf(h, v);
  side1 = Vector3(hv.x * m, hv.y * m, hv.z * m);
  const Vector3 s2 = CrossOf(v, hv);
  side2 = Vector3(s2.x * m, s2.y * m, s2.z * m);
}

}  // namespace

BeamEmitter::~BeamEmitter() { FreeRing(); }

void BeamEmitter::FreeRing() {
  if (ring_) Alloc::s_defAllocator->Free(ring_);
  ring_ = nullptr;
  slots_ = 0;
}

void BeamEmitter::GetSizes(uint32_t& perParticle, uint32_t& fixed) const {
  perParticle = sizeof(Point);
  fixed = sizeof(BeamEmitter);
}

int BeamEmitter::CountAlive() const {
  int n = 0;
  for (int i = 0; i < slots_; ++i) n += ring_[i].alive ? 1 : 0;
  return n;
}

bool BeamEmitter::AllocateParticles(bool reallocate) {
  const EffectFactory& f = *factory_;
  if (reallocate || ring_) FreeRing();
  const int n = f.maxParticles;
  if (n > 0) {
    const uint32_t bytes = static_cast<uint32_t>(n) * sizeof(Point);
    ring_ = static_cast<Point*>(Alloc::s_defAllocator->Alloc(bytes, kRingCategory));
    if (!ring_) return false;
    std::memset(static_cast<void*>(ring_), 0, bytes);
  }
  slots_ = n;
  nextSlot_ = 0;
  birthsLeft_ = static_cast<uint32_t>(static_cast<int32_t>(f.burstCount != 0 ? f.burstCount : f.countPerEmission));
  if (f.burstCount == 0) {
    nextEmission_ = 0.0f;
    emitTimeLeft_ = f.emitDuration;
  }
  end_ = Vector3(f.gravity.x, f.gravity.y, f.gravity.z);
  endIsLocal_ = (f.flags2 & (1u << 8)) != 0;
  return true;
}

void BeamEmitter::Simulate() {
  if (!EventDue()) return;
  DrawPath();
  EndEvent();
}

void BeamEmitter::DrawPath() {
  const EffectFactory& f = *factory_;
  float a = f.beamAmplitude * (1.0f + (0.4f * Draw01() - 0.2f));
  if (a < 0.0f) a = 0.0f;
  float b = f.attractorStrength * 0.01f + (0.4f * Draw01() - 0.2f);
  b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
  const Vector3 p0, p2 = end_;
  const Vector3 d = Sub(p2, p0);
  const Vector3 dir = UnitOr(d, Vector3(0, 0, 1));
  Vector3 p1 = AddScaled(p0, d, b);
  if (a > 0.0f) {
    Vector3 s1, s2;
    Sides(dir, a, s1, s2);
    const float theta = kTwoPi * Draw01();
    p1 = AddScaled(AddScaled(p1, s1, std::sin(theta)), s2, std::cos(theta));
  }
  const Vector3 t0 = a > 0.0f ? UnitOr(Sub(p1, p0), dir) : dir;
  const Vector3 t1 = a > 0.0f ? UnitOr(Sub(p2, p1), dir) : dir;
  const float len0 = Length(Sub(p1, p0)), len1 = Length(Sub(p2, p1));
  const float total = len0 + len1;
  const bool keepAlive = (f.flags2 & (1u << 9)) != 0;
  int slot = 0;
  for (float remaining = total; remaining > 1.0f;) {
    const float t = 1.0f - remaining / total;
    const bool second = t >= b;
    Vector3 point = second ? AddScaled(p1, t1, b < 1.0f ? len1 * (t - b) / (1.0f - b) : 0.0f)
                           : AddScaled(p0, t0, len0 * t / b);
    if (f.params[6] > 0.0f) {
      Vector3 s1, s2;
      Sides(second ? t1 : t0, f.params[6], s1, s2);
      const float phi = kTwoPi * Draw01();
      point = AddScaled(AddScaled(point, s1, std::sin(phi)), s2, std::cos(phi));
    }
    if (keepAlive)
      while (slot < slots_ && ring_[slot].alive) ++slot;
    if (slot >= slots_) break;
    Point& p = ring_[slot++];
    p.point = Vector3(point.x, point.y, point.z, 1.0f);
    p.drift = Vector3();
    p.age = 0.0f;
    p.life = DrawRange(f.lifeMin, f.lifeMax);
    p.alive = 1;
    remaining -= DrawRange(f.params[9], f.params[10]);
  }
  if (!keepAlive)
    for (int i = slot; i < slots_; ++i) ring_[i].alive = 0;
}

void BeamEmitter::SetEndPoint(const Vector3& point) {
  Vector3 fresh = Sub(point, position_);
  if (endIsLocal_) {
    fresh = Vector3(point.x, point.y, point.z);
    RotateByAngles(fresh, angles_);
  }
  const float oldLen = Length(end_), newLen = Length(fresh);
  if (oldLen > 0.0f && newLen > 0.0f) {
    const Vector3 from(end_.x / oldLen, end_.y / oldLen, end_.z / oldLen);
    const Vector3 to(fresh.x / newLen, fresh.y / newLen, fresh.z / newLen);
    float cosine = from.x * to.x + from.y * to.y + from.z * to.z;
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const Vector3 axis = CrossOf(from, to);
    Matrix turn = Matrix::kIdentity;
    if (Length(axis) > 0.0f) Matrix::FromAxisAngle(turn, UnitOr(axis, Vector3(0, 0, 1)), std::acos(cosine));
    const float scale = newLen / oldLen;
    for (int i = 0; i < slots_; ++i) {
      if (!ring_[i].alive) continue;
      Vector3 p = ring_[i].point;
      Rotate(p, turn);
      ring_[i].point = Vector3(p.x * scale, p.y * scale, p.z * scale, 1.0f);
    }
  }
  end_ = fresh;
}

}  // namespace vrk
