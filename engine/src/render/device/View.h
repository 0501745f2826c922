// The view of a render pass: what the caller asks for (camera, projection,
// viewport, depth range, clear kind), and what the render device derives from
// it: matrices, clip planes, the GS register images of the target and the
// constants the VU1 programs read at quadwords 1007-1023.
//
// A pass begins with ViewState::Set; its set-up packet (optional clear, the
// GS registers, the view constant block for VU1) is written with
// WritePassPacket into memory the caller takes from the frame.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

// Clear kinds of a pass.
enum ViewClear : uint32_t {
  kClearNone = 0,
  kClearColourAlpha = 1,
  kClearColour = 2,
  kClearAlpha = 3,
  kClearDepth = 4,
  kClearAll = 5,
  kClearDepthFromFrame = 6,  // the Z buffer's pages read as a texture into the target
  kClearCopyDrawBuffer = 7,
  kClearNone8 = 8,
};

struct ViewRecord {
  float viewportX = 0.0f, viewportY = 0.0f, viewportW = 1.0f, viewportH = 1.0f;  // fractions of the target
  float depthNear = 0.0f, depthFar = 1.0f;  // part of the Z range used
  float nearClip = 1.0f, farClip = 1000.0f;
  float fov = 0.0f;  // full vertical angle in radians; 0 or less: orthographic
  float aspect = 4.0f / 3.0f;
  float orthoWidth = 640.0f, orthoHeight = 480.0f;
  Matrix camera = Matrix::kIdentity;  // camera to world
  uint32_t clearKind = kClearAll;
  // 0: the target is the draw buffer (the size becomes 512 x 448 and is
  // written back); 1: the size fields are used and the frame pointer is 0.
  uint8_t ownTarget = 0;
  uint8_t glowOff = 0;  // meshes of this view stay out of the glow pass; only copied here
  int32_t targetWidth = 512, targetHeight = 448;
  uint8_t flag = 0;  // copied, not interpreted
};

// The draw buffer's size.
inline constexpr int32_t kDrawBufferWidth = 512;
inline constexpr int32_t kDrawBufferHeight = 448;
// Quadwords of the view constant block and its place in VU1 data memory.
inline constexpr uint32_t kViewBlockQwords = 17;
inline constexpr uint32_t kViewBlockAddress = 1007;

class ViewState {
 public:
  // Derives everything from the record (writing its target size back when
  // it has no target of its own). drawBuffer is the draw buffer's GS word
  // address; fogEnabled, fogStart and fogEnd the lighting state's fog.
  void Set(ViewRecord& record, uint32_t drawBuffer, bool fogEnabled, float fogStart, float fogEnd);

  const ViewRecord& GetView() const { return view_; }
  Vector3 GetCameraPosition() const;
  const Matrix& GetProjectionMatrix() const { return projection_; }
  const Matrix& GetViewMatrix() const { return viewMatrix_; }
  const Matrix& GetDeviceProjection() const { return deviceProjection_; }
  const Matrix& GetViewProjection() const { return viewProjection_; }
  const Matrix& GetScreenRay() const { return screenRay_; }
  float GetProjectionScale() const { return projectionScale_; }
  bool IsPerspective() const { return perspective_; }
  // The screen transform the VU1 programs read (1007, 1008): X, Y, Z =
  // offset + scale x clip / w, fog F = offset w + scale w x clip w.
  const float* ScreenScale() const { return screenScale_; }
  const float* ScreenOffset() const { return screenOffset_; }
  // The guard-band scale and offset (axis 0 x, 1 y) that
  // take clip x and y from the guard band to the viewport.
  float GetGuardScale(int axis) const { return guardScale_[axis & 1]; }
  float GetGuardOffset(int axis) const { return guardOffset_[axis & 1]; }

  // The next Set sends the inverse of this rigid matrix to VU1 in place of
  // the view matrix.
  void SetOverrideViewMatrix(const Matrix& m);
  bool OverridePending() const { return overridePending_; }

  // The visible rectangle in fractions of the view; in a perspective pass
  // the clip planes follow it.
  void SetViewportRect(float x0, float y0, float x1, float y1);
  // True when the centre (moved by the matrix) lies farther than the radius
  // outside a clip plane; never in an orthographic pass.
  bool IsSphereOutside(const Matrix& m, const Vector3& centre, float radius) const;
  // The point through the view-projection, as fractions of the 512 x 448
  // target (x, y) and depth (z).
  void ProjectToScreen(Vector3& point) const;

  // GS register images of the pass.
  uint64_t Frame() const { return frame_; }
  uint64_t Zbuf() const { return zbuf_; }
  uint64_t Scissor() const { return scissor_; }
  uint64_t XyOffset() const { return xyOffset_; }

  // The pass packet: a next tag with FLUSH and DIRECT over the GS set-up
  // (and the clear), then a next tag whose UNPACK carries the view
  // constant block to VU1; returns the end. *patch gets the place of the
  // last tag's ADDR field (where the pass's packets are linked in),
  // *xyOffset that of the XYOFFSET_1 value, *viewBlock that of the constant
  // block. fogColour is the 24-bit fog colour.
  uint32_t PassPacketQwords() const;
  uint8_t* WritePassPacket(uint8_t* out, uint32_t fogColour, uint8_t** patch, uint8_t** xyOffset,
                           uint8_t** viewBlock);

  // The 17 quadwords of the view constant block (the override, when one is
  // pending, takes the view matrix's place and is cleared).
  void WriteViewBlock(float out[kViewBlockQwords][4]);

  // The clip planes as two transposed blocks: rows nx, ny, nz, d of planes
  // 0-3 and 4-7 (left, right, top, bottom, near, far, two that never cut).
  const Matrix& ClipPlanes(int block) const { return clip_[block & 1]; }

 private:
  void ComputeClipPlanes();

  ViewRecord view_;
  Matrix projection_ = Matrix::kIdentity;
  Matrix camera_ = Matrix::kIdentity;
  Matrix viewMatrix_ = Matrix::kIdentity;
  Matrix deviceProjection_ = Matrix::kIdentity;
  Matrix viewProjection_ = Matrix::kIdentity;
  Matrix screenRay_ = Matrix::kIdentity;
  Matrix screenRayViewProjection_ = Matrix::kIdentity;
  Matrix override_ = Matrix::kIdentity;
  bool overridePending_ = false;
  float projectionScale_ = 1.0f;
  float guardScale_[2] = {1.0f, 1.0f};
  float guardOffset_[2] = {0.0f, 0.0f};
  float screenScale_[4] = {2044.0f, 2044.0f, 0.0f, 0.0f};
  float screenOffset_[4] = {2048.0f, 2048.0f, 0.0f, 255.0f};
  Matrix clip_[2];
  float rect_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  uint64_t frame_ = 0, zbuf_ = 0, scissor_ = 0, xyOffset_ = 0;
  uint32_t drawBuffer_ = 0;
  bool perspective_ = false;
};

}  // namespace vrk
