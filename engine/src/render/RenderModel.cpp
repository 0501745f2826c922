#include "render/RenderModel.h"

#include <cstdio>
#include <cstring>

namespace vrk {

namespace {

// Little-endian readers over the image; the caller has checked the range.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
Vector3 Vec3(const uint8_t* p) { return Vector3(F32(p), F32(p + 4), F32(p + 8)); }

}  // namespace

RenderModel* RenderModel::Create(const uint8_t* image, uint32_t size, const RenderModel* source) {
  if (image == nullptr || size < kHeaderSize) {
    std::fprintf(stderr, "RenderModel: image of %u bytes is shorter than its header\n", size);
    return nullptr;
  }
  RenderModel* model = new RenderModel();
  if (model == nullptr) return nullptr;
  if (!model->image_.Resize(static_cast<int>(size))) {
    delete model;
    return nullptr;
  }
  std::memcpy(model->image_.begin(), image, size);
  if (!model->ReadTables(source)) {
    std::fprintf(stderr, "RenderModel: the tables of a kind-%u image overrun its %u bytes\n", image[0], size);
    delete model;
    return nullptr;
  }
  return model;
}

bool RenderModel::ReadTables(const RenderModel* source) {
  const uint8_t* p = image_.begin();
  const uint64_t size = static_cast<uint64_t>(image_.GetCount());
  kind_ = p[0];
  const uint32_t boneCount = p[1];
  const uint32_t meshCount = p[2];
  renderAnimCount_ = p[3];
  textureCount_ = U16(p + 6);
  flags_ = U32(p + 8);
  headerValue_ = F32(p + 12);
  boundsMin_ = Vec3(p + 16);
  radius_ = F32(p + 28);
  boundsMax_ = Vec3(p + 32);
  if (kind_ < kRigid || kind_ > kChunked) return true;  // an empty model: nothing the renderer uses

  uint64_t at = kHeaderSize + uint64_t{meshCount} * kMeshEntrySize;
  if (at > size) return false;
  uint64_t records = 0;  // sub-block or chunk records after the mesh table
  for (uint32_t i = 0; i < meshCount; ++i) {
    const uint8_t* e = p + kHeaderSize + i * kMeshEntrySize;
    Mesh mesh{U16(e), U16(e + 2), F32(e + 4), U32(e + 8)};
    if (kind_ == kSkinned && (mesh.flags & kMeshShared) == 0) records += mesh.chainOrCount;
    if (kind_ == kChunked) records += mesh.chainOrCount;
    meshes_.Add(mesh);
  }
  if (kind_ == kSkinned) at += records * kSubBlockSize;
  if (kind_ == kChunked) at += records * kChunkSize;
  if (at > size) return false;

  if (source != nullptr) {  // a variant: the source's bones and materials
    bones_ = source->bones_;
    materials_ = source->materials_;
    return true;
  }
  if (kind_ == kSkinned) {
    if (at + uint64_t{boneCount} * 4 > size) return false;
    for (uint32_t i = 0; i < boneCount; ++i) bones_.Add(U32(p + at + i * 4));
    at += uint64_t{boneCount} * 4;
  }
  uint64_t end = at + uint64_t{meshCount} * kMaterialSize + uint64_t{static_cast<uint32_t>(textureCount_)} * 4;
  if (kind_ != kChunked && (flags_ & kDistanceRanges) != 0) end += uint64_t{meshCount} * kDistanceRangeSize;
  if (end > size) return false;
  for (uint32_t i = 0; i < meshCount; ++i) {
    const uint8_t* m = p + at + i * kMaterialSize;
    materials_.Add(Material{U32(m), U16(m + 4), U16(m + 6), m[8], U32(m + 12)});
  }
  return true;
}

uint32_t RenderModel::GetBoneIndex(int32_t i) const {
  return kind_ == kSkinned && i >= 0 && i < bones_.GetCount() ? bones_[i] : 0;
}

uint32_t RenderModel::GetCaps() const {
  uint32_t caps = 0;
  if (kind_ == kSkinned) caps |= 16;
  if (kind_ == kThreeMatrix) caps |= 4;
  if (!IsUnlit()) caps |= 9;
  if ((flags_ & kDisplaced) != 0) caps |= 2;
  return caps;
}

void RenderModel::GetBoundingSphere(Vector3& centre, float& radius) const {
  centre = Vector3((boundsMin_.x + boundsMax_.x) * 0.5f, (boundsMin_.y + boundsMax_.y) * 0.5f,
                   (boundsMin_.z + boundsMax_.z) * 0.5f);
  radius = radius_;
}

RenderModel* CreateRenderModel(const uint8_t* image, uint32_t size, const RenderModel* source) {
  return RenderModel::Create(image, size, source);
}

}  // namespace vrk
