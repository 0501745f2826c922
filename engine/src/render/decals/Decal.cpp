#include "render/decals/Decal.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/Scratchpad.h"
#include "render/models/InstanceList.h"
#include "render/models/ModelImage.h"
#include "render/device/RenderFrame.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/RenderQueue.h"
#include "render/decals/Shadow.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"

using namespace rchain;

namespace vrk {

namespace {

uint32_t Addr(const void* p) { return console::ToAddr(p); }

// --- Small vector helpers (row vectors on the left, sums in a fixed order) --

void Mul(const Matrix& a, const Matrix& b, Matrix& out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out.m[i][j] = ((a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j]) + a.m[i][2] * b.m[2][j]) + a.m[i][3] * b.m[3][j];
}

void Apply(const Matrix& m, const float p[3], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = ((p[0] * m.m[0][j] + p[1] * m.m[1][j]) + p[2] * m.m[2][j]) + m.m[3][j];
}

// Bits of the planes -w <= x, y, z <= w the clip position lies beyond.
uint32_t Beyond(const float c[4]) {
  uint32_t bits = 0;
  for (int a = 0; a < 3; ++a) {
    if (c[a] > c[3]) bits |= 1u << (2 * a);
    if (c[a] < -c[3]) bits |= 2u << (2 * a);
  }
  return bits;
}

// One vertex as the capture works on it.
struct CaptureVertex {
  float world[4];
  float clip[4];
  float tex[4];  // projector texture x, y, z and clip depth
};

CaptureVertex Lerp(const CaptureVertex& a, const CaptureVertex& b, float t) {
  CaptureVertex r;
  for (int i = 0; i < 4; ++i) {
    r.world[i] = a.world[i] + (b.world[i] - a.world[i]) * t;
    r.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
    r.tex[i] = a.tex[i] + (b.tex[i] - a.tex[i]) * t;
  }
  return r;
}

// Distance inside plane p (order z = -w, z = w, y = -w, y = w, x = -w, x = w).
float PlaneDistance(const CaptureVertex& v, int p) {
  const int axis = 2 - p / 2;
  return (p & 1) ? v.clip[3] - v.clip[axis] : v.clip[3] + v.clip[axis];
}

// Sutherland-Hodgman against the six planes; gives the vertex count (0-9).
uint32_t ClipPolygon(CaptureVertex* poly, CaptureVertex* scratch, uint32_t n) {
  CaptureVertex* in = poly;
  CaptureVertex* out = scratch;
  for (int p = 0; p < 6 && n > 0; ++p) {
    uint32_t m = 0;
    for (uint32_t j = 0; j < n; ++j) {
      const CaptureVertex& s = in[(j + n - 1) % n];
      const CaptureVertex& e = in[j];
      const float ds = PlaneDistance(s, p), de = PlaneDistance(e, p);
      const bool sIn = ds >= 0.0f, eIn = de >= 0.0f;
      if (sIn != eIn && m < kVu1MaxClipVertices) {
        // From the inside vertex toward the outside one.
        const float dIn = sIn ? ds : de, dOut = sIn ? de : ds;
        out[m++] = Lerp(sIn ? s : e, sIn ? e : s, dIn / (dIn - dOut));
      }
      if (eIn && m < kVu1MaxClipVertices) out[m++] = e;
    }
    n = m;
    CaptureVertex* t = in;
    in = out;
    out = t;
  }
  if (in != poly) std::memcpy(static_cast<void*>(poly), in, n * sizeof(CaptureVertex));
  return n;
}

// --- Reading a mesh chain ----------------------------------------------------

constexpr uint32_t kElementBytes[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};
constexpr uint32_t kFormatV3_8 = 10, kFormatV4_8 = 14;
constexpr uint32_t kMaxRefTags = 4096;  // ref tags passed over before the in-line packet

// The VIF stream of a chain's first in-line packet: the two VIF words of
// the first tag whose data follows it, then that data. Ref tags before it
// are passed over (their data lies elsewhere). False, with a report, when a
// tag or its data lies outside EE memory; false without one when the chain
// has no such packet.
// The chain is read only inside the image that holds it, up to `end`.
bool FirstInlinePacket(uint32_t chain, uint32_t end, const uint32_t*& words, uint32_t& count) {
  uint32_t at = chain & kAddrMask;
  for (uint32_t n = 0; n < kMaxRefTags; ++n, at += 16) {
    const uint32_t* tag = console::CheckedAddr<const uint32_t>(at, 16);
    if (tag == nullptr || (at & 15) != 0 || uint64_t{at} + 16 > end) {
      ReportError("decal capture: mesh chain at 0x%08x has a bad tag address\n", at);
      return false;
    }
    const uint32_t id = tag[0] >> 28 & 7, qwc = tag[0] & 0xFFFF;
    if (id == kRef || id == kRefs) continue;
    if (id == kRefe) return false;
    if (console::CheckedAddr<const uint32_t>(at, 16 + qwc * 16) == nullptr || uint64_t{at} + 16 + qwc * 16 > end) {
      ReportError("decal capture: mesh chain at 0x%08x has data outside its model\n", at);
      return false;
    }
    words = tag + 2;
    count = 2 + qwc * 4;
    return true;
  }
  ReportError("decal capture: mesh chain at 0x%08x has no data of its own\n", chain);
  return false;
}

// The data of one UNPACK as the capture remembers it.
struct UnpackRun {
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  uint32_t format = 0;
  bool usn = false;
};

// Element k of a run as VIF1 would write it: four integers (x, y, z, w).
void Element(const UnpackRun& run, uint32_t k, int32_t out[4]) {
  const uint8_t* p = run.data + k * kElementBytes[run.format];
  if (run.format == 15) {  // V4-5: 5-5-5-1
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    out[0] = static_cast<int32_t>((v & 31) << 3);
    out[1] = static_cast<int32_t>((v >> 5 & 31) << 3);
    out[2] = static_cast<int32_t>((v >> 10 & 31) << 3);
    out[3] = static_cast<int32_t>((v >> 15 & 1) << 7);
    return;
  }
  const uint32_t components = (run.format >> 2) + 1, bytes = 4u >> (run.format & 3);
  int32_t e[4] = {};
  for (uint32_t c = 0; c < components; ++c) {
    uint32_t v = 0;
    std::memcpy(&v, p + c * bytes, bytes);
    if (!run.usn && bytes < 4 && (v >> (8 * bytes - 1) & 1) != 0) v |= ~0u << (8 * bytes);
    e[c] = static_cast<int32_t>(v);
  }
  // Fewer components fill the rest as the VIF does: S x x x x, V2 x y x y, V3 x y z 0.
  const int32_t s[4][4] = {{e[0], e[0], e[0], e[0]}, {e[0], e[1], e[0], e[1]}, {e[0], e[1], e[2], 0},
                           {e[0], e[1], e[2], e[3]}};
  std::memcpy(out, s[components - 1], sizeof s[0]);
}

}  // namespace

