#include "render/device/View.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/Math.h"
#include "render/textures/TextureImage.h"

namespace vrk {

namespace {

// Half the guard band: clip space spans 2044 pixels either side of the centre.
constexpr float kGuard = 4088.0f;
constexpr float kTan30 = 0.57735026f;
constexpr float kZRange = 4194303.75f;

// GS registers of the pass packet.
constexpr uint64_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyzf2 = 0x04, kTex0_1 = 0x06, kTex1_1 = 0x14;
constexpr uint64_t kXyoffset1 = 0x18, kFogcol = 0x3D, kScissor1 = 0x40, kAlpha1 = 0x42, kTest1 = 0x47;
constexpr uint64_t kFrame1 = 0x4C, kZbuf1 = 0x4E;
constexpr uint64_t kPsmZ24 = 0x31, kPsmZ32 = 0x30;
constexpr uint64_t kZmsk = 1ull << 32;
constexpr uint32_t kSpritePrim = 6, kTexturedSpritePrim = 6 | 1 << 4 | 1 << 8;

constexpr uint32_t kVifFlush = 0x11000000u, kVifDirect = 0x50000000u;
constexpr uint32_t kVifStcycl11 = 0x01000101u, kVifUnpackV4_32 = 0x6C000000u;

void Put(uint8_t* at, uint64_t lo, uint64_t hi) {
  ImagePut64(at, 0, lo);
  ImagePut64(at, 8, hi);
}

uint64_t NextTag(uint32_t qwc, uint32_t addr) {
  return (static_cast<uint64_t>(addr & 0x0FFFFFFFu) << 32) | (2ull << 28) | (qwc & 0xFFFF);
}

uint64_t Xyzf(uint32_t x, uint32_t y, uint64_t zf) { return (x * 16) | static_cast<uint64_t>(y * 16) << 16 | zf << 32; }

uint32_t ReverseBits(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

void PutRow(float out[4], const float in[4]) { std::memcpy(out, in, 16); }

// A plane (n, d) in camera space moved into world space by the camera.
void PlaneToWorld(const Matrix& camera, const Vector3& n, float d, float out[4]) {
  Vector3 nw;
  Matrix::RotateVector(nw, camera, n);
  const float* t = camera.m[3];
  out[0] = nw.x;
  out[1] = nw.y;
  out[2] = nw.z;
  out[3] = d - (nw.x * t[0] + nw.y * t[1] + nw.z * t[2]);
}

// The plane through the eye and the edge x = e (-z) of the view (camera
// looking down -z), its normal pointing outwards: s = +1 for an edge with
// the view on its negative side.
Vector3 EdgeNormal(float e, bool yAxis, float s) {
  const float len = std::sqrt(1.0f + e * e);
  return yAxis ? Vector3(0.0f, s / len, s * e / len) : Vector3(s / len, 0.0f, s * e / len);
}

}  // namespace

void ViewState::Set(ViewRecord& record, uint32_t drawBuffer, bool fogEnabled, float fogStart, float fogEnd) {
  if (record.ownTarget == 0) {
    record.targetWidth = kDrawBufferWidth;
    record.targetHeight = kDrawBufferHeight;
  }
  view_ = record;
  drawBuffer_ = drawBuffer;
  const float width = static_cast<float>(view_.targetWidth), height = static_cast<float>(view_.targetHeight);

  // Guard band around the viewport.
  const float w = width * view_.viewportW, h = height * view_.viewportH;
  const float sx = w / kGuard, sy = h / kGuard;
  const float wOff = width * (view_.viewportW + 2.0f * view_.viewportX - 1.0f);
  const float hOff = height * (view_.viewportH + 2.0f * view_.viewportY - 1.0f);
  guardScale_[0] = 1.0f / sx;
  guardScale_[1] = 1.0f / sy;
  guardOffset_[0] = (wOff / kGuard) / sx;
  guardOffset_[1] = (hOff / kGuard) / sy;

  const float n = view_.nearClip, f = view_.farClip;
  deviceProjection_ = Matrix::kZero;
  screenRay_ = Matrix::kZero;
  if (view_.fov > 0.0f) {
    const float half = view_.fov / 2.0f, a = view_.aspect;
    const float t = CTan(half), cot = 1.0f / t;
    Matrix::SetPerspective(projection_, view_.fov, a, n, f);
    projectionScale_ = t / kTan30;
    Matrix& p = deviceProjection_;
    p.m[0][0] = sx * cot / a;
    p.m[1][1] = -sy * cot;
    p.m[2][0] = -(wOff / kGuard);
    p.m[2][1] = -(hOff / kGuard);
    p.m[2][2] = (f + n) / (n - f);
    p.m[2][3] = -1.0f;
    p.m[3][2] = f + f * p.m[2][2];
    for (auto& row : p.m)
      for (float& e : row) e *= projectionScale_;
    screenRay_.m[0][0] = 2.0f * t * a;
    screenRay_.m[1][1] = -2.0f * t;
    screenRay_.m[2][0] = -t * a;
    screenRay_.m[2][1] = t;
    screenRay_.m[2][2] = -1.0f;
    screenRay_.m[3][3] = 1.0f;
    perspective_ = true;
  } else {
    Matrix::SetScale(projection_, Vector3(2.0f / width, 2.0f / height, -1.0f / f));
    Matrix& p = deviceProjection_;
    p.m[0][0] = 2.0f * sx / view_.orthoWidth;
    p.m[1][1] = -2.0f * sy / view_.orthoHeight;
    p.m[2][2] = -2.0f / (f - n);
    p.m[3][0] = wOff / kGuard;
    p.m[3][1] = hOff / kGuard;
    p.m[3][2] = p.m[2][2] * n - 1.0f;
    p.m[3][3] = 1.0f;
    screenRay_.m[0][0] = view_.orthoWidth;
    screenRay_.m[1][1] = -view_.orthoHeight;
    screenRay_.m[2][2] = -1.0f;
    screenRay_.m[3][0] = -view_.orthoWidth / 2.0f;
    screenRay_.m[3][1] = view_.orthoHeight / 2.0f;
    screenRay_.m[3][3] = 1.0f;
    projectionScale_ = 1.0f;
    perspective_ = false;
  }

  // VU1 screen mapping: near maps to the larger Z.
  const float zFar = (1.0f - view_.depthFar) * kZRange, zNear = (1.0f - view_.depthNear) * kZRange;
  screenScale_[0] = screenScale_[1] = 2044.0f;
  screenOffset_[0] = screenOffset_[1] = 2048.0f;
  screenScale_[2] = (zFar - zNear) / 2.0f;
  screenOffset_[2] = (zFar + zNear) / 2.0f;
  if (fogEnabled) {
    screenScale_[3] = (255.0f / (fogStart - fogEnd)) / projectionScale_;
    screenOffset_[3] = -fogEnd * 255.0f / (fogStart - fogEnd);
  } else {
    screenScale_[3] = 0.0f;
    screenOffset_[3] = 255.0f;
  }

  camera_ = view_.camera;
  Matrix::InverseRigid(camera_, viewMatrix_);
  Matrix::Multiply(viewProjection_, deviceProjection_, viewMatrix_);
  Matrix ray = screenRay_;
  Matrix::Multiply(screenRay_, camera_, ray);
  Matrix::Multiply(screenRayViewProjection_, screenRay_, viewProjection_);

  SetViewportRect(0.0f, 0.0f, 1.0f, 1.0f);

  // GS images of the target.
  const int32_t tw = view_.targetWidth, th = view_.targetHeight;
  const auto px = [](float v) { return static_cast<uint64_t>(static_cast<int32_t>(v) & 0x7FF); };
  scissor_ = px(view_.viewportX * tw) | px((view_.viewportX + view_.viewportW) * tw - 1.0f) << 16 |
             px(view_.viewportY * th) << 32 | px((view_.viewportY + view_.viewportH) * th - 1.0f) << 48;
  const uint64_t fbp = view_.ownTarget ? 0 : (drawBuffer >> 11) & 0x1FF;
  frame_ = fbp | static_cast<uint64_t>((tw / 64) & 0x3F) << 16;
  zbuf_ = 0x31000000ull;
  xyOffset_ = static_cast<uint64_t>(((2048 - tw / 2) * 16) & 0xFFFF) |
              static_cast<uint64_t>(((2048 - th / 2) * 16) & 0xFFFF) << 32;
}

Vector3 ViewState::GetCameraPosition() const {
  return Vector3(camera_.m[3][0], camera_.m[3][1], camera_.m[3][2]);
}

void ViewState::SetOverrideViewMatrix(const Matrix& m) {
  Matrix::InverseRigid(m, override_);
  overridePending_ = true;
}

void ViewState::SetViewportRect(float x0, float y0, float x1, float y1) {
  rect_[0] = x0;
  rect_[1] = y0;
  rect_[2] = x1;
  rect_[3] = y1;
  if (perspective_) ComputeClipPlanes();
}

void ViewState::ComputeClipPlanes() {
  const float t = CTan(view_.fov / 2.0f), ta = t * view_.aspect;
  // Edges of the rectangle on the plane z = -1 (screen y runs down).
  const float left = (2.0f * rect_[0] - 1.0f) * ta, right = (2.0f * rect_[2] - 1.0f) * ta;
  const float top = (1.0f - 2.0f * rect_[1]) * t, bottom = (1.0f - 2.0f * rect_[3]) * t;
  float planes[8][4];
  // A point p (camera space) lies outside the left plane when p.x < left * -p.z.
  PlaneToWorld(camera_, EdgeNormal(left, false, -1.0f), 0.0f, planes[0]);
  PlaneToWorld(camera_, EdgeNormal(right, false, 1.0f), 0.0f, planes[1]);
  PlaneToWorld(camera_, EdgeNormal(top, true, 1.0f), 0.0f, planes[2]);
  PlaneToWorld(camera_, EdgeNormal(bottom, true, -1.0f), 0.0f, planes[3]);
  PlaneToWorld(camera_, Vector3(0.0f, 0.0f, 1.0f), view_.nearClip, planes[4]);
  PlaneToWorld(camera_, Vector3(0.0f, 0.0f, -1.0f), -view_.farClip, planes[5]);
  for (int i = 6; i < 8; ++i) {
    planes[i][0] = planes[i][1] = planes[i][2] = 0.0f;
    planes[i][3] = -1e30f;
  }
  for (int b = 0; b < 2; ++b)
    for (int row = 0; row < 4; ++row)
      for (int p = 0; p < 4; ++p) clip_[b].m[row][p] = planes[4 * b + p][row];
}

bool ViewState::IsSphereOutside(const Matrix& m, const Vector3& centre, float radius) const {
  if (!perspective_) return false;
  Vector3 c;
  Matrix::TransformPoint(c, m, centre);
  for (const Matrix& block : clip_) {
    for (int p = 0; p < 4; ++p) {
      const float d = block.m[0][p] * c.x + block.m[1][p] * c.y + block.m[2][p] * c.z + block.m[3][p];
      if (d > radius) return true;
    }
  }
  return false;
}

void ViewState::ProjectToScreen(Vector3& point) const {
  Vector4 p;
  Matrix::TransformVector4(p, viewProjection_, Vector4{point.x, point.y, point.z, 1.0f});
  const float x = p.x / p.w, y = p.y / p.w, z = p.z / p.w;
  point.x = 4.0f * x + 0.5f;
  point.y = 4.5714287f * y + 0.5f;
  point.z = 0.5f - z / 2.0f;
}

void ViewState::WriteViewBlock(float out[kViewBlockQwords][4]) {
  const Matrix& p = deviceProjection_;
  PutRow(out[0], screenScale_);
  PutRow(out[1], screenOffset_);
  const float guard[4] = {guardScale_[0] / 2.0f, guardScale_[1] / 2.0f, 0.0f, 0.0f};
  const float offset[4] = {0.501953125f - guardOffset_[0] / 2.0f, 0.501953125f - guardOffset_[1] / 2.0f, 1.0f, 0.0f};
  const float reciprocals[4] = {1.0f / p.m[0][0], 1.0f / p.m[1][1], 1.0f / p.m[2][2], 1.0f / projectionScale_};
  PutRow(out[2], guard);
  PutRow(out[3], offset);
  PutRow(out[4], reciprocals);
  Matrix view = viewMatrix_, viewProjection = viewProjection_;
  if (overridePending_) {
    view = override_;
    Matrix::Multiply(viewProjection, deviceProjection_, override_);
    overridePending_ = false;
  }
  for (int r = 0; r < 4; ++r) {
    PutRow(out[5 + r], view.m[r]);
    PutRow(out[9 + r], p.m[r]);
    PutRow(out[13 + r], viewProjection.m[r]);
  }
}

namespace {

// The A+D writes of a pass's GS set-up for its clear kind.
struct PassRegisters {
  uint64_t values[32];
  uint64_t regs[32];
  uint32_t count = 0;
  int xyOffsetIndex = -1;
  void Add(uint64_t reg, uint64_t value) {
    regs[count] = reg;
    values[count++] = value;
  }
};

PassRegisters BuildPassRegisters(uint32_t kind, const ViewState& v, uint32_t fogColour, uint32_t drawBuffer) {
  PassRegisters r;
  r.Add(kScissor1, v.Scissor());
  r.Add(kFogcol, fogColour & 0xFFFFFF);
  const uint64_t frame = v.Frame(), zbuf = v.Zbuf();
  if (kind == kClearNone || kind > kClearCopyDrawBuffer) {
    r.Add(kFrame1, frame);
    r.Add(kZbuf1, zbuf);
    r.xyOffsetIndex = static_cast<int>(r.count);
    r.Add(kXyoffset1, v.XyOffset());
    return r;
  }
  static constexpr uint32_t kMasks[8] = {0, 0, 0xFF000000u, 0x00FFFFFFu, 0xFFFFFFFFu, 0, 0, 0};
  r.Add(kTest1, 0x30000);
  r.Add(kAlpha1, 0x2A);
  if (kind == kClearDepthFromFrame) {
    r.Add(kFrame1, 8ull << 16 | kPsmZ24 << 24);
    r.Add(kZbuf1, ((drawBuffer >> 11) & 0x1FF) | kPsmZ32 << 24);
  } else {
    r.Add(kFrame1, frame | static_cast<uint64_t>(kMasks[kind]) << 32);
    r.Add(kZbuf1, zbuf | (kind <= kClearAlpha ? kZmsk : 0));
  }
  r.xyOffsetIndex = static_cast<int>(r.count);
  r.Add(kXyoffset1, v.XyOffset());
  if (kind <= kClearAll) {
    r.Add(kRgbaq, fogColour & 0xFFFFFF);
    r.Add(kXyzf2, Xyzf(1792, 1792, 0));
    r.Add(kXyzf2, Xyzf(2304, 2304, 0));
  } else {
    const uint64_t tex0 = kind == kClearDepthFromFrame
                              ? (8ull << 14 | kPsmZ24 << 20 | 9ull << 26 | 9ull << 30 | 1ull << 34)
                              : (((drawBuffer >> 6) & 0x3FFF) | 8ull << 14 | 9ull << 26 | 9ull << 30 | 1ull << 34);
    const uint64_t z = kind == kClearDepthFromFrame ? ReverseBits(fogColour) : 0;
    r.Add(kTex0_1, tex0);
    r.Add(kTex1_1, 0);
    r.Add(kRgbaq, 0x80808080ull);
    r.Add(kUv, 0);
    r.Add(kXyzf2, Xyzf(1792, 1792, z));
    r.Add(kUv, (512 * 16) | static_cast<uint64_t>(448 * 16) << 16);
    r.Add(kXyzf2, Xyzf(2304, 2304, z));
  }
  // Restore what the clear changed.
  if (kind <= kClearAlpha || kind == kClearDepthFromFrame) {
    r.Add(kFrame1, frame);
    r.Add(kZbuf1, zbuf);
  } else if (kind == kClearDepth) {
    r.Add(kFrame1, frame);
  }
  return r;
}

}  // namespace

uint32_t ViewState::PassPacketQwords() const {
  const PassRegisters r = BuildPassRegisters(view_.clearKind, *this, 0, drawBuffer_);
  return 2 + r.count + 1 + kViewBlockQwords;
}

uint8_t* ViewState::WritePassPacket(uint8_t* out, uint32_t fogColour, uint8_t** patch, uint8_t** xyOffset,
                                    uint8_t** viewBlock) {
  const PassRegisters r = BuildPassRegisters(view_.clearKind, *this, fogColour, drawBuffer_);
  const uint32_t direct = 1 + r.count;
  const uint32_t kind = view_.clearKind;
  const uint32_t prim = kind == kClearDepthFromFrame || kind == kClearCopyDrawBuffer ? kTexturedSpritePrim : kSpritePrim;
  uint8_t* second = out + 16 * (1 + direct);
  Put(out, NextTag(direct, console::ToAddr(second)), static_cast<uint64_t>(kVifDirect | direct) << 32 | kVifFlush);
  const uint64_t gifTag = r.count | 1ull << 15 | 1ull << 46 | static_cast<uint64_t>(prim) << 47 | 1ull << 60;
  Put(out + 16, gifTag, 0xE);
  for (uint32_t i = 0; i < r.count; ++i) {
    Put(out + 32 + 16 * i, r.values[i], r.regs[i]);
    if (static_cast<int>(i) == r.xyOffsetIndex && xyOffset) *xyOffset = out + 32 + 16 * i;
  }
  // The view constant block for VU1.
  const uint32_t unpack = kVifUnpackV4_32 | kViewBlockQwords << 16 | kViewBlockAddress;
  Put(second, NextTag(kViewBlockQwords, 0), static_cast<uint64_t>(unpack) << 32 | kVifStcycl11);
  if (patch) *patch = second + 4;
  float block[kViewBlockQwords][4];
  WriteViewBlock(block);
  std::memcpy(second + 16, block, sizeof block);
  if (viewBlock) *viewBlock = second + 16;
  return second + 16 * (1 + kViewBlockQwords);
}

}  // namespace vrk
