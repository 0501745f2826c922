// A render model: the drawable form of one model part, built from a model
// image (a 64-byte header, the mesh table, the per-kind records, the bone
// table of skinned models, the material table and the texture table, then
// the meshes' DMA chains). The model keeps its own copy of the image and
// reads its tables from it; render instances draw it any number of times.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {

class RenderModel : public CategoryAllocated<RenderModel> {
 public:
  static constexpr MemCategory kCategory = kMemRModel;
  static constexpr uint32_t kHeaderSize = 64;
  static constexpr uint32_t kMeshEntrySize = 12;
  static constexpr uint32_t kMaterialSize = 16;
  static constexpr uint32_t kSubBlockSize = 68;
  static constexpr uint32_t kChunkSize = 16;
  static constexpr uint32_t kDistanceRangeSize = 8;

  enum Kind : uint8_t { kRigid = 1, kSkinned = 2, kThreeMatrix = 3, kChunked = 4 };
  enum HeaderFlag : uint32_t {
    kFogable = 0x01,
    kUnlit = 0x02,
    kScreenScaled = 0x04,
    kDisplaced = 0x08,
    kFacesCameraZ = 0x10,
    kFacesCamera = 0x20,
    kDistanceRanges = 0x40,
  };
  // Mesh flag: the mesh reuses the chain (or sub-blocks) of another.
  static constexpr uint16_t kMeshShared = 0x20;

  struct Mesh {
    uint16_t flags = 0;
    uint16_t gsState = 0;
    float depthBias = 0.0f;
    uint32_t chainOrCount = 0;  // kinds 2 and 4: sub-block or chunk count
  };
  struct Material {
    uint32_t colour = 0;  // RGBA bytes, red first, 0x80 = 1.0
    uint16_t textureIndex = 0;
    uint16_t frameCount = 0;
    uint8_t animId = 0;  // bits 0-6 animation id, bit 7 group
    uint32_t flags = 0;  // bits 0-2 pairing kind, 4-5 and 9 pair colour rules
  };

  // The model of image (size bytes, copied), sharing the materials and bone
  // table of source when one is given. Null, with a report on stderr, when
  // the image is shorter than its header and tables say.
  static RenderModel* Create(const uint8_t* image, uint32_t size, const RenderModel* source);
  ~RenderModel() = default;
  RenderModel(const RenderModel&) = delete;
  RenderModel& operator=(const RenderModel&) = delete;

  // Deletes the model (no frame holds it here).
  void Release() { delete this; }

  int32_t GetKind() const { return kind_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsUnlit() const { return (flags_ & kUnlit) != 0; }
  int32_t GetMeshCount() const { return meshes_.GetCount(); }
  const Mesh& GetMesh(int32_t i) const { return meshes_[i]; }
  // Materials: one per mesh (empty for kinds without materials).
  int32_t GetMaterialCount() const { return materials_.GetCount(); }
  const Material& GetMaterial(int32_t i) const { return materials_[i]; }
  int32_t GetRenderAnimCount() const { return renderAnimCount_; }
  int32_t GetTextureCount() const { return textureCount_; }
  // Skinned models only: the bone count and the skeleton matrix used by
  // model bone i (0 for other kinds or a bone out of range).
  int32_t GetBoneCount() const { return kind_ == kSkinned ? bones_.GetCount() : 0; }
  uint32_t GetBoneIndex(int32_t i) const;
  // 16 skinned, 4 three-matrix, 9 lit, 2 displaced.
  uint32_t GetCaps() const;
  float GetHeaderValue() const { return headerValue_; }
  void GetBoundingSphere(Vector3& centre, float& radius) const;
  void GetBounds(Vector3& boxMin, Vector3& boxMax) const {
    boxMin = boundsMin_;
    boxMax = boundsMax_;
  }
  const Array<uint8_t>& GetImage() const { return image_; }

 private:
  RenderModel() = default;
  // Reads the header and tables from image_; false when they overrun it.
  bool ReadTables(const RenderModel* source);

  Array<uint8_t> image_{kCategory};
  uint8_t kind_ = 0;
  uint32_t flags_ = 0;
  int32_t renderAnimCount_ = 0;
  int32_t textureCount_ = 0;
  float headerValue_ = 0.0f;
  float radius_ = 0.0f;
  Vector3 boundsMin_, boundsMax_;
  Array<Mesh> meshes_{kCategory};
  Array<Material> materials_{kCategory};
  Array<uint32_t> bones_{kCategory};
};

// The render device's model creation: the model of image, or null.
RenderModel* CreateRenderModel(const uint8_t* image, uint32_t size, const RenderModel* source);

}  // namespace vrk