// --- The capture ---------------------------------------------------------------

// Work areas in the scratchpad: the pending vertices and their flag words,
// the last three vertices of the strip, and two polygons for the clipper.
struct DecalWork {
  float pendingWorld[kDecalBatchVertices][4];
  float pendingTex[kDecalBatchVertices][4];
  uint32_t pendingFlags[kDecalBatchVertices];
  CaptureVertex strip[3];
  CaptureVertex poly[2][kVu1MaxClipVertices];
};

class DecalCapture {
 public:
  DecalCapture(const ProjectorRecord& projector, Texture* texture, const Vector4& eye)
      : work_(sizeof(DecalWork)), projector_(projector), texture_(texture), eye_(eye) {
    w_ = static_cast<DecalWork*>(work_.Data());
  }
  ~DecalCapture() { FreeList(); }

  bool Ready() const { return w_ != nullptr; }
  void SetMesh(const Matrix& world, const float scale[3]);
  // `end` is the EE address just past the image holding the chain.
  void ParseChain(uint32_t chain, uint32_t end);
  // Flushes, ends the list with a ret tag and gives the decal; null when
  // nothing was captured.
  Decal* Finish();

 private:
  void Batch(const UnpackRun& positions, const UnpackRun& attributes);
  void Triangle(const CaptureVertex& a, const CaptureVertex& b, const CaptureVertex& c, uint32_t winding);
  bool Room(uint32_t n);
  void Add(const CaptureVertex& v, uint32_t flags);
  void Flush();
  void FreeList();

