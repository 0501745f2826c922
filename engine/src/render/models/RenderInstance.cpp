#include "render/models/RenderInstance.h"

#include <cstring>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "render/textures/Texture.h"

namespace vrk {

namespace {

constexpr uint32_t kAlphaShift = 24;
constexpr uint16_t kBlendClass = 0xC0;  // mesh flags bits 6-7

uint32_t Alpha(uint32_t colour) { return colour >> kAlphaShift; }
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | alpha << kAlphaShift; }
void SetBlendClass(uint16_t& flags, uint16_t value) {
  flags = static_cast<uint16_t>((flags & ~kBlendClass) | (value << 6 & kBlendClass));
}
void SetBit(uint16_t& word, uint16_t bit, bool on) { word = static_cast<uint16_t>(on ? word | bit : word & ~bit); }

// A colour component in bytes at 0x80 per 1.0, truncated, kept in a byte.
uint32_t ComponentByte(float value) {
  const float scaled = value * 128.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// A texture-coordinate offset in 12 bits of 1/4096 (wrapping); values
// beyond the 32-bit range saturate before they wrap.
uint32_t Fixed12(float value) {
  const float scaled = value * 4096.0f;
  int64_t whole = 0;
  if (scaled >= 2147483647.0f) {
    whole = INT32_MAX;
  } else if (scaled <= -2147483648.0f) {
    whole = INT32_MIN;
  } else if (scaled == scaled) {
    whole = static_cast<int32_t>(scaled);
  }
  return static_cast<uint32_t>(whole) & 0xFFF;
}

// The vector unit's clip test of a position against the magnitude of w.
uint32_t ClipCode(float x, float y, float z, float w) {
  const float a = w < 0.0f ? -w : w;
  return (x > a ? 0x01u : 0u) | (x < -a ? 0x02u : 0u) | (y > a ? 0x04u : 0u) | (y < -a ? 0x08u : 0u) |
         (z > a ? 0x10u : 0u) | (z < -a ? 0x20u : 0u);
}

}  // namespace

int32_t CullBox(const Matrix& world, const Vector3& boxMin, const Vector3& boxMax) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return 0x3F;
  const ViewState& view = device->GetViewState();
  const Matrix& vp = view.GetViewProjection();
  const float gs[2] = {view.GetGuardScale(0), view.GetGuardScale(1)};
  const float go[2] = {view.GetGuardOffset(0), view.GetGuardOffset(1)};
  uint32_t all = 0x3F, screen = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p((corner & 1) ? boxMax.x : boxMin.x, (corner & 2) ? boxMax.y : boxMin.y,
                    (corner & 4) ? boxMax.z : boxMin.z);
    Vector3 w;
    Matrix::TransformPoint(w, world, p);
    Vector4 c;
    Matrix::TransformVector4(c, vp, Vector4(w.x, w.y, w.z, 1.0f));
    all &= ClipCode(c.x, c.y, c.z, c.w);
    screen |= ClipCode(c.x * gs[0] - c.w * go[0], c.y * gs[1] - c.w * go[1], c.z, c.w);
  }
  if (all != 0) return kCulled;
  return screen == 0 ? kInside : static_cast<int32_t>(screen);
}

RenderInstance* CreateRenderInstance(RenderModel* model) { return new RenderInstance(model); }

void* RenderInstance::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void RenderInstance::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

RenderInstance::RenderInstance(RenderModel* model) : model_(model) {
  if (model_ == nullptr) return;
  const int32_t kind = model_->GetKind();
  if (kind == kModelThreeMatrix || kind == kModelChunked) EnsureOverrides();
  if (kind == kModelSkinned) {
    bounds_ = static_cast<Bounds*>(AllocRender(sizeof(Bounds), 16, kCategory));
    SetBounds(nullptr, nullptr);
    SetSphere(nullptr, 0.0f);
  }
}

RenderInstance::~RenderInstance() {
  FreeRender(overrides_);
  FreeRender(bounds_);
}

uint32_t RenderInstance::MemorySize() const { return sizeof(*this) + RenderBlockSize(overrides_); }

uint32_t RenderInstance::OverrideBytes() const {
  uint32_t bytes = static_cast<uint32_t>(model_->GetMaterialCount()) * sizeof(Override);
  if (model_->GetKind() == kModelChunked) bytes += static_cast<uint32_t>(model_->GetRecordCount()) * 4;
  if (model_->GetKind() == kModelThreeMatrix) bytes = (bytes + 15) / 16 * 16 + 3 * sizeof(Matrix);
  return bytes;
}

