// The drawable instance of a model set: one of the set's models (the
// current model), split into up to seven parts, each drawn through its own
// render instance, with an optional skeleton instance that poses the parts'
// bones and a world transform. Creatures, weapons, HUD and UI elements that
// show 3D models embed one. Update chooses the level of detail, runs the
// part's render-animation tracks and the skeleton's render animations,
// builds the bone matrices and hands the selected part to the renderer.
//
// Render animations are the material animations of the parts' render
// instances, addressed by number (-1: all of them) and channel (the
// material group).
#pragma once
#include <cstdint>

#include "anim/AnimationInst.h"
#include "anim/ModelAnimQueue.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "render/models/RenderInstance.h"
#include "world/models/Model.h"

namespace vrk {

class ModelSetInst : public RenderAnimTarget {
 public:
  static constexpr MemCategory kCategory = kMemRenderInst;
  static constexpr int32_t kAllAnims = -1;
  static constexpr int32_t kMaxParts = ModelSetModel::kMaxParts;
  // Bone matrices of the stack fallback when the owner supplies no buffer.
  static constexpr int32_t kMaxLocalBones = 256;
  // A level-of-detail value whose fraction reaches this marks a part that
  // mode-1 colours leave alone (and that starts with colour zero).
  static constexpr float kColourExemptFraction = 0.09f;
  static constexpr float kMaxColour = 1.992f;

  enum Flag : uint32_t {
    kLodFixed = 1u << 0,
    kLodShift = 1,
    kLodMask = 7u << kLodShift,
    kModelShift = 4,
    kModelMask = 7u << kModelShift,
    kPartOption = 1u << 7,
    kPartCountShift = 8,
    kPartCountMask = 7u << kPartCountShift,
    kOwnsBoneMatrices = 1u << 11,
    kModelOverride = 1u << 12,
  };

  using Marker = ModelPoint;

  // A replacement render model for one part: made from source data (a
  // render model image) on demand.
  struct PartOverride {
    const uint8_t* source = nullptr;
    uint32_t sourceSize = 0;
    RenderModel* renderModel = nullptr;
  };
  using PartOverrides = Array<PartOverride>;
  using LodTable = const float*;

  // An instance without a set, model or transform.
  ModelSetInst() = default;
  // An instance of the same set: model 0, a new skeleton instance of the
  // same definition, the other's transform.
  ModelSetInst(const ModelSetInst& other);
  ModelSetInst& operator=(const ModelSetInst&) = delete;
  ~ModelSetInst() override;

  // Sets the instance up for set at transform: model 0 (with overrides when
  // there are any), and a skeleton instance of skeletonDefinition when the
  // model has parts; with animation the instance runs that class's state
  // machine, playing its initial state. lodTables holds one table per model
  // of the set (null entries allowed) or is null.
  void Init(const Matrix& transform, const ModelSet* set, const Skeleton* skeletonDefinition,
            const LodTable* lodTables, const PartOverrides* overrides, AnimClass* animation = nullptr);

  // Model selection: each recreates the render instances of the parts.
  void SetModel(const ModelSetModel* model, LodTable lodTable, const PartOverrides* overrides);
  void SelectModel(int32_t index);
  // A model from outside the set; null goes back to the set's model.
  void SetModelOverride(const ModelSetModel* model, LodTable lodTable);
  void ResetModel() { SelectModel(0); }
  // Destroys the render instances; the model and the array stay.
  void ReleaseRenderInstances();

  // Queries.
  uint32_t GetFlags() const { return flags_; }
  int32_t GetPartCount() const { return static_cast<int32_t>((flags_ & kPartCountMask) >> kPartCountShift); }
  int32_t GetModelIndex() const { return static_cast<int32_t>((flags_ & kModelMask) >> kModelShift); }
  int32_t GetLod() const { return static_cast<int32_t>((flags_ & kLodMask) >> kLodShift); }
  // Fixes the level of detail at part lod (clamped to the parts when drawn),
  // or lets the camera distance choose again.
  void SetFixedLod(bool fixed, int32_t lod);
  const ModelSetModel* GetModel() const { return model_; }
  // The level-of-detail values of the current model's parts, or null.
  LodTable GetLodTable() const { return lodTable_; }
  const ModelSet* GetModelSet() const { return modelSet_; }
  // Part i of the current model, null when i is not below the part count.
  Model* GetPart(int32_t i) const;
  RenderInstance* GetRenderInstance(int32_t i) const;
  AnimationInst* GetSkeletonInstance() const { return skeleton_; }
  // The skeleton definition of the skeleton instance, or null.
  const Skeleton* GetSkeleton() const { return skeleton_ ? skeleton_->GetDefinition() : nullptr; }
  const Matrix* GetTransform() const { return transform_; }