  ScratchpadUse work_;
  DecalWork* w_ = nullptr;
  const ProjectorRecord& projector_;
  Texture* texture_;
  Vector4 eye_;
  Matrix toWorld_ = Matrix::kIdentity, toClip_ = Matrix::kIdentity, toTex_ = Matrix::kIdentity;
  uint32_t pending_ = 0;
  uint32_t head_ = 0, tail_ = 0;  // EE addresses of the first and last packets
  bool stripOpen_ = false;        // the previous triangle was appended whole
  float boxMin_[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float boxMax_[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};

void DecalCapture::SetMesh(const Matrix& world, const float scale[3]) {
  Matrix p = world;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.m[r][c] = world.m[r][c] * scale[r];
  toWorld_ = p;
  Mul(p, projector_.clipMatrix, toClip_);
  Mul(p, projector_.textureMatrix, toTex_);
  for (int r = 0; r < 4; ++r) toTex_.m[r][3] = toClip_.m[r][2];
}

// Walks the VIF codes of the chain's first in-line packet: the UNPACK to
// quadword 1 gives a batch's positions, a V3-8 or V4-8 UNPACK its
// attributes, and each program start processes what was collected.
void DecalCapture::ParseChain(uint32_t chain, uint32_t end) {
  const uint32_t* words = nullptr;
  uint32_t count = 0;
  if (!FirstInlinePacket(chain, end, words, count)) return;
  UnpackRun positions, attributes;
  uint32_t i = 0;
  while (i < count) {
    const uint32_t code = words[i++];
    const uint32_t cmd = code >> 24 & 0x7F;
    const bool unpack = (cmd & 0x60) == 0x60;
    const uint32_t format = cmd & 0xF, n = (code >> 16 & 0xFF) == 0 ? 256 : code >> 16 & 0xFF;
    uint32_t skip = 0;
    if (unpack) {
      if (kElementBytes[format] == 0) {
        ReportError("decal capture: unknown VIF code 0x%08x in a mesh chain\n", code);
        return;
      }
      skip = (n * kElementBytes[format] + 3) >> 2;
    } else {
      switch (cmd) {
        case 0x14: case 0x15: case 0x17:  // MSCAL, MSCALF, MSCNT
          Batch(positions, attributes);
          positions = attributes = UnpackRun{};
          break;
        case 0x20: skip = 1; break;             // STMASK
        case 0x30: case 0x31: skip = 4; break;  // STROW, STCOL
        case 0x4A: skip = 2 * ((code >> 16 & 0xFF) == 0 ? 256 : code >> 16 & 0xFF); break;     // MPG
        case 0x50: case 0x51: skip = 4 * ((code & 0xFFFF) == 0 ? 65536 : code & 0xFFFF); break;  // DIRECT
        default:
          if (cmd > 0x17) {
            ReportError("decal capture: unknown VIF code 0x%08x in a mesh chain\n", code);
            return;
          }
          break;  // the other codes carry no data
      }
    }
    if (skip > count - i) {
      ReportError("decal capture: VIF code 0x%08x runs past its packet in the mesh chain at 0x%08x\n", code,
                  chain & kAddrMask);
      return;
    }
    if (unpack) {
      const UnpackRun run{reinterpret_cast<const uint8_t*>(words + i), n, format, (code & 0x4000) != 0};
      if ((code & 0x1FF) == 1) positions = run;
      else if (format == kFormatV3_8 || format == kFormatV4_8) attributes = run;
    }
    i += skip;
  }
}

void DecalCapture::Batch(const UnpackRun& positions, const UnpackRun& attributes) {
  stripOpen_ = false;
  if (positions.data == nullptr || attributes.data == nullptr) return;
  const uint32_t n = positions.count < attributes.count ? positions.count : attributes.count;
  for (uint32_t k = 0; k < n; ++k) {
    CaptureVertex& v = w_->strip[k % 3];
    int32_t q[4];
    Element(positions, k, q);
    const float p[3] = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
    Apply(toWorld_, p, v.world);
    Apply(toClip_, p, v.clip);
    Apply(toTex_, p, v.tex);
    if (k < 2) continue;
    // Attribute byte 2 bit 0: the strip starts again; byte 1 bit 0: winding.
    const uint8_t* attr = attributes.data + k * kElementBytes[attributes.format];
    if ((attr[2] & 1) != 0) {
      stripOpen_ = false;
      continue;
    }
    Triangle(w_->strip[(k - 2) % 3], w_->strip[(k - 1) % 3], v, attr[1] & 1u);
  }
  stripOpen_ = false;
}

void DecalCapture::Triangle(const CaptureVertex& a, const CaptureVertex& b, const CaptureVertex& c,
                            uint32_t winding) {
  const uint32_t ca = Beyond(a.clip), cb = Beyond(b.clip), cc = Beyond(c.clip);
  // Facing: with n = (b - a) x (c - b), the triangle is used when the eye
  // lies on the side n points away from exactly when the winding bit is
  // set: the side the strip output draws when seen from the eye.
  const float e0[3] = {b.world[0] - a.world[0], b.world[1] - a.world[1], b.world[2] - a.world[2]};
  const float e1[3] = {c.world[0] - b.world[0], c.world[1] - b.world[1], c.world[2] - b.world[2]};
  const float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
  const float toEye[3] = {eye_.x - a.world[0], eye_.y - a.world[1], eye_.z - a.world[2]};
  const bool negative = ((toEye[0] * n[0] + toEye[1] * n[1]) + toEye[2] * n[2]) < 0.0f;
  if ((ca & cb & cc) != 0 || negative != (winding != 0)) {
    stripOpen_ = false;
    return;
  }
  const uint32_t flag = winding << 8;
  if ((ca | cb | cc) == 0) {
    if (stripOpen_ && Room(1)) {
      Add(c, flag);
      return;
    }
    Room(3);
    Add(a, kDecalNoKick);
    Add(b, kDecalNoKick);
    Add(c, flag);
    stripOpen_ = true;
    return;
  }
  stripOpen_ = false;
  CaptureVertex* poly = w_->poly[0];
  poly[0] = a;
  poly[1] = b;
  poly[2] = c;
  const uint32_t m = ClipPolygon(poly, w_->poly[1], 3);
  if (m < 3) return;
  Room(m);
  // Taken alternately from both ends: v[m-1], v[0], v[m-2], v[1], ...
  Add(poly[m - 1], kDecalNoKick);
  Add(poly[0], kDecalNoKick);
  uint32_t lo = 1, hi = m - 2, f = flag;
  for (uint32_t k = 2; k < m; ++k) {
    Add(k % 2 == 0 ? poly[hi--] : poly[lo++], f);
    f ^= kDecalWinding;
  }
}

// Makes room for n vertices; false when a flush was needed (a strip that
// went on must then start again).
bool DecalCapture::Room(uint32_t n) {
  if (pending_ + n <= kDecalBatchVertices) return true;
  Flush();
  return false;
}

void DecalCapture::Add(const CaptureVertex& v, uint32_t flags) {
  std::memcpy(w_->pendingWorld[pending_], v.world, 16);
  std::memcpy(w_->pendingTex[pending_], v.tex, 16);
  w_->pendingFlags[pending_] = flags;
  ++pending_;
}

void DecalCapture::Flush() {
  const uint32_t n = pending_;
  if (n == 0) return;
  pending_ = 0;
  const uint32_t qwords = (7 * n + 15) / 4;
  auto* q = static_cast<uint32_t*>(AllocRender(qwords * 16, 64, kMemVrkRender));
  if (q == nullptr) {
    ReportError("decal capture: no render memory for a packet of %u vertices\n", n);
    return;
  }
  std::memset(q, 0, qwords * 16);
  const uint32_t addr = Addr(q);
  if (tail_ != 0) console::FromAddr<uint32_t>(tail_)[1] = addr;
  else head_ = addr;
  tail_ = addr;
  q[0] = TagWord(kNext, qwords - 1);
  q[1] = 0;
  q[2] = VifCode(kVifStcycl, 0, 0x0103);  // CL 3, WL 1
  q[3] = VifCode(0x6C, 1, 0x8000);        // V4-32 x 1 to 0
  WriteGifTag(q + 4, n, true, 0, false, 3, 0x412);
  q[5] = 0x303E4000;  // PRE, textured fogged blended Gouraud strip
  uint32_t* w = q + 8;
  *w++ = VifCode(0x68, n, 0x8001);  // V3-32 x n to 1: world positions
  for (uint32_t k = 0; k < n; ++k) {
    std::memcpy(w, w_->pendingWorld[k], 12);
    w += 3;
    for (int a = 0; a < 3; ++a) {
      boxMin_[a] = std::fmin(boxMin_[a], w_->pendingWorld[k][a]);
      boxMax_[a] = std::fmax(boxMax_[a], w_->pendingWorld[k][a]);
    }
  }
  *w++ = VifCode(0x68, n, 0x8002);  // V3-32 x n to 2: texture values
  for (uint32_t k = 0; k < n; ++k) {
    std::memcpy(w, w_->pendingTex[k], 12);
    w += 3;
  }
  *w++ = VifCode(0x6E, n, 0xC003);  // V4-8 unsigned x n to 3: colour and flags
  for (uint32_t k = 0; k < n; ++k) {
    const float* t = w_->pendingTex[k];
    const bool inRange = t[2] - 0.001f > std::fabs(t[3]);
    *w++ = 0x00808080u | w_->pendingFlags[k] | (inRange ? 0x80000000u : 0u);
  }
  *w = head_ == addr ? VifCode(0x14) : VifCode(0x17);  // MSCAL 0 first, then MSCNT
}

void DecalCapture::FreeList() {
  uint32_t at = head_;
  while (at != 0) {
    auto* q = console::FromAddr<uint32_t>(at);
    const bool last = at == tail_;
    at = last ? 0 : q[1];
    FreeRender(q);
  }
  head_ = tail_ = 0;
}

Decal* DecalCapture::Finish() {
  Flush();
  if (head_ == 0) return nullptr;
  auto* last = console::FromAddr<uint32_t>(tail_);
  last[0] = (last[0] & 0xFFFF) | static_cast<uint32_t>(kRet) << 28;
  last[1] = 0;
  float centre[3], diagonal = 0.0f;
  for (int a = 0; a < 3; ++a) {
    centre[a] = (boxMin_[a] + boxMax_[a]) * 0.5f;
    const float d = boxMax_[a] - boxMin_[a];
    diagonal += d * d;
  }
  auto* decal = new Decal(Vector4(centre[0], centre[1], centre[2], 1.0f), std::sqrt(diagonal) * 0.5f, head_, texture_);
  if (decal == nullptr) {
    ReportError("decal capture: no memory for the decal\n");
    return nullptr;  // the list is freed with the capture
  }
  head_ = tail_ = 0;  // the decal owns the list now
  return decal;
}

namespace {

DecalCapture* g_capture = nullptr;

}  // namespace

bool DecalCaptureOpen() { return g_capture != nullptr; }

bool BeginDecal(PS2RenderDevice& device, const DecalDescription& desc) {
  if (g_capture != nullptr) {
    ReportError("decal refused: a capture is already open\n");
    return false;
  }
  TextureProjectionDescription projection;
  projection.texture = desc.texture;
  projection.lightPosition = desc.lightPosition;
  for (int i = 0; i < 4; ++i) projection.window[i] = desc.window[i];
  projection.nearDistance = desc.nearDistance;
  projection.farDistance = desc.farDistance;
  ProjectorRecord* record = BeginTextureProjection(device, projection);
  if (record == nullptr) {
    ReportError("decal refused: no projection could be opened\n");
    return false;
  }
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(sizeof(DecalCapture), kMemVrkRender);
  if (block == nullptr) {
    ReportError("decal refused: no memory for the capture\n");
    EndTextureProjection();
    return false;
  }
  g_capture = new (block) DecalCapture(*record, desc.texture, desc.lightPosition);
  if (!g_capture->Ready()) {
    ReportError("decal refused: no room for the capture's work area\n");
    g_capture->~DecalCapture();
    Alloc::s_defAllocator->Free(block);
    g_capture = nullptr;
    EndTextureProjection();
    return false;
  }
  return true;
}

Decal* EndDecal() {
  if (g_capture == nullptr) {
    ReportError("EndDecal without an open capture\n");
    return nullptr;
  }
  Decal* decal = g_capture->Finish();
  g_capture->~DecalCapture();  // gives the work area back
  Alloc::s_defAllocator->Free(g_capture);
  g_capture = nullptr;
  EndTextureProjection();
  return decal;
}

// --- The decal object ---------------------------------------------------------------

Decal::Decal(const Vector4& centre, float radius, uint32_t packets, Texture* texture)
    : centre_(centre), radius_(radius), packets_(packets), texture_(texture) {}

Decal::~Decal() {
  uint32_t at = packets_;
  while (at != 0) {
    auto* q = console::FromAddr<uint32_t>(at);
    at = (q[0] >> 28 & 7) == kRet ? 0 : q[1];
    FreeRender(q);
  }
}

void* Decal::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemVrkRender);
}

