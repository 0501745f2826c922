#include "tools/RenderModelWriter.h"

#include <cstring>
#include <set>

namespace tools {

namespace {

class Bytes {
 public:
  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void Align16() { Zeros((16 - out_.size() % 16) % 16); }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

constexpr uint16_t kMeshShared = 0x20;
constexpr uint32_t kDistanceRanges = 0x40;
constexpr uint32_t kRetTag = 0x60000000;

}  // namespace

std::vector<uint8_t> WriteRenderModel(const RenderModelImage& image) {
  Bytes b;
  const size_t meshCount = image.meshes.size();
  b.U8(image.kind);
  b.U8(static_cast<uint32_t>(image.bones.size()));
  b.U8(static_cast<uint32_t>(meshCount));
  b.U8(image.renderAnimCount);
  b.U16(0);
  b.U16(image.textureCount);
  b.U32(image.flags);
  b.F32(image.headerValue);
  for (float f : image.boundsMin) b.F32(f);
  b.F32(image.radius);
  for (float f : image.boundsMax) b.F32(f);
  b.U32(0);
  for (int i = 0; i < 4; ++i) b.F32(1.0f);  // vertex scale

  size_t chains = 0;
  for (const RenderModelMesh& m : image.meshes) {
    b.U16(m.flags);
    b.U16(m.gsState);
    b.F32(m.depthBias);
    b.U32(image.kind == 2 || image.kind == 4 ? m.count : 0);
    if (image.kind == 2 && (m.flags & kMeshShared) == 0) chains += m.count;
    if (image.kind == 4) chains += m.count;
    if ((image.kind == 1 || image.kind == 3) && (m.flags & kMeshShared) == 0) ++chains;
  }
  if (image.kind == 2) {
    for (size_t i = 0; i < chains; ++i) {
      b.U32(0);        // chain address, filled in at load
      b.U16(0xFFFF);   // no bones
      b.Zeros(62);
    }
    for (uint32_t bone : image.bones) b.U32(bone);
  }
  if (image.kind == 4) {
    for (size_t i = 0; i < chains; ++i) {
      for (int16_t v : {-1, -1, -1, 1, 1, 1}) b.U16(static_cast<uint16_t>(v));
      b.U32(0);
    }
  }
  for (size_t i = 0; i < meshCount; ++i) {
    const RenderModelMaterial m = i < image.materials.size() ? image.materials[i] : RenderModelMaterial{};
    b.U32(m.colour);
    b.U16(m.textureIndex);
    b.U16(m.frameCount);
    b.U32(m.animId);
    b.U32(m.flags);
  }
  b.Zeros(size_t{image.textureCount} * 4);
  if (image.kind != 4 && (image.flags & kDistanceRanges) != 0) {
    for (size_t i = 0; i < meshCount; ++i) {
      b.F32(0.0f);
      b.F32(1000.0f);
    }
  }
  b.Align16();
  for (size_t i = 0; i < chains; ++i) {
    b.U32(kRetTag);
    b.Zeros(12);
  }
  return std::move(b.Out());
}

RenderModelImage AnimatedRigidModel(const std::vector<RenderAnimMaterial>& anims) {
  RenderModelImage image;
  std::set<uint8_t> ids;
  uint16_t texture = 0;
  for (const RenderAnimMaterial& a : anims) {
    image.meshes.push_back(RenderModelMesh{});
    RenderModelMaterial m;
    m.textureIndex = texture;
    m.frameCount = a.frames;
    m.animId = static_cast<uint8_t>((a.id & 0x7F) | (a.group & 1) << 7);
    m.flags = a.flags;
    image.materials.push_back(m);
    texture = static_cast<uint16_t>(texture + a.frames);
    ids.insert(a.id);
  }
  image.renderAnimCount = static_cast<uint8_t>(ids.size());
  image.textureCount = texture;
  return image;
}

}  // namespace tools
