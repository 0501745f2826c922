// A render instance: one drawable use of a render model. It keeps what may
// differ between uses of the same model: per-material overrides (colour,
// texture, texture-coordinate offset, sort offset, GS state and mesh flags;
// created on first use, or at construction for three-matrix and chunked
// models, which keep their extra matrices and chunk stamps with them), the
// VU1 flag word with its draw mode and shared-lighting bit, the displacement
// index, the overlay parameter and, for skinned models, bounds of its own.
//
// Material selection: an operation takes an animation id and a group (0 or
// 1); a material is affected when its animId byte matches
// (id & 0x7F) | group << 7 under the mask 0xFF, or under 0x80 for id -1
// (every material of the group).
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderModel.h"
#include "render/device/Vu1CodeImage.h"

namespace vrk {

class Texture;
class MeshPacketWriter;


// The box test of drawing: the box (model space) through world, the pass's
// view-projection and the guard band. kCulled when every corner lies outside
// one plane; kInside when no corner leaves the screen region; otherwise the
// clip bits of the corners that do (0x01 x > w, 0x02 x < -w, 0x04 y > w,
// 0x08 y < -w, 0x10 z > w, 0x20 z < -w). Without a render device every box
// needs clipping (0x3F).
inline constexpr int32_t kCulled = -1;
inline constexpr int32_t kInside = 0x80;
int32_t CullBox(const Matrix& world, const Vector3& boxMin, const Vector3& boxMax);

class RenderInstance : public RenderDeviceObject {
 public:
  static constexpr MemCategory kCategory = kMemRModel;
  static constexpr uint16_t kHidden = kMeshHidden;
  static constexpr uint16_t kExtraPass = kMeshGlowPass;
  static constexpr uint16_t kExtraPassOnly = kMeshPassOnly;
  static constexpr uint16_t kReversedFacing = 0x20;  // VU1 flag
  static constexpr int32_t kNoAnimFlags = 1024;      // GetRenderAnimFlags without a match
  static constexpr float kInitialOverlayParam = 0.000390625f;

  // One material's overrides (24 bytes in the override block).
  struct Override {
    uint32_t uvOffset;  // u in bits 0-11, v in bits 16-27, 1/4096 units
    uint32_t colourA;   // the colour set through the API
    uint32_t colourB;   // the colour sent, after the pair rules
    uint32_t texture;   // texture handle address, 0 for none
    uint16_t gsState;
    uint16_t meshFlags;
    float sortOffset;
  };
  static_assert(sizeof(Override) == 24);
  // Kind 2: the bounds used for culling in place of the model's.
  struct Bounds {
    Vector4 boxMin, boxMax;
    Vector4 sphere;  // centre xyz, radius
  };

  explicit RenderInstance(RenderModel* model);
  ~RenderInstance() override;
  RenderInstance(const RenderInstance&) = delete;
  RenderInstance& operator=(const RenderInstance&) = delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Deletes the instance at once: no frame refers to it.
  void Release() override { delete this; }
  uint32_t MemorySize() const override;

  RenderModel* GetModel() const { return model_; }

  void SetMaterialUVOffset(int32_t id, int32_t group, float u, float v);
  void GetMaterialUVOffset(int32_t id, float& u, float& v, int32_t group) const;
  // Components in 0..1.992 (0x80 = 1.0); alpha 0 hides the material.
  void SetMaterialColour(int32_t id, int32_t group, float a, float r, float g, float b);
  void GetMaterialColour(int32_t id, float& a, float& r, float& g, float& b, int32_t group) const;
  // The texture shown (null: none).
  void SetMaterialTexture(int32_t id, Texture* texture, int32_t group);
  // Shows texture frame (below the material's frame count).
  void SetMaterialFrame(int32_t id, int32_t frame, int32_t group);
  void SetMaterialWrites(int32_t id, bool writeColour, bool writeAlpha);
  void SetMaterialDepthFlag(int32_t id, bool on);
  void SetReversedFacing(bool on);
  void SetMaterialExtraPass(int32_t id, bool on, int32_t group);
  void SetMaterialExtraPassOnly(int32_t id, bool on, int32_t group);
  void SetMaterialSortOffset(int32_t id, float value);

  // Kind 2 only: the culling box (null corners: the model's) and sphere
  // (null centre: the model's); nothing for other kinds.
  void SetBounds(const Vector3* boxMin, const Vector3* boxMax);
  void SetSphere(const Vector3* centre, float radius);
  // The instance's bounds, or the model's.
  void GetBounds(Vector3& boxMin, Vector3& boxMax) const;
  int32_t GetSphere(Vector3& centre, float& radius) const;

  int32_t GetRenderAnimCount() const { return model_ ? model_->GetRenderAnimCount() : 0; }
  // Frame count of the first material of the id and group; 0 when none.
  int32_t GetRenderAnimFrameCount(int32_t id, int32_t group) const;
  // Material flags of the first material of the id (any group); 1024 when none.
  int32_t GetRenderAnimFlags(int32_t id) const;

  void SetDisplacementIndex(int32_t index) { displacementIndex_ = static_cast<uint8_t>(index); }
  void SetSharedLighting(bool on);
  void SetOverlayParam(float x) { overlayParam_ = x / 128.0f; }
  // 1: lit draw mode 5 (0 on an unlit model); 2: draw mode 6; other: 0.
  void SetDrawMode(int32_t mode);
  // Kind 3: the three extra matrices.
  void SetMatrix0(const Matrix& m) { SetExtraMatrix(0, m); }
  void SetMatrix1(const Matrix& m) { SetExtraMatrix(1, m); }
  void SetMatrix2(const Matrix& m) { SetExtraMatrix(2, m); }

