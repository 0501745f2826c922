#include "render/models/RenderModel.h"

#include <cstring>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "render/textures/Texture.h"

namespace vrk {

namespace {

constexpr uint32_t kTagIdMask = 0xF0000000;
constexpr uint32_t kTagCnt = 0x10000000;
constexpr uint32_t kTagRef = 0x30000000;
constexpr uint32_t kTagRet = 0x60000000;
constexpr uint32_t kTagCountMask = 0x7FFF;

uint64_t Align16(uint64_t at) { return (at + 15) & ~uint64_t{15}; }

uint32_t WhiteHandle() {
  PS2RenderDevice* device = GetRenderDevice();
  Texture* white = device != nullptr ? device->GetWhiteTexture() : nullptr;
  return white != nullptr ? console::ToAddr(white->GetHandle()) : 0;
}

}  // namespace

void* RenderModel::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void RenderModel::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

RenderModel* RenderModel::Create(const uint8_t* image, uint32_t size, Texture* const* textures,
                                 const RenderModel* source) {
  if (image == nullptr || size < sizeof(ModelHeader)) {
    ReportError("RenderModel: an image of %u bytes is shorter than its header\n", image ? size : 0);
    return nullptr;
  }
  RenderModel* model = new RenderModel();
  if (model == nullptr) return nullptr;
  model->image_ = static_cast<uint8_t*>(AllocRender(size, 16, kCategory));
  if (model->image_ == nullptr) {
    ReportError("RenderModel: no memory for an image of %u bytes\n", size);
    delete model;
    return nullptr;
  }
  std::memcpy(model->image_, image, size);
  model->size_ = size;
  if (!model->Build(source, textures)) {
    delete model;
    return nullptr;
  }
  return model;
}

RenderModel::~RenderModel() { FreeRender(image_); }

uint32_t RenderModel::MemorySize() const { return RenderBlockSize(image_) + sizeof(*this); }

bool RenderModel::Build(const RenderModel* source, Texture* const* textures) {
  const ModelHeader& header = GetHeader();
  base_ = source != nullptr ? source->image_ : image_;
  baseSize_ = source != nullptr ? source->size_ : size_;
  const int32_t kind = header.kind;
  if (kind < kModelRigid || kind > kModelChunked) return true;  // an empty model: nothing is drawn
  if (source != nullptr && (source->GetKind() != kind || source->meshCount_ < header.meshCount)) {
    ReportError("RenderModel: a kind-%d image of %u meshes cannot share a kind-%d model of %d meshes\n", kind,
                header.meshCount, source->GetKind(), source->meshCount_);
    return false;
  }
  meshCount_ = header.meshCount;
  meshes_ = reinterpret_cast<ModelMesh*>(image_ + sizeof(ModelHeader));
  const uint64_t at = sizeof(ModelHeader) + uint64_t{header.meshCount} * sizeof(ModelMesh);
  if (at > size_) {
    ReportError("RenderModel: the mesh table of %u meshes overruns a %u-byte image\n", header.meshCount, size_);
    return false;
  }
  bool built = false;
  if (kind == kModelSkinned) {
    uint64_t records = 0;
    for (int32_t i = 0; i < meshCount_; ++i) {
      if ((meshes_[i].flags & kMeshShared) == 0) {
        records += meshes_[i].chain;
      } else if (meshes_[i].chain > records) {
        ReportError("RenderModel: shared mesh %d reuses %u sub-blocks where %llu precede it\n", i,
                    meshes_[i].chain, static_cast<unsigned long long>(records));
        return false;
      }
    }
    built = BuildSubBlocks(at, records, source);
  } else if (kind == kModelChunked) {
    uint64_t records = 0;
    for (int32_t i = 0; i < meshCount_; ++i) records += meshes_[i].chain;
    built = BuildChunks(at, records, source);
  } else {
    uint64_t chains = at;
    if (source == nullptr && !TakeTables(at, &chains)) return false;
    built = BuildMeshChains(Align16(chains));
  }
  if (!built) return false;
  if (source != nullptr) {
    materials_ = source->materials_;
    textures_ = source->textures_;
    textureCount_ = source->textureCount_;
    if (ranges_ == nullptr && (header.flags & kModelDistanceRanges) != 0) ranges_ = source->ranges_;
  } else {
    FillTextures(textures);
  }
  return true;
}

bool RenderModel::TakeTables(uint64_t at, uint64_t* end) {
  const ModelHeader& header = GetHeader();
  materials_ = reinterpret_cast<const ModelMaterial*>(image_ + at);
  at += uint64_t{header.meshCount} * sizeof(ModelMaterial);
  textures_ = reinterpret_cast<uint32_t*>(image_ + at);
  textureCount_ = header.textureCount;
  at += uint64_t{header.textureCount} * 4;
  if (header.kind != kModelChunked && (header.flags & kModelDistanceRanges) != 0) {
    ranges_ = reinterpret_cast<const ModelDistanceRange*>(image_ + at);
    at += uint64_t{header.meshCount} * sizeof(ModelDistanceRange);
  }
  if (at > size_) {
    ReportError("RenderModel: the material and texture tables overrun a %u-byte image\n", size_);
    return false;
  }
  *end = at;
  return true;
}

bool RenderModel::BuildMeshChains(uint64_t chains) {
  const uint32_t base = console::ToAddr(base_);
  for (int32_t i = 0; i < meshCount_; ++i) {
    ModelMesh& mesh = meshes_[i];
    if ((mesh.flags & kMeshShared) != 0) {
      if (mesh.chain % 16 != 0 || uint64_t{mesh.chain} + 16 > baseSize_) {
        ReportError("RenderModel: shared mesh %d names offset %u outside its %u-byte base image\n", i, mesh.chain,
                    baseSize_);
        return false;
      }
      mesh.chain += base;
      continue;
    }
    mesh.chain = console::ToAddr(image_) + static_cast<uint32_t>(chains);
    if (!RelocateChain(&chains)) return false;
  }
  return true;
}

bool RenderModel::BuildSubBlocks(uint64_t at, uint64_t records, const RenderModel* source) {
  const ModelHeader& header = GetHeader();
  if (at + records * sizeof(ModelSubBlock) > size_) {
    ReportError("RenderModel: %llu sub-block records overrun a %u-byte image\n",
                static_cast<unsigned long long>(records), size_);
    return false;
  }
  subBlocks_ = reinterpret_cast<ModelSubBlock*>(image_ + at);
  recordCount_ = static_cast<int32_t>(records);
  at += records * sizeof(ModelSubBlock);
  uint64_t chains = at;
  if (source != nullptr) {
    boneTable_ = source->boneTable_;
    boneCount_ = source->boneCount_;
  } else {
    boneTable_ = reinterpret_cast<const uint32_t*>(image_ + at);
    boneCount_ = header.boneCount;
    if (!TakeTables(at + uint64_t{header.boneCount} * 4, &chains)) return false;
  }
  chains = Align16(chains);
  for (int32_t r = 0; r < recordCount_; ++r) {
    ModelSubBlock& block = subBlocks_[r];
    for (uint16_t bone : block.bones) {
      if (bone == kSubBlockBonesEnd) break;
      if (bone >= boneCount_) {
        ReportError("RenderModel: sub-block %d names bone %u of a model with %d bones\n", r, bone, boneCount_);
        return false;
      }
    }
    block.chain = console::ToAddr(image_) + static_cast<uint32_t>(chains);
    if (!RelocateChain(&chains)) return false;
  }
  return true;
}

bool RenderModel::BuildChunks(uint64_t at, uint64_t records, const RenderModel* source) {
  if (at + records * sizeof(ModelChunk) > size_) {
    ReportError("RenderModel: %llu chunk records overrun a %u-byte image\n", static_cast<unsigned long long>(records),
                size_);
    return false;
  }
  chunks_ = reinterpret_cast<ModelChunk*>(image_ + at);
  recordCount_ = static_cast<int32_t>(records);
  at += records * sizeof(ModelChunk);
  uint64_t chains = at;
  if (source == nullptr && !TakeTables(at, &chains)) return false;
  chains = Align16(chains);
  for (int32_t r = 0; r < recordCount_; ++r) {
    chunks_[r].chain = console::ToAddr(image_) + static_cast<uint32_t>(chains);
    if (!RelocateChain(&chains)) return false;
  }
  return true;
}

bool RenderModel::RelocateChain(uint64_t* at) {
  const uint32_t base = console::ToAddr(base_);
  for (;;) {
    if (*at + 16 > size_) {
      ReportError("RenderModel: error while remapping pointers: a chain runs past the end of a %u-byte image\n",
                  size_);
      return false;
    }
    uint32_t* q = reinterpret_cast<uint32_t*>(image_ + *at);
    const uint32_t id = q[0] & kTagIdMask;
    const uint64_t count = q[0] & kTagCountMask;
    if (id == kTagRef) {
      if (q[1] % 16 != 0 || uint64_t{q[1]} + count * 16 > baseSize_) {
        ReportError("RenderModel: error while remapping pointers: the reference at byte %llu names %llu bytes at "
                    "offset %u of a %u-byte image\n",
                    static_cast<unsigned long long>(*at), static_cast<unsigned long long>(count * 16), q[1],
                    baseSize_);
        return false;
      }
      q[1] += base;
      *at += 16;
    } else if (id == kTagCnt || id == kTagRet) {
      *at += (count + 1) * 16;
      if (id == kTagRet) break;
    } else {
      ReportError("RenderModel: error while remapping pointers: tag 0x%08x at byte %llu is not cnt, ref or ret\n",
                  q[0], static_cast<unsigned long long>(*at));
      return false;
    }
  }
  if (*at > size_) {
    ReportError("RenderModel: error while remapping pointers: a chain runs past the end of a %u-byte image\n",
                size_);
    return false;
  }
  return true;
}

void RenderModel::FillTextures(Texture* const* textures) {
  const uint32_t white = WhiteHandle();
  for (int32_t i = 0; i < textureCount_; ++i) {
    Texture* texture = textures != nullptr ? textures[i] : nullptr;
    textures_[i] = texture != nullptr ? console::ToAddr(texture->GetHandle()) : white;
  }
}

uint32_t RenderModel::GetTextureHandle(int32_t index) const {
  return index >= 0 && index < textureCount_ ? textures_[index] : WhiteHandle();
}

uint32_t RenderModel::GetBoneIndex(int32_t i) const {
  return GetKind() == kModelSkinned && i >= 0 && i < boneCount_ ? boneTable_[i] : 0;
}

uint32_t RenderModel::GetCaps() const {
  uint32_t caps = 0;
  if (GetKind() == kModelSkinned) caps |= 16;
  if (GetKind() == kModelThreeMatrix) caps |= 4;
  if (!IsUnlit()) caps |= 9;
  if ((GetFlags() & kModelDisplaced) != 0) caps |= 2;
  return caps;
}

int32_t RenderModel::GetBoundingSphere(Vector3& centre, float& radius) const {
  const ModelHeader& h = GetHeader();
  centre = Vector3((h.boundsMin[0] + h.boundsMax[0]) * 0.5f, (h.boundsMin[1] + h.boundsMax[1]) * 0.5f,
                   (h.boundsMin[2] + h.boundsMax[2]) * 0.5f);
  radius = h.radius;
  return 1;
}

void RenderModel::GetBounds(Vector3& boxMin, Vector3& boxMax) const {
  const ModelHeader& h = GetHeader();
  boxMin = Vector3(h.boundsMin[0], h.boundsMin[1], h.boundsMin[2]);
  boxMax = Vector3(h.boundsMax[0], h.boundsMax[1], h.boundsMax[2]);
}

RenderModel* CreateRenderModel(const uint8_t* image, uint32_t size, Texture* const* textures,
                               const RenderModel* source) {
  return RenderModel::Create(image, size, textures, source);
}

}  // namespace vrk