bool RenderInstance::EnsureOverrides() {
  if (overrides_ != nullptr) return model_->GetMaterialCount() > 0;
  if (model_ == nullptr || model_->GetMaterialCount() == 0) return false;
  const uint32_t bytes = OverrideBytes();
  overrides_ = AllocRender(bytes, 16, kCategory);
  if (overrides_ == nullptr) return false;
  std::memset(overrides_, 0, bytes);
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    const ModelMaterial& material = model_->GetMaterial(i);
    const ModelMesh& mesh = model_->GetMesh(i);
    Override& o = Records()[i];
    o.colourA = o.colourB = material.colour;
    o.texture = model_->GetTextureHandle(material.textureIndex);
    o.gsState = mesh.gsState;
    o.meshFlags = mesh.flags;
  }
  return true;
}

int32_t* RenderInstance::GetChunkStamps() const {
  if (overrides_ == nullptr || model_->GetKind() != kModelChunked) return nullptr;
  return reinterpret_cast<int32_t*>(Records() + model_->GetMaterialCount());
}

const Matrix* RenderInstance::GetExtraMatrix(int32_t i) const {
  if (overrides_ == nullptr || model_->GetKind() != kModelThreeMatrix || i < 0 || i > 2) return nullptr;
  const uint32_t records = static_cast<uint32_t>(model_->GetMaterialCount()) * sizeof(Override);
  return reinterpret_cast<const Matrix*>(static_cast<uint8_t*>(overrides_) + (records + 15) / 16 * 16) + i;
}

void RenderInstance::SetExtraMatrix(int32_t i, const Matrix& m) {
  if (const Matrix* slot = GetExtraMatrix(i)) *const_cast<Matrix*>(slot) = m;
}

const RenderInstance::Override* RenderInstance::GetOverride(int32_t i) const {
  return overrides_ != nullptr && i >= 0 && i < model_->GetMaterialCount() ? &Records()[i] : nullptr;
}

template <class F>
void RenderInstance::ForMaterials(int32_t id, int32_t group, F f) {
  if (!EnsureOverrides()) return;
  const uint32_t key = (static_cast<uint32_t>(id) & 0x7F) | (static_cast<uint32_t>(group) & 1) << 7;
  const uint32_t mask = id == -1 ? 0x80 : 0xFF;
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    if ((model_->GetMaterial(i).animId & mask) == (key & mask)) f(i, Records()[i]);
  }
}

template <class F>
void RenderInstance::ForMaterialsExact(int32_t id, F f) {
  if (!EnsureOverrides()) return;
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    const uint32_t animId = model_->GetMaterial(i).animId & 0xFF;
    if (id == -1 ? (animId & 0x80) == 0 : animId == static_cast<uint32_t>(id)) f(i, Records()[i]);
  }
}

void RenderInstance::SetMaterialUVOffset(int32_t id, int32_t group, float u, float v) {
  const uint32_t word = Fixed12(v) << 16 | Fixed12(u);
  ForMaterials(id, group, [&](int32_t, Override& o) { o.uvOffset = word; });
}

void RenderInstance::GetMaterialUVOffset(int32_t id, float& u, float& v, int32_t group) const {
  u = v = 0.0f;
  if (overrides_ == nullptr) return;
  const_cast<RenderInstance*>(this)->ForMaterials(id, group, [&](int32_t, Override& o) {
    u = static_cast<float>(static_cast<int16_t>(o.uvOffset & 0xFFFF)) / 4096.0f;
    v = static_cast<float>(static_cast<int16_t>(o.uvOffset >> 16)) / 4096.0f;
  });
}

void RenderInstance::SetMaterialColour(int32_t id, int32_t group, float a, float r, float g, float b) {
  const uint32_t colour =
      ComponentByte(r) | ComponentByte(g) << 8 | ComponentByte(b) << 16 | ComponentByte(a) << kAlphaShift;
  ForMaterials(id, group, [&](int32_t i, Override& o) {
    if (o.colourA == colour) return;
    SetBit(o.meshFlags, kHidden, Alpha(colour) == 0);
    o.colourA = colour;
    RecomputePair(i);
  });
}

void RenderInstance::GetMaterialColour(int32_t id, float& a, float& r, float& g, float& b, int32_t group) const {
  a = r = g = b = 0.0f;
  if (overrides_ == nullptr) return;
  const_cast<RenderInstance*>(this)->ForMaterials(id, group, [&](int32_t, Override& o) {
    r = static_cast<float>(o.colourA & 0xFF) / 128.0f;
    g = static_cast<float>(o.colourA >> 8 & 0xFF) / 128.0f;
    b = static_cast<float>(o.colourA >> 16 & 0xFF) / 128.0f;
    a = static_cast<float>(Alpha(o.colourA)) / 128.0f;
  });
}