void Decal::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

void Decal::GetSphere(Vector4* centre, float* radius) const {
  if (centre != nullptr) *centre = centre_;
  if (radius != nullptr) *radius = radius_;
}

void Decal::Draw(uint32_t flags, uint32_t colour, Texture* texture) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr || device->BuildingFrame() == nullptr) return;
  RenderFrame& frame = *device->BuildingFrame();
  auto* q = frame.AllocQwords<uint32_t>(3);
  if (q == nullptr) return;
  q[0] = TagWord(kCall, 1);
  q[1] = packets_ & kAddrMask;
  q[2] = VifCode(kVifStcycl, 0, 0x0101);
  q[3] = VifCode(0x6E, 1, 0xC000 | 0xD9);  // V4-8 unsigned x 1 to 217: the decal colour
  // Each byte halved, red and blue exchanged: R, G, B, A from the low byte.
  const uint32_t b = colour & 0xFF, g = colour >> 8 & 0xFF, r = colour >> 16 & 0xFF, a = colour >> 24 & 0xFF;
  q[4] = (r >> 1) | (g >> 1) << 8 | (b >> 1) << 16 | (a >> 1) << 24;
  q[5] = q[6] = q[7] = 0;
  q[8] = TagWord(kNext, 0);
  q[9] = q[10] = q[11] = 0;
  float clip[4];
  const float c[3] = {centre_.x, centre_.y, centre_.z};
  Apply(device->GetViewState().GetViewProjection(), c, clip);
  Texture* drawn = texture != nullptr ? texture : (texture_ != nullptr ? texture_ : device->GetWhiteTexture());
  int layer = 0;
  const uint32_t state = MaterialFlagsToState(flags, &layer);
  const uint32_t descriptor = Addr(VU1DecalProgram());
  RenderQueue::AddTextured(frame, Addr(q), Addr(q + 8) + 4, drawn, rstate::Key(descriptor, state), layer, clip[3],
                           0.0f);
}