  // Markers of part 0 by id. GetMarkerTransform gives the marker placed in
  // the world (position and Euler angles); GetMarkerLocal the marker
  // relative to its bone's rest position. False without part 0, the
  // marker or (world) a transform.
  bool GetMarkerTransform(int32_t id, Marker& out) const;
  bool GetMarkerLocal(int32_t id, Marker& out) const;

  // Render animations of part 0's render instance.
  int32_t GetRenderAnimCount() const;
  // The length of anim on channel; for anim < 0 the shortest positive
  // length of all of them. 0 without render instances.
  int32_t GetRenderAnimLength(int32_t anim, int32_t channel) const;
  int32_t GetRenderAnimLength(int32_t anim) const override { return GetRenderAnimLength(anim, 0); }
  // Whether any part plays anim.
  bool IsRenderAnimPlaying(int32_t anim) const;

  // Commands forwarded to the parts' render instances.
  void PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) override;
  void PlayRenderAnimBlend(int32_t anim, int32_t channel, float a, float b) override;
  // rgba components are clamped to 0..1.992; mode 1 skips the parts whose
  // level-of-detail value exempts them.
  void SetRenderAnimColor(int32_t anim, const Vector4& rgba, int32_t mode);
  void SetRenderAnimParams(int32_t anim, bool a, bool b);
  void SetRenderAnimMode(int32_t anim, bool a);
  // Adds the materials of anim in the group to the glow pass, or takes
  // them out.
  void SetRenderAnimGlowPass(int32_t anim, bool on, int32_t group);
  void SetPartsValue(bool a);
  void SetPartsFlag(uint8_t value);
  void SetPartsFloat(float x);
  // Also marks the instance so that render instances made later get option 1.
  void SetPartsOption(bool value);

  // Places the instance: the skeleton's root (keepPrevious keeps the old
  // root for blending) or the owned matrix.
  void SetTransform(const Matrix& matrix, bool keepPrevious = false);
  // Supplies the bone-matrix buffer of count matrices, or none; an owned
  // buffer (from AllocBoneMatrices) is freed with the instance.
  void SetBoneMatrices(Matrix* buffer, int32_t count, bool owned);
  Matrix* GetBoneMatrixBuffer() const { return boneMatrices_; }
  int32_t GetBoneMatrixCount() const { return boneMatrixCount_; }

  // Per frame: true when the selected part was submitted.
  bool Update();
  // Fills *buffer with the bone matrices of the level of detail *lod (chosen
  // when negative, then written back); allocates the buffer, owned by the
  // caller (FreeBoneMatrices), when *buffer is null, with *count matrices;
  // a supplied buffer holds *count matrices.
  void GetBoneMatrices(int32_t* lod, int32_t* count, Matrix** buffer);
  // Bone-matrix buffers (memory category vrkRender); null without memory.
  static Matrix* AllocBoneMatrices(int32_t count);
  static void FreeBoneMatrices(Matrix* buffer);

 private:
  template <class F>
  void ForParts(F f) const;
  template <class F>
  void ForPartsWithAnim(int32_t anim, F f) const;
  // The part to draw, by the fixed index or the camera distance.
  int32_t ChooseLod() const;
  bool IsColourExempt(int32_t part) const;
  void DestroyRenderInstances();
  void ReleaseOwned();
  void SetPartCount(int32_t count);
  void TakeTransform(const Matrix* transform);
  void RunSkeletonRenderAnims();

  Matrix* transform_ = nullptr;
  uint32_t flags_ = 0;
  const ModelSetModel* model_ = nullptr;
  LodTable lodTable_ = nullptr;
  const ModelSet* modelSet_ = nullptr;
  const LodTable* lodTables_ = nullptr;
  AnimationInst* skeleton_ = nullptr;
  Matrix* boneMatrices_ = nullptr;
  int32_t boneMatrixCount_ = 0;
  RenderInstance** renderInstances_ = nullptr;
};

// Creates the override's render model from its source data when it has
// source data and no render model yet, built against the owner (the render
// model of the part it replaces, or null for a model of its own): it shares
// the owner's materials and texture table, so that it draws with the
// owner's textures.
void EnsurePartRenderModel(const RenderModel* owner, ModelSetInst::PartOverride& override);

}  // namespace vrk