void RenderInstance::SetMaterialFrame(int32_t id, int32_t frame, int32_t group) {
  ForMaterials(id, group, [&](int32_t i, Override& o) {
    const ModelMaterial& material = model_->GetMaterial(i);
    if (frame >= 0 && frame < material.frameCount) o.texture = model_->GetTextureHandle(material.textureIndex + frame);
  });
}

void RenderInstance::SetMaterialWrites(int32_t id, bool writeColour, bool writeAlpha) {
  auto apply = [&](Override& o) {
    SetBit(o.gsState, 0x100, !writeColour);
    SetBit(o.gsState, 0x200, !writeAlpha);
  };
  ForMaterialsExact(id, [&](int32_t i, Override& o) {
    const uint32_t combine = model_->GetMaterial(i).flags & 0x30;
    const bool hasPartner = i + 1 < model_->GetMaterialCount();
    if (combine == 0 || combine == 0x20) apply(o);
    if ((combine == 0x30 || combine == 0x20) && hasPartner) apply(Records()[i + 1]);
  });
}

void RenderInstance::SetMaterialDepthFlag(int32_t id, bool on) {
  if (!EnsureOverrides()) return;
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    if (id == -1 || (model_->GetMaterial(i).animId & 0xFF) == static_cast<uint32_t>(id)) {
      SetBit(Records()[i].gsState, 0x400, !on);
    }
  }
}

void RenderInstance::SetReversedFacing(bool on) {
  flagWord_ = on ? flagWord_ | kReversedFacing : flagWord_ & ~uint32_t{kReversedFacing};
}

void RenderInstance::SetSharedLighting(bool on) {
  flagWord_ = on ? flagWord_ | kSharedLightingBit : flagWord_ & ~kSharedLightingBit;
}

void RenderInstance::SetMaterialTexture(int32_t id, Texture* texture, int32_t group) {
  const uint32_t handle = texture != nullptr ? console::ToAddr(texture->GetHandle()) : 0;
  ForMaterials(id, group, [&](int32_t, Override& o) { o.texture = handle; });
}

void RenderInstance::SetMaterialExtraPass(int32_t id, bool on, int32_t group) {
  ForMaterials(id, group, [&](int32_t, Override& o) { SetBit(o.meshFlags, kExtraPass, on); });
}

void RenderInstance::SetMaterialExtraPassOnly(int32_t id, bool on, int32_t group) {
  ForMaterials(id, group, [&](int32_t, Override& o) { SetBit(o.meshFlags, kExtraPassOnly, on); });
}

void RenderInstance::SetMaterialSortOffset(int32_t id, float value) {
  ForMaterialsExact(id, [&](int32_t i, Override& o) {
    o.sortOffset = value;
    RecomputePair(i);
  });
}

int32_t RenderInstance::GetRenderAnimFrameCount(int32_t id, int32_t group) const {
  if (model_ == nullptr) return 0;
  const uint32_t key = (static_cast<uint32_t>(id) & 0x7F) | (static_cast<uint32_t>(group) & 1) << 7;
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    if ((model_->GetMaterial(i).animId & 0xFF) == key) return model_->GetMaterial(i).frameCount;
  }
  return 0;
}

int32_t RenderInstance::GetRenderAnimFlags(int32_t id) const {
  if (model_ == nullptr) return kNoAnimFlags;
  for (int32_t i = 0; i < model_->GetMaterialCount(); ++i) {
    if ((model_->GetMaterial(i).animId & 0x7F) == static_cast<uint32_t>(id)) {
      return static_cast<int32_t>(model_->GetMaterial(i).flags);
    }
  }
  return kNoAnimFlags;
}

void RenderInstance::SetDrawMode(int32_t mode) {
  uint32_t drawMode = 0;
  if (mode == 1) {
    drawMode = model_ != nullptr && model_->IsUnlit() ? 0 : 5;
  } else if (mode == 2) {
    drawMode = 6;
  }
  flagWord_ = (flagWord_ & ~(0x7Fu << 16)) | drawMode << 16;
}

void RenderInstance::SetBounds(const Vector3* boxMin, const Vector3* boxMax) {
  if (bounds_ == nullptr) return;
  Vector3 lo, hi;
  model_->GetBounds(lo, hi);
  if (boxMin != nullptr && boxMax != nullptr) {
    lo = *boxMin;
    hi = *boxMax;
  }
  bounds_->boxMin = Vector4(lo.x, lo.y, lo.z, 1.0f);
  bounds_->boxMax = Vector4(hi.x, hi.y, hi.z, 1.0f);
}

void RenderInstance::SetSphere(const Vector3* centre, float radius) {
  if (bounds_ == nullptr) return;
  Vector3 c;
  float r = radius;
  if (centre != nullptr) {
    c = *centre;
  } else {
    model_->GetBoundingSphere(c, r);
  }
  bounds_->sphere = Vector4(c.x, c.y, c.z, r);
}

