// A render instance: one drawable use of a render model. It keeps what may
// differ between uses of the same model: per-material overrides (colour,
// texture frame, texture-coordinate offset, sort offset, GS state and mesh
// flags, created on first use), the VU1 flag word with its draw mode, the
// displacement index and the overlay parameter.
//
// Material selection: an operation takes an animation id and a group (0 or
// 1); a material is affected when its animId byte matches
// (id & 0x7F) | group << 7 under the mask 0xFF, or under 0x80 for id -1
// (every material of the group).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "render/RenderModel.h"

namespace vrk {

class RenderInstance : public CategoryAllocated<RenderInstance> {
 public:
  static constexpr MemCategory kCategory = kMemRModel;
  static constexpr uint16_t kHidden = 0x8000;           // mesh flag: not drawn
  static constexpr uint16_t kExtraPass = 0x1000;        // mesh flag: also in the glow pass
  static constexpr uint16_t kExtraPassOnly = 0x4000;    // mesh flag: only in the extra passes
  static constexpr uint16_t kReversedFacing = 0x20;     // VU1 flag
  static constexpr int32_t kNoAnimFlags = 1024;         // GetRenderAnimFlags without a match
  static constexpr float kInitialOverlayParam = 0.000390625f;

  // One material's overrides.
  struct Override {
    uint32_t uvOffset = 0;  // u in bits 0-11, v in bits 16-27, 1/4096 units
    uint32_t colourA = 0;   // the colour set through the API
    uint32_t colourB = 0;   // the colour sent, after the pair rules
    int32_t texture = 0;    // texture-table entry shown
    uint16_t gsState = 0;
    uint16_t meshFlags = 0;
    float sortOffset = 0.0f;
  };

  explicit RenderInstance(RenderModel* model) : model_(model) {}
  RenderInstance(const RenderInstance&) = delete;
  RenderInstance& operator=(const RenderInstance&) = delete;
  // Deletes the instance at once.
  void Release() { delete this; }

  RenderModel* GetModel() const { return model_; }

  void SetMaterialUVOffset(int32_t id, int32_t group, float u, float v);
  void GetMaterialUVOffset(int32_t id, float& u, float& v, int32_t group) const;
  // Components in 0..1.992 (0x80 = 1.0); alpha 0 hides the material.
  void SetMaterialColour(int32_t id, int32_t group, float a, float r, float g, float b);
  void GetMaterialColour(int32_t id, float& a, float& r, float& g, float& b, int32_t group) const;
  // Shows texture frame (below the material's frame count).
  void SetMaterialFrame(int32_t id, int32_t frame, int32_t group);
  void SetMaterialWrites(int32_t id, bool writeColour, bool writeAlpha);
  void SetMaterialDepthFlag(int32_t id, bool on);
  void SetReversedFacing(bool on);
  void SetMaterialExtraPass(int32_t id, bool on, int32_t group);
  void SetMaterialExtraPassOnly(int32_t id, bool on, int32_t group);
  void SetMaterialSortOffset(int32_t id, float value);

  int32_t GetRenderAnimCount() const { return model_ ? model_->GetRenderAnimCount() : 0; }
  // Frame count of the first material of the id and group; 0 when none.
  int32_t GetRenderAnimFrameCount(int32_t id, int32_t group) const;
  // Material flags of the first material of the id (any group); 1024 when none.
  int32_t GetRenderAnimFlags(int32_t id) const;

  void SetDisplacementIndex(int32_t index) { displacementIndex_ = static_cast<uint8_t>(index); }
  void SetSharedLighting(bool on) { sharedLighting_ = on; }
  void SetOverlayParam(float x) { overlayParam_ = x / 128.0f; }
  // 1: lit draw mode 5 (0 on an unlit model); 2: draw mode 6; other: 0.
  void SetDrawMode(int32_t mode);

  // Hands the instance to the renderer for this frame with its matrices
  // (the world matrix, or the bone palette of a skinned model).
  void Draw(const Matrix* matrices);

  int32_t GetDisplacementIndex() const { return displacementIndex_; }
  bool GetSharedLighting() const { return sharedLighting_; }
  float GetOverlayParam() const { return overlayParam_; }
  int32_t GetDrawMode() const { return drawMode_; }
  uint16_t GetVuFlags() const { return vuFlags_; }
  // The override of material i, or null before the overrides exist.
  const Override* GetOverride(int32_t i) const;
  // What the last Draw handed over: where its matrices lay (to compare
  // only: the caller's array may be gone) and a copy of the first one; and
  // how many draws there were.
  const Matrix* GetDrawnMatrices() const { return drawnMatrices_; }
  const Matrix& GetDrawnFirstMatrix() const { return drawnFirst_; }
  uint32_t GetDrawCount() const { return drawCount_; }

 private:
  // Creates the override block from the model's meshes and materials.
  bool EnsureOverrides();
  template <class F>
  void ForMaterials(int32_t id, int32_t group, F f);
  // The materials whose whole animId byte equals id (group 0 for id -1).
  template <class F>
  void ForMaterialsExact(int32_t id, F f);
  // Rebuilds the colour sent and the state of material i and its partner.
  void RecomputePair(int32_t i);

  RenderModel* model_;
  Array<Override> overrides_{kCategory};
  uint16_t vuFlags_ = 0;
  uint8_t drawMode_ = 0;
  bool sharedLighting_ = false;
  uint8_t displacementIndex_ = 0;
  float overlayParam_ = kInitialOverlayParam;
  const Matrix* drawnMatrices_ = nullptr;
  Matrix drawnFirst_;
  uint32_t drawCount_ = 0;
};

// The render device's instance creation: an instance of model, or null.
RenderInstance* CreateRenderInstance(RenderModel* model);

}  // namespace vrk