// --- The capture pass ------------------------------------------------------------------

// >>> decal capture pass
namespace {
// A shared mesh's chain lies in the base model's image, the others in the
// model's own; 0 (nothing readable) when it lies in neither.
uint32_t ChainImageEnd(const RenderModel& model, uint32_t chain) {
  const uint32_t at = chain & kAddrMask;
  for (const auto& [image, size] : {std::pair{model.GetImage(), model.GetImageSize()},
                                    std::pair{model.GetBase(), model.GetBaseSize()}}) {
    const uint32_t start = console::ToAddr(image);
    if (at >= start && at - start < size) return start + size;
  }
  return 0;
}
}  // namespace

void RenderInstance::Capture(const Matrix& worldMatrix) {
  if (g_capture == nullptr || model_ == nullptr || model_->GetKind() != kModelRigid) return;
  g_capture->SetMesh(worldMatrix, model_->GetHeader().vertexScale);
  for (int32_t i = 0; i < model_->GetMeshCount(); ++i) {
    const ModelMesh& mesh = model_->GetMesh(i);
    if ((mesh.flags & (kMeshPassOnly | kMeshNoCapture)) != 0) continue;
    g_capture->ParseChain(mesh.chain, ChainImageEnd(*model_, mesh.chain));
  }
}

void InstanceList::Capture(int32_t sinceFrame) {
  PS2RenderDevice* device = GetRenderDevice();
  const ProjectorRecord* projector = CurrentProjector();
  if (device == nullptr || projector == nullptr || g_capture == nullptr) return;
  for (int32_t i = 0; i < count_; ++i) {
    Entry& entry = entries_[i];
    RenderInstance* instance = console::FromAddr<RenderInstance>(entry.instance);
    if (instance->GetDrawnFrame() >= device->GetFrameNumber() || instance->GetLastFrame() < sinceFrame) continue;
    const Vector3 lo(entry.boxMin[0], entry.boxMin[1], entry.boxMin[2]);
    const Vector3 hi(entry.boxMax[0], entry.boxMax[1], entry.boxMax[2]);
    if (BoxOutsideProjection(*projector, entry.matrix, lo, hi)) continue;
    instance->Capture(entry.matrix);
  }
}
// <<< decal capture pass

}  // namespace vrk