void RenderInstance::GetBounds(Vector3& boxMin, Vector3& boxMax) const {
  if (bounds_ != nullptr) {
    boxMin = Vector3(bounds_->boxMin.x, bounds_->boxMin.y, bounds_->boxMin.z);
    boxMax = Vector3(bounds_->boxMax.x, bounds_->boxMax.y, bounds_->boxMax.z);
  } else if (model_ != nullptr) {
    model_->GetBounds(boxMin, boxMax);
  }
}

int32_t RenderInstance::GetSphere(Vector3& centre, float& radius) const {
  if (bounds_ != nullptr) {
    centre = Vector3(bounds_->sphere.x, bounds_->sphere.y, bounds_->sphere.z);
    radius = bounds_->sphere.w;
  } else if (model_ != nullptr) {
    model_->GetBoundingSphere(centre, radius);
  }
  return 1;
}

void RenderInstance::Draw(const Matrix* matrices, int32_t count) {
  if (matrices == nullptr || count <= 0 || model_ == nullptr) return;
  Vector3 boxMin, boxMax;
  GetBounds(boxMin, boxMax);
  const int32_t clip = CullBox(matrices[0], boxMin, boxMax);
  if (clip == kCulled) return;
  DrawCulled(matrices, count, clip != kInside);
}

void RenderInstance::RecomputePair(int32_t i) {
  Override& p = Records()[i];
  const uint32_t m = model_->GetMaterial(i).flags;
  const uint16_t meshGs = model_->GetMesh(i).gsState;
  const uint16_t meshFlags = model_->GetMesh(i).flags;
  const uint32_t alphaP = Alpha(p.colourA);
  p.colourB = p.colourA;
  if ((m & 7) == 0 || i + 1 >= model_->GetMaterialCount()) {  // a single material
    const uint16_t blend = static_cast<uint16_t>(meshGs & 0xE);
    if (alphaP < 0x80) {
      p.gsState = static_cast<uint16_t>((p.gsState & 0xFFF1) | (blend != 0 ? blend : 4));
      p.meshFlags |= kBlendClass;
    } else {
      p.gsState = static_cast<uint16_t>((p.gsState & 0xFFF1) | blend);
      SetBlendClass(p.meshFlags, p.sortOffset != 0.0f ? 3 : (meshFlags & kBlendClass) >> 6);
    }
    return;
  }
  Override& q = Records()[i + 1];
  q.sortOffset = p.sortOffset;
  const uint32_t alphaQ = Alpha(q.colourA);
  const uint32_t product = alphaP * alphaQ >> 7;
  if ((m & 0x30) == 0x30) {
    p.colourB = q.colourB = WithAlpha(q.colourA, product);
    SetBit(p.meshFlags, kHidden, product == 0);
    SetBit(q.meshFlags, kHidden, product == 0);
  } else if ((m & 0x200) != 0) {
    q.colourB = WithAlpha(q.colourA, product);
  } else if ((m & 0x20) != 0 && alphaP < 0x80) {
    p.gsState = static_cast<uint16_t>((p.gsState & 0xDFF1) | 0x2004);
    p.meshFlags |= kBlendClass;
    q.meshFlags |= kHidden;
  } else if ((m & 0x20) != 0) {
    p.colourB = WithAlpha(p.colourA, alphaQ);
    q.colourB = q.colourA;
    p.gsState &= 0xDFF1;
    SetBit(q.meshFlags, kHidden, alphaQ == 0);
    SetBlendClass(p.meshFlags, p.sortOffset == 0.0f ? 0 : 3);
    SetBlendClass(q.meshFlags, p.sortOffset == 0.0f ? 1 : 3);
  } else {
    q.colourB = WithAlpha(q.colourA, product);
    if (alphaP < 0x80) p.gsState = static_cast<uint16_t>((p.gsState & 0xFFF1) | 4);
    const bool sorted = p.sortOffset != 0.0f || alphaP < 0x80;
    SetBlendClass(p.meshFlags, sorted ? 3 : 0);
    SetBlendClass(q.meshFlags, sorted ? 3 : 1);
  }
}

void RenderInstance::SetWaveInput(int32_t channel, const float* samples) {
  if (channel < 0 || channel >= kWaveInputs || samples == nullptr) return;
  for (int32_t i = 0; i < kWaveSamples; ++i) waveInputs_[channel][i] = samples[i];
}

const float* RenderInstance::GetWaveInput(int32_t channel) const {
  return channel >= 0 && channel < kWaveInputs ? waveInputs_[channel] : nullptr;
}

}  // namespace vrk
