#include "render/effects/ParticleDraw.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/Scratchpad.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"

namespace vrk {

namespace particledraw {

uint32_t BlendMode(const EffectFactory& f) { return (f.flags & EffectFactory::kSecondBlend) ? 3u : 2u; }

Texture* SlotTexture(const EffectFactory& f, int i) {
  if (i < 0 || i >= f.textures.GetCount()) return nullptr;
  const auto* pixmap = dynamic_cast<const Pixmap*>(f.textures[i].Get());
  return pixmap ? pixmap->GetTexture() : nullptr;
}

uint32_t PackColour(const float rgba[4]) {
  uint32_t word = 0;
  for (int c = 0; c < 4; ++c) {
    const float v = rgba[c] * 255.0f;
    const uint32_t byte = v > 0.0f ? (v < 255.0f ? static_cast<uint32_t>(v) : 255u) : 0u;
    word |= byte << (8 * c);
  }
  return word;
}

}  // namespace particledraw

namespace {

using namespace particledraw;
using Sprite = PS2RenderDevice::ImmediateSprite;
using Vertex = PS2RenderDevice::ImmediateVertex;

// Definition flags that only the draw reads.
constexpr uint32_t kAlignToVelocity = 1u << 5;  // flags3: quads stretch and models turn along the velocity
constexpr uint32_t kBeamTextureOnce = 1u << 7;  // flags2: the texture stretched once over the beam

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Times(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The unit vector of v; a vector without length stays as it is.
Vector3 Normalise(const Vector3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? Vector3(v.x / len, v.y / len, v.z / len) : Vector3(v.x, v.y, v.z);
}
Vector3 Rotated(const Matrix& m, const Vector3& v) {
  Vector3 out;
  Matrix::RotateVector(out, m, v);
  return out;
}

Vector3 CameraPosition() {
  const EffectManager* manager = EffectManager::Get();
  if (!manager) return Vector3();
  const Vector4& c = manager->GetCameraPosition();
  return Vector3(c.x, c.y, c.z);
}

Vector3 Place(const Matrix& m, const Vector3& p) {
  Vector3 out;
  Matrix::TransformPoint(out, m, p);
  return out;
}

// A quad given as its corners around the rim (texture coordinates in the
// same order) becomes the device's four-vertex primitive, which draws the
// strip 0, 3, 1, 2: the same quad, facing the camera.
void PutQuad(Vertex* out, const Vector3 corners[4], const float uv[4][2], uint32_t colour) {
  constexpr int kStripOrder[4] = {0, 3, 1, 2};
  for (int i = 0; i < 4; ++i) {
    const int c = kStripOrder[i];
    Vertex& v = out[i];
    v = Vertex{};
    v.position[0] = corners[c].x;
    v.position[1] = corners[c].y;
    v.position[2] = corners[c].z;
    v.position[3] = 1.0f;
    v.u = uv[c][0];
    v.v = uv[c][1];
    v.colour = colour;
  }
}

// A block of the default allocator for the length of one draw.
class DrawBuffer {
 public:
  explicit DrawBuffer(uint32_t bytes) {
    Alloc::EnsureInit();
    data_ = Alloc::s_defAllocator->Alloc(bytes, kMemMisc);
  }
  ~DrawBuffer() {
    if (data_) Alloc::s_defAllocator->Free(data_);
  }
  DrawBuffer(const DrawBuffer&) = delete;
  DrawBuffer& operator=(const DrawBuffer&) = delete;
  template <typename T>
  T* As(uint32_t byteOffset = 0) const {
    return data_ ? reinterpret_cast<T*>(static_cast<uint8_t*>(data_) + byteOffset) : nullptr;
  }

 private:
  void* data_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// ParticleEmitter

bool ParticleEmitter::Advance(Particle& p, bool noAdvance) {
  if (!noAdvance) Move(p, pendingTime_);
  return p.alive != 0;
}

void ParticleEmitter::Draw(PS2RenderDevice* device, bool noAdvance) {
  if (dead_) return;
  int output = 0;
  if (kind_ == 3 || kind_ == 4)
    output = DrawModels(noAdvance);
  else if (kind_ == 5)
    output = DrawQuads(device, noAdvance);
  else
    output = DrawSprites(device, noAdvance);
  EndIfEmpty(output > 0);
}

int ParticleEmitter::DrawSprites(PS2RenderDevice* device, bool noAdvance) {
  const EffectFactory& f = *factory_;
  // The records take the whole scratchpad while they are built and handed over.
  ScratchpadUse scratch(kScratchpadSize);
  Sprite* records = static_cast<Sprite*>(scratch.Data());
  const bool lit = (f.flags & EffectFactory::kLit) != 0;
  const bool offset = (kind_ == 1 || kind_ == 2) && (f.params[9] != 0.0f || f.params[10] != 0.0f);
  Matrix facing = Matrix::kIdentity;
  if (offset) Matrix::FromDirection(facing, Sub(position_, CameraPosition()));
  const int textures = f.GetTextureCount();
  int textureOf[kMaxSprites];
  int n = 0;
  for (int i = 0; i < slots_; ++i) {
    Particle& p = ring_[i];
    if (!p.alive) continue;
    if (n == kMaxSprites) break;
    if (!Advance(p, noAdvance)) continue;
    Sprite& r = records[n];
    r.x = p.position.x;
    r.y = p.position.y;
    r.z = p.position.z;
    r.angle = p.spin;
    r.r = lit ? p.colour[0] * lightColour_.x : p.colour[0];
    r.g = lit ? p.colour[1] * lightColour_.y : p.colour[1];
    r.b = lit ? p.colour[2] * lightColour_.z : p.colour[2];
    r.a = lit ? p.colour[3] * lightColour_.w : p.colour[3];
    r.width = p.width;
    r.height = kind_ == 0 ? p.width : p.height;
    r.du = p.ratioX;
    r.dv = p.ratioY;
    if (offset) {
      // The sprite turns about a point off its centre.
      Vector3 o(0.0f, -f.params[9] * r.width, f.params[10] * r.height);
      Vector3::RotateX(o, p.spin);
      const Vector3 moved = Rotated(facing, o);
      r.x = r.x + moved.x;
      r.y = r.y + moved.y;
      r.z = r.z + moved.z;
    }
    textureOf[n] = 0;
    if (kind_ == 2 && textures > 1 && f.frameTime > 0.0f) {
      const float frames = std::floor(p.textureTime / f.frameTime);
      const float index = std::fmod(frames, static_cast<float>(textures));
      textureOf[n] = std::isfinite(index) ? static_cast<int>(index < 0.0f ? index + textures : index) : 0;
    }
    ++n;
  }
  if (kind_ != 0 && (f.flags2 & EffectFactory::kEmitterRelative)) {
    Matrix emitter;
    GetPlacementMatrix(emitter);
    for (int i = 0; i < n; ++i) {
      const Vector3 c = Place(emitter, Vector3(records[i].x, records[i].y, records[i].z));
      records[i].x = c.x;
      records[i].y = c.y;
      records[i].z = c.z;
    }
  }
  if (!device || n == 0) return n;
  const uint32_t blend = BlendMode(f);
  const bool scaled = kind_ == 2 && f.hasSpriteScale;
  const auto hand = [&](Texture* texture, const Sprite* sprites, int count) {
    if (scaled)
      device->DrawBufferSprites(texture, sprites, static_cast<uint32_t>(count), blend);
    else
      device->DrawSprites(texture, sprites, static_cast<uint32_t>(count), blend, f.sortBias);
  };
  if (kind_ == 2 && textures > 1) {
    for (int i = 0; i < n; ++i)
      if (Texture* texture = SlotTexture(f, textureOf[i])) hand(texture, records + i, 1);
  } else if (Texture* texture = SlotTexture(f, 0)) {
    hand(texture, records, n);
  }
  return n;
}

int ParticleEmitter::DrawModels(bool noAdvance) {
  const EffectFactory& f = *factory_;
  const bool lit = (f.flags & EffectFactory::kLit) != 0;
  const bool local = (f.flags2 & EffectFactory::kEmitterRelative) != 0;
  const bool aligned = kind_ == 4 && (f.flags3 & kAlignToVelocity);
  Matrix emitter;
  GetPlacementMatrix(emitter);
  int n = 0;
  for (int i = 0; i < slots_; ++i) {
    Particle& p = ring_[i];
    if (!p.alive) continue;
    if (n == kMaxModels) break;
    if (!Advance(p, noAdvance)) continue;
    ++n;
    if (!p.model) continue;
    const Vector4 light = lit ? lightColour_ : Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    p.model->SetMaterialColour(-1, 0, p.colour[3] * light.w, p.colour[0] * light.x, p.colour[1] * light.y,
                               p.colour[2] * light.z);
    Matrix m;
    if (aligned && !Vector3::IsZero(p.velocity))
      Matrix::FrameFromNormal(m, Normalise(p.velocity));
    else
      Matrix::FromEuler(m, Vector3(0.0f, 0.0f, p.spin));
    Matrix::ScaleRows(m, Vector3(p.width, p.width, p.width));
    m.m[3][0] = p.position.x;
    m.m[3][1] = p.position.y;
    m.m[3][2] = p.position.z;
    m.m[3][3] = 1.0f;
    if (local) Matrix::Multiply(m, emitter, m);
    p.model->Draw(&m, 1);
  }
  return n;
}

int ParticleEmitter::DrawQuads(PS2RenderDevice* device, bool noAdvance) {
  const EffectFactory& f = *factory_;
  const bool lit = (f.flags & EffectFactory::kLit) != 0;
  const bool local = (f.flags2 & EffectFactory::kEmitterRelative) != 0;
  const bool stretch = (f.flags3 & kAlignToVelocity) != 0;
  Matrix emitter;
  GetPlacementMatrix(emitter);
  const Vector3 camera = CameraPosition();
  static constexpr float kUv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  DrawBuffer buffer(kMaxQuads * 4 * sizeof(Vertex));
  Vertex* quads = buffer.As<Vertex>();
  int n = 0;
  for (int i = 0; i < slots_; ++i) {
    Particle& p = ring_[i];
    if (!p.alive) continue;
    if (n == kMaxQuads) break;
    if (!Advance(p, noAdvance)) continue;
    // Particles that live in emitter space are drawn where the emitter puts them.
    const Vector3 at = local ? Place(emitter, p.position) : Vector3(p.position.x, p.position.y, p.position.z);
    const float w = f.params[5] / 2.0f * p.width, h = f.params[6] / 2.0f * p.width;
    float colour[4];
    const float light[4] = {lightColour_.x, lightColour_.y, lightColour_.z, lightColour_.w};
    for (int c = 0; c < 4; ++c) colour[c] = lit ? p.colour[c] * light[c] : p.colour[c];
    const Vector3 c = Normalise(Sub(camera, at));
    Vector3 side, up;
    if (!stretch || (p.velocity.x == 0.0f && p.velocity.y == 0.0f)) {
      side = Times(Normalise(Cross(Vector3(0, 0, 1), c)), w);
      up = Vector3(0.0f, 0.0f, h);
    } else {
      Vector3 axis = Normalise(p.velocity);
      if (local) axis = Rotated(emitter, axis);
      side = Times(Normalise(Cross(axis, c)), w);
      up = Times(axis, h);
    }
    const Vector3 corners[4] = {Add(Sub(at, side), up), Sub(Sub(at, side), up), Sub(Add(at, side), up),
                                Add(Add(at, side), up)};
    if (quads) PutQuad(quads + 4 * n, corners, kUv, PackColour(colour));
    ++n;
  }
  Texture* texture = SlotTexture(f, 0);
  if (device && quads && texture && n > 0)
    device->DrawTriangles3D(texture, quads, static_cast<uint32_t>(n), BlendMode(f) | PS2RenderDevice::kImmQuads, 0.0f);
  return n;
}

// ---------------------------------------------------------------------------
// BeamEmitter

int BeamEmitter::AdvancePoints(bool noAdvance, int* alive, int capacity) {
  const bool immortal = (factory_->flags & EffectFactory::kImmortal) != 0;
  int n = 0;
  for (int i = 0; i < slots_; ++i) {
    Point& p = ring_[i];
    if (!p.alive) continue;
    if (n == capacity) break;
    if (!noAdvance) {
      if (p.age != 0.0f && p.age >= p.life && !immortal) {
        p.alive = 0;
        continue;
      }
      p.age = p.age == 0.0f ? ParticleEmitter::kFirstAge : p.age + pendingTime_;
      if (p.age > p.life && !immortal) p.age = p.life;
    }
    alive[n++] = i;
  }
  return n;
}

void BeamEmitter::Draw(PS2RenderDevice*, bool noAdvance) {
  if (dead_) return;
  int alive[kMaxBeamPoints];
  const int n = AdvancePoints(noAdvance, alive, kMaxBeamPoints);
  EndIfEmpty(n > 0);
  if (n < 2) return;
  const EffectFactory& f = *factory_;
  PS2RenderDevice* device = GetRenderDevice();
  Texture* texture = SlotTexture(f, 0);
  if (!device || !texture) return;

  // The strip runs from the emitter through the points to the end point.
  const int points = n + 2, segments = n + 1;
  DrawBuffer buffer(static_cast<uint32_t>(points * sizeof(Vector3) * 2 + segments * sizeof(Vector3) +
                                          segments * 4 * sizeof(Vertex)));
  Vector3* at = buffer.As<Vector3>();
  if (!at) return;
  Vector3* sideAt = at + points;
  Vector3* sides = sideAt + points;
  Vertex* quads = reinterpret_cast<Vertex*>(sides + segments);
  const bool local = (f.flags2 & EffectFactory::kEmitterRelative) != 0;
  Matrix emitter;
  GetPlacementMatrix(emitter);
  const auto place = [&](const Vector3& v) {
    return local ? Place(emitter, v) : Add(Vector3(position_.x, position_.y, position_.z), v);
  };
  at[0] = place(Vector3());
  for (int j = 0; j < n; ++j) at[j + 1] = place(ring_[alive[j]].point);
  at[points - 1] = place(end_);

  const float w = f.params[5];
  const Vector3 camera = CameraPosition();
  // A segment without a side of its own (no length, or pointing at the
  // camera; the path's first point always lies on the emitter) takes its
  // neighbour's, so that the strip does not twist; (0, 0, w) when none has one.
  int defined = -1;
  for (int k = 0; k < segments; ++k) {
    const Vector3 cross = Cross(Sub(at[k + 1], at[k]), Sub(camera, at[k]));
    sides[k] = Vector3::IsZero(cross) ? Vector3(0.0f, 0.0f, w, 0.0f) : Times(Normalise(cross), w);
    sides[k].w = Vector3::IsZero(cross) ? 0.0f : 1.0f;
    if (defined < 0 && sides[k].w != 0.0f) defined = k;
  }
  for (int k = 0; k < segments && defined >= 0; ++k) {
    if (sides[k].w == 0.0f) sides[k] = k < defined ? sides[defined] : sides[k - 1];
  }
  sideAt[0] = sides[0];
  sideAt[points - 1] = sides[segments - 1];
  for (int j = 1; j < points - 1; ++j) {
    const Vector3 mean = Times(Add(sides[j - 1], sides[j]), 0.5f);
    const bool none = mean.x == 0.0f && mean.y == 0.0f && mean.z == 0.0f;
    sideAt[j] = none ? sides[j - 1] : Times(Normalise(mean), w);
  }

  const EffectFactory::Key& key = f.keys[0];
  const float rgba[4] = {key.red, key.green, key.blue, key.alpha};
  const uint32_t colour = PackColour(rgba);
  const bool stretched = (f.flags2 & kBeamTextureOnce) != 0;
  const auto u = [&](int j) {
    const float v = static_cast<float>(j) / static_cast<float>(n - 1);
    return v < 1.0f ? v : 1.0f;
  };
  for (int k = 0; k < segments; ++k) {
    const float ua = stretched ? u(k) : 0.0f, ub = stretched ? u(k + 1) : 1.0f;
    const Vector3 corners[4] = {Add(at[k], sideAt[k]), Add(at[k + 1], sideAt[k + 1]), Sub(at[k + 1], sideAt[k + 1]),
                                Sub(at[k], sideAt[k])};
    const float uv[4][2] = {{ua, 0.0f}, {ub, 0.0f}, {ub, 1.0f}, {ua, 1.0f}};
    PutQuad(quads + 4 * k, corners, uv, colour);
  }
  device->DrawTriangles3D(texture, quads, static_cast<uint32_t>(segments), BlendMode(f) | PS2RenderDevice::kImmQuads,
                          0.0f);
}

}  // namespace vrk
