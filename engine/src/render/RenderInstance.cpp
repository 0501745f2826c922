#include "render/RenderInstance.h"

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

}  // namespace

RenderInstance* CreateRenderInstance(RenderModel* model) { return new RenderInstance(model); }

bool RenderInstance::EnsureOverrides() {
  if (model_ == nullptr) return false;
  const int32_t count = model_->GetMaterialCount();
  if (overrides_.GetCount() == count) return count > 0;
  for (int32_t i = overrides_.GetCount(); i < count; ++i) {
    const RenderModel::Material& material = model_->GetMaterial(i);
    Override o;
    o.colourA = o.colourB = material.colour;
    o.texture = material.textureIndex;
    if (i < model_->GetMeshCount()) {
      o.gsState = model_->GetMesh(i).gsState;
      o.meshFlags = model_->GetMesh(i).flags;
    }
    if (overrides_.Add(o) == i) return false;  // no memory: the block stays incomplete
  }
  return count > 0;
}

const RenderInstance::Override* RenderInstance::GetOverride(int32_t i) const {
  return i >= 0 && i < overrides_.GetCount() ? &overrides_[i] : nullptr;
}

template <class F>
void RenderInstance::ForMaterials(int32_t id, int32_t group, F f) {
  if (!EnsureOverrides()) return;
  const uint32_t key = (static_cast<uint32_t>(id) & 0x7F) | (static_cast<uint32_t>(group) & 1) << 7;
  const uint32_t mask = id == -1 ? 0x80 : 0xFF;
  for (int32_t i = 0; i < overrides_.GetCount(); ++i) {
    if ((model_->GetMaterial(i).animId & mask) == (key & mask)) f(i, overrides_[i]);
  }
}

template <class F>
void RenderInstance::ForMaterialsExact(int32_t id, F f) {
  if (!EnsureOverrides()) return;
  for (int32_t i = 0; i < overrides_.GetCount(); ++i) {
    const uint8_t animId = model_->GetMaterial(i).animId;
    if (id == -1 ? (animId & 0x80) == 0 : animId == static_cast<uint32_t>(id)) f(i, overrides_[i]);
  }
}

void RenderInstance::SetMaterialUVOffset(int32_t id, int32_t group, float u, float v) {
  const uint32_t word = Fixed12(v) << 16 | Fixed12(u);
  ForMaterials(id, group, [&](int32_t, Override& o) { o.uvOffset = word; });
}

void RenderInstance::GetMaterialUVOffset(int32_t id, float& u, float& v, int32_t group) const {
  u = v = 0.0f;
  if (overrides_.IsEmpty()) return;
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
  if (overrides_.IsEmpty()) return;
  const_cast<RenderInstance*>(this)->ForMaterials(id, group, [&](int32_t, Override& o) {
    r = static_cast<float>(o.colourA & 0xFF) / 128.0f;
    g = static_cast<float>(o.colourA >> 8 & 0xFF) / 128.0f;
    b = static_cast<float>(o.colourA >> 16 & 0xFF) / 128.0f;
    a = static_cast<float>(Alpha(o.colourA)) / 128.0f;
  });
}

void RenderInstance::SetMaterialFrame(int32_t id, int32_t frame, int32_t group) {
  ForMaterials(id, group, [&](int32_t i, Override& o) {
    const RenderModel::Material& material = model_->GetMaterial(i);
    if (frame >= 0 && frame < material.frameCount) o.texture = material.textureIndex + frame;
  });
}

void RenderInstance::SetMaterialWrites(int32_t id, bool writeColour, bool writeAlpha) {
  auto apply = [&](Override& o) {
    SetBit(o.gsState, 0x100, !writeColour);
    SetBit(o.gsState, 0x200, !writeAlpha);
  };
  ForMaterialsExact(id, [&](int32_t i, Override& o) {
    const uint32_t combine = model_->GetMaterial(i).flags & 0x30;
    const bool hasPartner = i + 1 < overrides_.GetCount();
    if (combine == 0 || combine == 0x20) apply(o);
    if ((combine == 0x30 || combine == 0x20) && hasPartner) apply(overrides_[i + 1]);
  });
}

void RenderInstance::SetMaterialDepthFlag(int32_t id, bool on) {
  if (!EnsureOverrides()) return;
  for (int32_t i = 0; i < overrides_.GetCount(); ++i) {
    if (id == -1 || model_->GetMaterial(i).animId == static_cast<uint32_t>(id)) {
      SetBit(overrides_[i].gsState, 0x400, !on);
    }
  }
}

void RenderInstance::SetReversedFacing(bool on) { SetBit(vuFlags_, kReversedFacing, on); }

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
    if (model_->GetMaterial(i).animId == key) return model_->GetMaterial(i).frameCount;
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
  if (mode == 1) {
    drawMode_ = model_ != nullptr && model_->IsUnlit() ? 0 : 5;
  } else {
    drawMode_ = mode == 2 ? 6 : 0;
  }
}

void RenderInstance::Draw(const Matrix* matrices) {
  if (matrices == nullptr) return;
  drawnMatrices_ = matrices;
  drawnFirst_ = matrices[0];
  ++drawCount_;
}

void RenderInstance::RecomputePair(int32_t i) {
  Override& p = overrides_[i];
  const uint32_t m = model_->GetMaterial(i).flags;
  const uint16_t meshGs = i < model_->GetMeshCount() ? model_->GetMesh(i).gsState : 0;
  const uint16_t meshFlags = i < model_->GetMeshCount() ? model_->GetMesh(i).flags : 0;
  const uint32_t alphaP = Alpha(p.colourA);
  p.colourB = p.colourA;
  if ((m & 7) == 0 || i + 1 >= overrides_.GetCount()) {  // a single material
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
  Override& q = overrides_[i + 1];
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

}  // namespace vrk
