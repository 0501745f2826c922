// A render model: the drawable form of one model part. It owns a copy of the
// model image (ModelImage.h) in render memory and uses it in place: at
// construction the DMA chains' addresses are relocated to where the image
// lies, so that mesh packets can call the chains as they stand, and the
// texture table is filled with the handles of the model's textures. Render
// instances draw it any number of times; it never changes afterwards.
//
// A model may be built against a source model (a variant): it then shares
// the source's materials, bone table and texture table, and its chain and
// reference addresses are relative to the source's image. The source must
// outlive the variant.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "render/models/ModelImage.h"
#include "render/device/RenderDevice.h"

namespace vrk {

class Texture;

class RenderModel : public RenderDeviceObject {
 public:
  static constexpr MemCategory kCategory = kMemRModel;

  // The model of the size bytes at image (copied into render memory).
  // textures: textureCount texture objects, any of them (or the whole array)
  // null for the device's white texture. Null, with one report, when the
  // image is not a valid model image.
  static RenderModel* Create(const uint8_t* image, uint32_t size, Texture* const* textures,
                             const RenderModel* source);
  ~RenderModel() override;
  RenderModel(const RenderModel&) = delete;
  RenderModel& operator=(const RenderModel&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Release (inherited) defers the deletion until no frame uses the model.
  uint32_t MemorySize() const override;

  const uint8_t* GetImage() const { return image_; }
  uint32_t GetImageSize() const { return size_; }
  // The image that chain and reference addresses are relative to.
  const uint8_t* GetBase() const { return base_; }
  uint32_t GetBaseSize() const { return baseSize_; }
  const ModelHeader& GetHeader() const { return *reinterpret_cast<const ModelHeader*>(image_); }
  int32_t GetKind() const { return image_[0]; }
  uint32_t GetFlags() const { return GetHeader().flags; }
  bool IsUnlit() const { return (GetFlags() & kModelUnlit) != 0; }

  // Meshes (none for kinds the renderer does not draw).
  int32_t GetMeshCount() const { return meshCount_; }
  const ModelMesh& GetMesh(int32_t i) const { return meshes_[i]; }
  // Materials: one per mesh, or none.
  int32_t GetMaterialCount() const { return materials_ != nullptr ? meshCount_ : 0; }
  const ModelMaterial& GetMaterial(int32_t i) const { return materials_[i]; }
  // The texture table (handle addresses) and its length.
  int32_t GetTextureCount() const { return textureCount_; }
  // Sets the texture table: entry i from textures[i], the white texture
  // where that is null; textures holds GetTextureCount() entries.
  void FillTextures(Texture* const* textures);
  // Texture-table entry index; the white texture's handle (or 0 without a
  // device) for an index outside the table.
  uint32_t GetTextureHandle(int32_t index) const;
  // The mesh's distance range, or null when the image has none.
  const ModelDistanceRange* GetDistanceRange(int32_t i) const {
    return ranges_ != nullptr ? &ranges_[i] : nullptr;
  }
  // Skinned: the sub-block records; chunked: the chunk records (all meshes
  // in order) and their number.
  const ModelSubBlock* GetSubBlocks() const { return subBlocks_; }
  const ModelChunk* GetChunks() const { return chunks_; }
  int32_t GetRecordCount() const { return recordCount_; }

  // Skinned models only: the bone count and the skeleton matrix used by
  // model bone i (0 for other kinds or a bone out of range).
  int32_t GetBoneCount() const { return GetKind() == kModelSkinned ? boneCount_ : 0; }
  uint32_t GetBoneIndex(int32_t i) const;
  int32_t GetRenderAnimCount() const { return GetHeader().renderAnimCount; }
  // 16 skinned, 4 three-matrix, 9 lit, 2 displaced.
  uint32_t GetCaps() const;
  float GetHeaderValue() const { return GetHeader().value; }
  // The sphere around the box centre; returns 1.
  int32_t GetBoundingSphere(Vector3& centre, float& radius) const;
  void GetBounds(Vector3& boxMin, Vector3& boxMax) const;

 private:
  RenderModel() = default;
  // Reads the tables and relocates the chains; false (with a report) for an
  // image that is not valid.
  bool Build(const RenderModel* source, Texture* const* textures);
  bool BuildMeshChains(uint64_t chains);
  bool BuildSubBlocks(uint64_t at, uint64_t records, const RenderModel* source);
  bool BuildChunks(uint64_t at, uint64_t records, const RenderModel* source);
  // Relocates the chain at offset *at of the image; *at becomes the offset
  // of the next chain. False (with a report) for a tag the chains may not
  // hold, or one that leaves the image.
  bool RelocateChain(uint64_t* at);
  // Takes the materials, texture table and ranges that start at offset at.
  bool TakeTables(uint64_t at, uint64_t* end);

  uint8_t* image_ = nullptr;
  uint32_t size_ = 0;
  const uint8_t* base_ = nullptr;
  uint32_t baseSize_ = 0;
  int32_t meshCount_ = 0;
  ModelMesh* meshes_ = nullptr;
  ModelSubBlock* subBlocks_ = nullptr;
  ModelChunk* chunks_ = nullptr;
  int32_t recordCount_ = 0;
  const uint32_t* boneTable_ = nullptr;
  int32_t boneCount_ = 0;
  const ModelMaterial* materials_ = nullptr;  // the texture table follows
  uint32_t* textures_ = nullptr;
  int32_t textureCount_ = 0;
  const ModelDistanceRange* ranges_ = nullptr;
};

// The render device's model creation (see RenderModel::Create).
RenderModel* CreateRenderModel(const uint8_t* image, uint32_t size, Texture* const* textures,
                               const RenderModel* source);

}  // namespace vrk