  // The three wave inputs of animated materials, 16 samples each, as the
  // wave animation manager last handed them over (zero until then). A
  // channel outside 0-2 is ignored (null).
  static constexpr int32_t kWaveInputs = 3;
  static constexpr int32_t kWaveSamples = 16;
  void SetWaveInput(int32_t channel, const float* samples);
  const float* GetWaveInput(int32_t channel) const;

  // Culls the instance with the first of the count matrices (its world
  // matrix; for a skinned model the skeleton's matrices, the first placing
  // it) and draws a visible one.
  void Draw(const Matrix* matrices, int32_t count = 1);
  // Draws an instance found visible (also the instance list's): stamps the
  // frame and, inside a frame, writes the mesh packets into it and files
  // them in the render queue. A skinned model's bone that names a matrix
  // beyond count takes the first.
  void DrawCulled(const Matrix* matrices, int32_t count, bool needsClipping);
  // The receiver pass of the current projection (render/Shadow.h): the
  // rigid meshes again with the projected texture, in one packet; meshes
  // flagged kMeshNoCapture are left out. Other kinds draw nothing.
  void DrawProjected(const Matrix& worldMatrix);
  // >>> decal capture pass
  // Adds the rigid meshes' triangles inside the open decal capture
  // (render/Decal.h); meshes flagged kMeshNoCapture or kMeshPassOnly are
  // left out. Other kinds, or no open capture, add nothing.
  void Capture(const Matrix& worldMatrix);
  // <<< decal capture pass

  int32_t GetDrawnFrame() const { return drawnFrame_; }
  int32_t GetLastFrame() const { return lastFrame_; }
  int32_t GetDisplacementIndex() const { return displacementIndex_; }
  bool GetSharedLighting() const { return (flagWord_ & kSharedLightingBit) != 0; }
  float GetOverlayParam() const { return overlayParam_; }
  int32_t GetDrawMode() const { return static_cast<int32_t>(flagWord_ >> 16 & 0x7F); }
  uint16_t GetVuFlags() const { return static_cast<uint16_t>(flagWord_); }
  // The override of material i, or null before the overrides exist.
  const Override* GetOverride(int32_t i) const;
  // Kind 4: the frame stamp of chunk record r; kind 3: extra matrix i (null
  // for other kinds).
  int32_t* GetChunkStamps() const;
  const Matrix* GetExtraMatrix(int32_t i) const;
  // What the last hand-over carried: where its matrices lay (to compare
  // only: the caller's array may be gone), a copy of the first one, whether
  // it needed clipping, and how many hand-overs there were.
  const Matrix* GetDrawnMatrices() const { return drawnMatrices_; }
  const Matrix& GetDrawnFirstMatrix() const { return drawnFirst_; }
  bool GetDrawnNeedsClipping() const { return drawnClipping_; }
  uint32_t GetDrawCount() const { return drawCount_; }

  // Calls run(from, to) for every run of consecutive bone numbers of the
  // sub-block; gives the number of runs.
  static uint32_t BoneRuns(const ModelSubBlock& block, const std::function<void(uint32_t, uint32_t)>& run);

 private:
  static constexpr uint32_t kSharedLightingBit = 1u << 23;

  // Creates the override block from the model's meshes and materials.
  bool EnsureOverrides();
  uint32_t OverrideBytes() const;
  Override* Records() const { return static_cast<Override*>(overrides_); }
  template <class F>
  void ForMaterials(int32_t id, int32_t group, F f);
  // The materials whose whole animId byte equals id (group 0 for id -1).
  template <class F>
  void ForMaterialsExact(int32_t id, F f);
  // Rebuilds the colour sent and the state of material i and its partner.
  void RecomputePair(int32_t i);
  void SetExtraMatrix(int32_t i, const Matrix& m);

  // Mesh packets.
  struct DrawContext;
  struct MeshDraw;
  void Prepare(DrawContext& ctx) const;
  // The values mesh i is drawn with; false when it is not drawn.
  bool SelectMesh(const DrawContext& ctx, int32_t i, MeshDraw& out) const;
  void WriteBlockRefs(const DrawContext& ctx, const MeshDraw& mesh, uint32_t vuLighting, uint32_t vuPointLights,
                      bool displacement, MeshPacketWriter& w) const;
  // Files a finished packet: overlay packets behind the front pass marker,
  // others under their texture, after the pass lists took theirs.
  void Submit(const DrawContext& ctx, const MeshDraw& mesh, uint32_t* start, uint32_t qwords, uint32_t tailSlot,
              ::VU1ProgramDescriptor* table, int normal, int extraPass, int overlay) const;
  void DrawRigid(const DrawContext& ctx);
  void DrawThreeMatrix(const DrawContext& ctx);
  void DrawChunked(const DrawContext& ctx);
  // The box test of chunk record r (its box times the vertex scale).
  int32_t CullChunk(const Matrix& world, int32_t record) const;
  void DrawSkinned(const DrawContext& ctx, const Matrix* matrices, int32_t count);

  RenderModel* model_;
  int32_t drawnFrame_ = 0;
  int32_t lastFrame_ = 0;
  void* overrides_ = nullptr;  // render memory
  uint32_t flagWord_ = 0;      // vuFlags, drawMode << 16, shared lighting bit 23
  uint8_t displacementIndex_ = 0;
  float overlayParam_ = kInitialOverlayParam;
  Bounds* bounds_ = nullptr;
  const Matrix* drawnMatrices_ = nullptr;
  Matrix drawnFirst_;
  bool drawnClipping_ = false;
  uint32_t drawCount_ = 0;
  float waveInputs_[kWaveInputs][kWaveSamples] = {};
};

// The render device's instance creation: an instance of model, or null.
RenderInstance* CreateRenderInstance(RenderModel* model);

}  // namespace vrk
