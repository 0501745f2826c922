// Immediate primitives of the render device: loose triangles, sprites and
// lines that callers hand over each frame. Triangles are converted to the
// integer vertex formats of rigid programs 0 and 1 and sent as VU1 batches;
// sprites go in batches to the two sprite programs; lines are clipped here
// and sent to the GS as GIF packets through VIF1 DIRECT.
#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "console/dma/Vif1.h"
#include "render/screen/BuiltinPasses.h"
#include "render/models/MeshPacket.h"
#include "render/device/RenderDevice.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"

namespace {

namespace cdma = console::dma;
using Device = PS2RenderDevice;

constexpr uint32_t kBatchVertices = 48;   // keeps every batch inside one VU1 buffer half
constexpr uint32_t kStripAdvance = 46;    // strip batches overlap by two vertices
constexpr uint32_t kBatchesPerPacket = 256;  // keeps a packet's QWC inside 16 bits
constexpr uint32_t kLinesPerPacket = 16000;  // likewise, and NLOOP inside 15 bits
constexpr float kWorldFixed = 1024.0f;    // 3D positions: 1/1024 world units
constexpr float kScreenFixed = 16384.0f;  // 2D x and y: 1/16384 of the view
constexpr float kDepthFixed = 16.0f;      // 2D z of orthographic views
constexpr uint32_t kFlagWord = 0x1000;    // the immediate batches' VU1 flag word
constexpr uint32_t kGifRegs = 0x412;      // ST, RGBAQ, XYZF2
constexpr uint32_t kStripPrim = 0x5C, kFogBit = 0x20;
constexpr uint32_t kLinePrim = 0x59;

uint32_t Unpack(cdma::UnpackFormat f, uint32_t num, uint32_t addr, bool usn = false) {
  return cdma::UnpackCode(f, num, addr, false, cdma::kUnpackFlg | (usn ? cdma::kUnpackUsn : 0u));
}
uint32_t Stcycl(uint32_t cl, uint32_t wl) { return cdma::VifCode(cdma::kVifStcycl, 0, cl | wl << 8); }

class Words {
 public:
  explicit Words(uint32_t* at) : p_(at) {}
  void Put(uint32_t w) { p_[n_++] = w; }
  void PutFloat(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Put(w);
  }
  void Pad() {
    while (n_ & 3) Put(0);
  }

 private:
  uint32_t* p_;
  uint32_t n_ = 0;
};

// Something to draw, at most a million of it (more than any frame holds), in
// an open pass.
bool CanDraw(Device& device, const void* what, uint32_t count) {
  return what && count != 0 && count <= (1u << 20) && device.InFrame() && device.BuildingFrame() &&
         device.IsPassOpen();
}

int32_t Saturate16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

// How the caller's vertices become batches.
struct Layout {
  uint32_t vertices = 0;  // vertices the caller gave
  uint32_t perPrimitive = 0;  // 3 or 4; 0 for a strip
  uint32_t Batches() const {
    if (perPrimitive == 0) return 1 + (vertices - 3) / kStripAdvance;
    return (vertices + kBatchVertices - 1) / kBatchVertices;
  }
  uint32_t First(uint32_t batch) const { return batch * (perPrimitive == 0 ? kStripAdvance : kBatchVertices); }
  uint32_t Count(uint32_t batch) const {
    uint32_t left = vertices - First(batch);
    return left < kBatchVertices ? left : kBatchVertices;
  }
  // The strip-restart and winding bits of the triangle that vertex i ends:
  // lists draw only the triangles inside each primitive, strips every
  // triangle, with the facing alternating along the strip.
  bool Restart(uint32_t i) const {
    if (perPrimitive == 3) return i % 3 != 2;
    if (perPrimitive == 4) return i % 4 < 2;
    return false;
  }
  bool Winding(uint32_t i) const {
    if (perPrimitive == 4) return i % 4 == 2;
    if (perPrimitive == 3) return true;
    return i % 2 == 0;
  }
};

// The model-to-world matrix and vertex scale of an immediate draw: 3D
// vertices are world positions; 2D vertices go through the screen-ray
// matrix, at twice the near distance in a perspective view.
struct Placement {
  Vu1Matrix instance;
  float scale[4];
  float fixed[3];  // caller units to the integers sent
};

Placement Place(const vrk::ViewState& view, bool twoD) {
  Placement p{};
  if (!twoD) {
    for (int i = 0; i < 4; ++i) p.instance.r[i][i] = 1.0f;
    for (int a = 0; a < 3; ++a) {
      p.scale[a] = 1.0f / kWorldFixed;
      p.fixed[a] = kWorldFixed;
    }
    return p;
  }
  std::memcpy(p.instance.r, view.GetScreenRay().m, sizeof p.instance.r);
  p.scale[0] = p.scale[1] = 1.0f / kScreenFixed;
  p.fixed[0] = p.fixed[1] = kScreenFixed;
  if (view.IsPerspective()) {
    const float d = 2.0f * view.GetView().nearClip;
    for (int c = 0; c < 4; ++c) {
      p.instance.r[0][c] = p.instance.r[0][c] * d;
      p.instance.r[1][c] = p.instance.r[1][c] * d;
      p.instance.r[3][c] = p.instance.r[3][c] + p.instance.r[2][c] * d;
    }
    p.scale[2] = 0.0f;
    p.fixed[2] = 0.0f;
  } else {
    p.scale[2] = 1.0f / kDepthFixed;
    p.fixed[2] = kDepthFixed;
  }
  return p;
}

const Device::ImmediateVertex& VertexAt(const void* vertices, uint32_t stride, uint32_t i) {
  return *reinterpret_cast<const Device::ImmediateVertex*>(static_cast<const uint8_t*>(vertices) +
                                                           static_cast<size_t>(i) * stride);
}

void FixedPosition(const Device::ImmediateVertex& v, const Placement& p, int32_t out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = Vu1Ftoi0(v.position[a] * p.fixed[a]);
}

uint32_t PacketWords(uint32_t batches, uint32_t vertices, bool lit) {
  const uint32_t head = (lit ? 4 : 0) + 4 + 20 + 2 + 2 + 4;
  const uint32_t perBatch = 1 + 1 + 1 + 1 + 5 + 1;
  const uint32_t perVertex = 3 + 1 + (lit ? 3 : 1);
  return head + batches * perBatch + vertices * perVertex;
}

// One batch: positions, texture coordinates, colours (or normals), the GIF
// tag, then the program start.
void WriteBatch(Words& w, const void* vertices, uint32_t stride, const Layout& layout, uint32_t batch,
                const Placement& place, bool lit, uint32_t gifHigh, uint32_t headerFlags, bool first) {
  const uint32_t start = layout.First(batch), n = layout.Count(batch);
  w.Put(Stcycl(3, 1));
  w.Put(Unpack(cdma::kV3_32, n, 1));
  for (uint32_t i = start; i < start + n; ++i) {
    int32_t pos[3];
    FixedPosition(VertexAt(vertices, stride, i), place, pos);
    for (int32_t c : pos) w.Put(static_cast<uint32_t>(c));
  }
  w.Put(Unpack(cdma::kV2_16, n, 2));
  for (uint32_t i = start; i < start + n; ++i) {
    const auto& v = VertexAt(vertices, stride, i);
    const uint32_t s = static_cast<uint16_t>(Saturate16(Vu1Ftoi0(v.u * 4096.0f)));
    const uint32_t t = static_cast<uint16_t>(Saturate16(Vu1Ftoi0(v.v * 4096.0f)));
    w.Put(s | t << 16);
  }
  if (lit) {
    w.Put(Unpack(cdma::kV3_32, n, 3));
    for (uint32_t i = start; i < start + n; ++i) {
      const auto* v = reinterpret_cast<const Device::ImmediateLitVertex*>(&VertexAt(vertices, stride, i));
      int32_t nrm[3];
      for (int a = 0; a < 3; ++a) nrm[a] = Vu1Ftoi0(v->normal[a] * 127.0f);
      nrm[1] = (nrm[1] & ~1) | (layout.Winding(i) ? 1 : 0);
      nrm[2] = (nrm[2] & ~1) | (layout.Restart(i) ? 1 : 0);
      for (int32_t c : nrm) w.Put(static_cast<uint32_t>(c));
    }
  } else {
    w.Put(Unpack(cdma::kV4_8, n, 3, true));
    for (uint32_t i = start; i < start + n; ++i) {
      uint32_t c = VertexAt(vertices, stride, i).colour;
      c = (c & ~0x00010100u) | (layout.Winding(i) ? 0x100u : 0u) | (layout.Restart(i) ? 0x10000u : 0u);
      w.Put(c);
    }
  }
  w.Put(Unpack(cdma::kV4_32, 1, 0));
  w.Put(n | 0x8000u);
  w.Put(gifHigh);
  w.Put(kGifRegs);
  w.Put(headerFlags);
  w.Put(cdma::VifCode(first ? cdma::kVifMscal : cdma::kVifMscnt));
}

}  // namespace

namespace {

// How a finished packet is filed: its state object, its keys in the render
// queue and in the glow pass's mesh list, and where the queue sorts it.
struct Filing {
  RenderState* state;
  uint64_t key;
  uint64_t glowKey;
  int layer;
  float depth;
};

// Files one packet. q is its first quadword: `refs` REF tags (the lit
// triangles' lighting block), then the next tag whose ADDR word is the tail
// slot. Both glow bits: the packet is drawn only by the glow pass (and not at
// all in a view that has glow off). 0x40000 alone: the glow pass gets a
// small packet referring to the same data, since a packet can be linked into
// only one chain, and the packet is drawn normally too.
void Submit(Device& device, RenderFrame& frame, uint32_t* q, uint32_t refs, uint32_t flags, const Filing& f) {
  const uint32_t start = RenderFrame::AddrOf(q);
  const uint32_t tailSlot = start + refs * 16 + 4;
  ScreenPasses* passes = device.GetScreenPasses();
  const bool toGlow = (flags & Device::kImmGlow) && passes && !device.GetViewState().GetView().glowOff;
  if ((flags & Device::kImmGlow) && (flags & Device::kImmGlowOnly)) {
    if (toGlow) passes->glow.AddMesh(start, tailSlot, f.state, f.glowKey);
    return;
  }
  if (toGlow) {
    if (auto* r = frame.AllocQwords<uint32_t>(refs + 2)) {
      std::memcpy(r, q, refs * 16);
      const uint32_t* next = q + 4 * refs;
      rchain::WriteTag(r + 4 * refs, rchain::kRef, next[0] & 0xFFFF, RenderFrame::AddrOf(next + 4) & rchain::kAddrMask,
                       next[2], next[3]);
      rchain::WriteTag(r + 4 * refs + 4, rchain::kNext, 0, 0, cdma::VifCode(cdma::kVifNop),
                       cdma::VifCode(cdma::kVifNop));
      const uint32_t ref = RenderFrame::AddrOf(r);
      passes->glow.AddMesh(ref, ref + (refs + 1) * 16 + 4, f.state, f.glowKey);
    }
  }
  RenderQueue::AddTextured(frame, start, tailSlot, f.state, f.key, f.layer, f.depth, 0.0f);
}

// Builds and queues the packets of one triangle draw.
void DrawImmediate(Device& device, vrk::Texture* texture, const void* vertices, uint32_t stride, uint32_t count,
                   uint32_t flags, float depth, bool lit) {
  if (!CanDraw(device, vertices, count)) return;
  if (!texture) texture = device.GetWhiteTexture();
  if (!texture) return;
  Layout layout;
  if (flags & Device::kImmStrip) {
    if (count < 3) return;
    layout.vertices = count;
  } else {
    layout.perPrimitive = (flags & Device::kImmQuads) ? 4 : 3;
    layout.vertices = count * layout.perPrimitive;
  }
  RenderFrame& frame = *device.BuildingFrame();
  vrk::ViewState& view = device.GetViewState();
  const Placement place = Place(view, (flags & Device::kImm2D) != 0);
  const uint32_t prim = kStripPrim | ((flags & Device::kImmNoFog) ? 0u : kFogBit);
  const uint32_t gifHigh = 0x30004000u | prim << 15;
  const uint32_t headerFlags = (flags & Device::kImmDoubleSided) ? vu1flag::kDoubleSided : 0u;

  if (!(flags & Device::kImmGivenDepth)) {
    // Mean clip w of the vertices: the view depth the queue sorts by.
    Vu1Matrix vp;
    std::memcpy(vp.r, view.GetViewProjection().m, sizeof vp.r);
    const Vu1Matrix toClip = Vu1Multiply(Vu1ScaleRows(place.instance, place.scale), vp);
    float sum = 0.0f;
    for (uint32_t i = 0; i < layout.vertices; ++i) {
      int32_t pos[3];
      FixedPosition(VertexAt(vertices, stride, i), place, pos);
      const float p[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]), static_cast<float>(pos[2])};
      float clip[4];
      Vu1TransformPoint(p, toClip, clip);
      sum = sum + clip[3];
    }
    depth = sum / static_cast<float>(layout.vertices);
  }
  int layer = 0;
  const uint32_t state = MaterialFlagsToState(flags, &layer);
  VU1ProgramDescriptor* program = VU1RigidPrograms() + (lit ? 1 : 0);
  const uint64_t key = rstate::Key(console::ToAddr(program), state);

  const uint32_t batches = layout.Batches();
  for (uint32_t b0 = 0; b0 < batches; b0 += kBatchesPerPacket) {
    const uint32_t b1 = batches - b0 < kBatchesPerPacket ? batches : b0 + kBatchesPerPacket;
    uint32_t sent = 0;
    for (uint32_t b = b0; b < b1; ++b) sent += layout.Count(b);
    const uint32_t qwords = (PacketWords(b1 - b0, sent, lit) + 3) / 4;
    auto* q = frame.AllocQwords<uint32_t>(qwords);
    if (!q) return;
    Words w(q);
    uint32_t nextTag = 0;
    if (lit) {
      const float* block = device.GetLightingBlock();
      w.Put(rchain::TagWord(rchain::kRef, Device::kLightingQwords));
      w.Put(RenderFrame::AddrOf(block) & rchain::kAddrMask);
      w.Put(Stcycl(1, 1));
      w.Put(Unpack(cdma::kV4_32, Device::kLightingQwords, vu1rigid::kLighting));
      nextTag = 4;
    }
    w.Put(rchain::TagWord(rchain::kNext, qwords - 1 - nextTag / 4));
    w.Put(0);
    w.Put(Stcycl(1, 1));
    w.Put(Unpack(cdma::kV4_32, 5, vu1rigid::kInstanceMatrix));
    for (const auto& row : place.instance.r)
      for (float f : row) w.PutFloat(f);
    for (float f : place.scale) w.PutFloat(f);
    w.Put(Unpack(cdma::kV2_16, 1, vu1rigid::kTexOffset, true));
    w.Put(0);
    w.Put(Unpack(cdma::kV4_8, 1, vu1rigid::kColour, true));
    w.Put(0x80808080u);
    w.Put(Unpack(cdma::kV3_32, 1, vu1rigid::kFlags));
    w.Put(kFlagWord);
    w.Put(gifHigh);
    w.Put(0);
    for (uint32_t b = b0; b < b1; ++b)
      WriteBatch(w, vertices, stride, layout, b, place, lit, gifHigh, headerFlags, b == b0);
    w.Pad();
    Submit(device, frame, q, nextTag / 4, flags, {texture, key, key, layer, depth});
  }
}

// --- Lines

struct LineEnd {
  float clip[4];
  float colour[4];  // halved bytes in memory order
  uint32_t code;
};

float Inside(uint32_t plane, const float* p) {
  const int axis = 2 - static_cast<int>(plane / 2);
  return (plane & 1) ? p[3] - p[axis] : p[3] + p[axis];
}

// Cuts the line against -w <= x, y, z <= w (planes z = -w, z = w, y = -w,
// y = w, x = -w, x = w); false when nothing of it is left.
bool ClipLine(LineEnd& a, LineEnd& b) {
  static constexpr uint32_t kCodes[6] = {kClipNegZ, kClipPosZ, kClipNegY, kClipPosY, kClipNegX, kClipPosX};
  if (a.code & b.code) return false;
  for (uint32_t plane = 0; plane < 6; ++plane) {
    const uint32_t bit = kCodes[plane];
    if (!((a.code | b.code) & bit)) continue;
    LineEnd& out = (a.code & bit) ? a : b;
    const LineEnd& in = (a.code & bit) ? b : a;
    const float dIn = Inside(plane, in.clip), dOut = Inside(plane, out.clip);
    const float t = dIn / (dIn - dOut);
    for (int c = 0; c < 4; ++c) {
      out.clip[c] = in.clip[c] + t * (out.clip[c] - in.clip[c]);
      out.colour[c] = in.colour[c] + t * (out.colour[c] - in.colour[c]);
    }
    out.code = Vu1ClipCode(out.clip) & ~bit;  // on the plane now, whatever the rounding
    if (a.code & b.code) return false;
  }
  return true;
}

struct LineSetup {
  Vu1Matrix toClip;
  bool scaleByZ;
  const float* screenScale;
  const float* screenOffset;
};

bool PrepareLine(const LineSetup& s, const Device::ImmediateLineVertex* v, LineEnd ends[2]) {
  for (int e = 0; e < 2; ++e) {
    float p[3] = {v[e].position[0], v[e].position[1], v[e].position[2]};
    if (s.scaleByZ) {
      p[0] = p[0] * p[2];
      p[1] = p[1] * p[2];
    }
    Vu1TransformPoint(p, s.toClip, ends[e].clip);
    for (int c = 0; c < 4; ++c) ends[e].colour[c] = static_cast<float>((((v[e].colour >> (8 * c)) & 0xFF) + 1) >> 1);
    ends[e].code = Vu1ClipCode(ends[e].clip);
  }
  return ClipLine(ends[0], ends[1]);
}

// RGBAQ (bytes 0 and 2 exchanged, Q 0) and XYZF2 of one end.
void WriteLineEnd(const LineSetup& s, const LineEnd& e, uint32_t* out) {
  uint32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(Vu1Ftoi0(e.colour[i])) & 0xFF;
  out[0] = c[2] | c[1] << 8 | c[0] << 16 | c[3] << 24;
  out[1] = 0;
  const float r = 1.0f / e.clip[3];
  float screen[3];
  for (int i = 0; i < 3; ++i) screen[i] = (e.clip[i] * r) * s.screenScale[i] + s.screenOffset[i];
  float fog = s.screenOffset[3] + s.screenScale[3] * e.clip[3];
  fog = fog < 0.0f ? 0.0f : (fog > 255.0f ? 255.0f : fog);
  int32_t x = Vu1Ftoi4(screen[0]), y = Vu1Ftoi4(screen[1]);
  x = x < 0 ? 0 : (x > 0xFFFF ? 0xFFFF : x);
  y = y < 0 ? 0 : (y > 0xFFFF ? 0xFFFF : y);
  int32_t z = Vu1Ftoi0(screen[2]);
  z = z < 0 ? 0 : (z > 0xFFFFFF ? 0xFFFFFF : z);
  out[2] = static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16;
  out[3] = static_cast<uint32_t>(z) | static_cast<uint32_t>(Vu1Ftoi0(fog)) << 24;
}

void DrawLinePacket(Device& device, const LineSetup& s, const Device::ImmediateLineVertex* v, uint32_t lines,
                    uint32_t flags) {
  uint32_t survivors = 0;
  LineEnd ends[2];
  for (uint32_t i = 0; i < lines; ++i) survivors += PrepareLine(s, v + 2 * i, ends) ? 1 : 0;
  if (survivors == 0) return;
  RenderFrame& frame = *device.BuildingFrame();
  const uint32_t qwc = 3 + 2 * survivors;
  auto* q = frame.AllocQwords<uint32_t>(qwc + 1);
  if (!q) return;
  rchain::WriteTag(q, rchain::kNext, qwc, 0, rchain::VifCode(rchain::kVifFlush),
                   rchain::VifCode(rchain::kVifDirect, 0, qwc));
  rchain::WriteGifTag(q + 4, 1, false, 0, false, 1, 0xE);
  const uint32_t prim = kLinePrim | ((flags & Device::kImmNoFog) ? 0u : kFogBit);
  rchain::WriteAd(q + 8, 0x00, prim);
  // REGLIST tag: two 64-bit register values per quadword.
  q[12] = survivors | 0x8000u;
  q[13] = (1u << 26) | (4u << 28);
  q[14] = 0x4141u;
  q[15] = 0;
  uint32_t* out = q + 16;
  float sumW = 0.0f;
  for (uint32_t i = 0; i < lines; ++i) {
    if (!PrepareLine(s, v + 2 * i, ends)) continue;
    WriteLineEnd(s, ends[0], out);
    WriteLineEnd(s, ends[1], out + 4);
    sumW = sumW + ends[0].clip[3] + ends[1].clip[3];
    out += 8;
  }
  vrk::Texture* white = device.GetWhiteTexture();
  if (!white) return;
  const uint64_t key = rstate::Key(0, MaterialFlagsToState(flags, nullptr));
  const float depth = -(sumW / static_cast<float>(2 * survivors));
  Submit(device, frame, q, 0, flags, {white, key, key, 3, depth});
}

void DrawLinesOf(Device& device, const Device::ImmediateLineVertex* vertices, uint32_t lines, uint32_t flags,
                 bool twoD) {
  if (!CanDraw(device, vertices, lines)) return;
  const vrk::ViewState& view = device.GetViewState();
  LineSetup s{};
  vrk::Matrix m = view.GetViewProjection();
  // 2D: screen to world through the screen-ray matrix first, then to clip.
  if (twoD) vrk::Matrix::Multiply(m, view.GetViewProjection(), view.GetScreenRay());
  std::memcpy(s.toClip.r, m.m, sizeof s.toClip.r);
  s.scaleByZ = twoD && view.IsPerspective();
  s.screenScale = view.ScreenScale();
  s.screenOffset = view.ScreenOffset();
  for (uint32_t first = 0; first < lines; first += kLinesPerPacket) {
    const uint32_t n = lines - first < kLinesPerPacket ? lines - first : kLinesPerPacket;
    DrawLinePacket(device, s, vertices + 2 * static_cast<size_t>(first), n, flags);
  }
}

// --- Sprites

// Where a sprite program finds its batch, relative to the input buffer.
struct SpriteLayout {
  uint32_t perBatch;
  uint32_t batchWords;   // VIF codes and the GIF tag of a batch
  uint32_t spriteWords;  // data of one sprite
  uint32_t constQwords;
  uint32_t constAddr;
  uint32_t sizes, colours, offsets;  // offsets: 0 when not sent
};
constexpr SpriteLayout kCameraSprites{32, 9, 8, 1, 0x61, 0x21, 0x41, 0};
constexpr SpriteLayout kBufferSprites{16, 10, 10, 2, 0x41, 0x11, 0x21, 0x31};

constexpr uint64_t kSpriteRegs = 0x424242412ull;  // ST, RGBAQ, XYZF2, then ST, XYZF2 three times
constexpr uint64_t kBufferSpriteRegs = 0xEEE424242412ull;  // the same, then A+D three times
constexpr uint32_t kSpritePrim = 0x54, kSpriteFogPrim = 0x74;
constexpr uint32_t kFrame1 = 0x4C;

void PutGifTag(Words& w, uint32_t nloop, uint32_t prim, uint32_t nreg, uint64_t regs) {
  uint32_t tag[4];
  rchain::WriteGifTag(tag, nloop, true, prim, true, nreg, regs);
  for (uint32_t t : tag) w.Put(t);
}

uint32_t SpriteColour(float c) {
  const int32_t v = Vu1Ftoi0(c * 128.0f);
  return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The packet: a next tag whose VIF codes unpack the constants that follow
// it, then the batches. Gives its start (null when the frame is out of
// memory).
uint32_t* WriteSprites(RenderFrame& frame, const SpriteLayout& l, const Device::ImmediateSprite* sprites,
                       uint32_t count, const uint32_t constants[8], uint32_t nloopPerSprite, uint32_t prim,
                       uint32_t nreg, uint64_t regs) {
  const uint32_t batches = (count + l.perBatch - 1) / l.perBatch;
  const uint32_t dataQwords = (l.batchWords * batches + l.spriteWords * count + 3) / 4;
  auto* q = frame.AllocQwords<uint32_t>(1 + l.constQwords + dataQwords);
  if (!q) return nullptr;
  Words w(q);
  w.Put(rchain::TagWord(rchain::kNext, l.constQwords + dataQwords));
  w.Put(0);
  w.Put(Stcycl(1, 1));
  w.Put(Unpack(cdma::kV4_32, l.constQwords, l.constAddr));
  for (uint32_t i = 0; i < 4 * l.constQwords; ++i) w.Put(constants[i]);
  for (uint32_t b = 0; b < batches; ++b) {
    const uint32_t first = b * l.perBatch;
    const uint32_t k = count - first < l.perBatch ? count - first : l.perBatch;
    const Device::ImmediateSprite* s = sprites + first;
    w.Put(Unpack(cdma::kV4_32, 1, 0));
    PutGifTag(w, nloopPerSprite * k, prim, nreg, regs);
    w.Put(Unpack(cdma::kV3_32, k, 1));
    for (uint32_t i = 0; i < k; ++i) {
      w.PutFloat(s[i].x);
      w.PutFloat(s[i].y);
      w.PutFloat(s[i].z);
    }
    w.Put(Unpack(cdma::kV4_32, k, l.sizes));
    for (uint32_t i = 0; i < k; ++i) {
      w.PutFloat(s[i].width);
      w.PutFloat(s[i].height);
      w.PutFloat(std::cos(s[i].angle));
      w.PutFloat(std::sin(s[i].angle));
    }
    w.Put(Unpack(cdma::kV4_8, k, l.colours, true));
    for (uint32_t i = 0; i < k; ++i)
      w.Put(SpriteColour(s[i].r) | SpriteColour(s[i].g) << 8 | SpriteColour(s[i].b) << 16 |
            SpriteColour(s[i].a) << 24);
    if (l.offsets) {
      w.Put(Unpack(cdma::kV2_32, k, l.offsets));
      for (uint32_t i = 0; i < k; ++i) {
        w.PutFloat(s[i].du);
        w.PutFloat(s[i].dv);
      }
    }
    w.Put(cdma::VifCode(b == 0 ? cdma::kVifMscal : cdma::kVifMscnt));
  }
  w.Pad();
  return q;
}

// Writes and files the sprites, a packet for every 4096 of them (so that a
// packet's QWC stays inside 16 bits); false when the frame had no memory.
struct SpriteDraw {
  const SpriteLayout& layout;
  const uint32_t* constants;
  uint32_t nloopPerSprite, prim, nreg;
  uint64_t regs;
  uint32_t flags;  // only the glow bits matter here
  Filing filing;
};
bool QueueSprites(Device& device, const SpriteDraw& d, const Device::ImmediateSprite* sprites, uint32_t count) {
  constexpr uint32_t kSpritesPerPacket = 4096;
  RenderFrame& frame = *device.BuildingFrame();
  for (uint32_t first = 0; first < count; first += kSpritesPerPacket) {
    const uint32_t n = count - first < kSpritesPerPacket ? count - first : kSpritesPerPacket;
    uint32_t* q = WriteSprites(frame, d.layout, sprites + first, n, d.constants, d.nloopPerSprite, d.prim, d.nreg,
                               d.regs);
    if (!q) return false;
    Submit(device, frame, q, 0, d.flags, d.filing);
  }
  return true;
}

// The mean of the sprites' centres.
vrk::Vector3 MeanCentre(const Device::ImmediateSprite* sprites, uint32_t count) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    x = x + sprites[i].x;
    y = y + sprites[i].y;
    z = z + sprites[i].z;
  }
  const float n = static_cast<float>(count);
  return vrk::Vector3(x / n, y / n, z / n);
}

// Column c of the point (p, 1) times m.
float Through(const vrk::Matrix& m, const vrk::Vector3& p, int c) {
  return p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
}

}  // namespace

void PS2RenderDevice::DrawTriangles3D(vrk::Texture* texture, const ImmediateVertex* vertices, uint32_t count,
                                      uint32_t flags, float depth) {
  DrawImmediate(*this, texture, vertices, sizeof(ImmediateVertex), count, flags & ~kImm2D, depth, false);
}

void PS2RenderDevice::DrawTriangles2D(vrk::Texture* texture, const ImmediateVertex* vertices, uint32_t count,
                                      uint32_t flags, float depth) {
  DrawImmediate(*this, texture, vertices, sizeof(ImmediateVertex), count, flags | kImm2D, depth, false);
}

void PS2RenderDevice::DrawLitTriangles3D(vrk::Texture* texture, const ImmediateLitVertex* vertices, uint32_t count,
                                         uint32_t flags, float depth) {
  DrawImmediate(*this, texture, vertices, sizeof(ImmediateLitVertex), count, flags & ~kImm2D, depth, true);
}

void PS2RenderDevice::DrawLitTriangles2D(vrk::Texture* texture, const ImmediateLitVertex* vertices, uint32_t count,
                                         uint32_t flags, float depth) {
  DrawImmediate(*this, texture, vertices, sizeof(ImmediateLitVertex), count, flags | kImm2D, depth, true);
}

void PS2RenderDevice::DrawLines3D(const ImmediateLineVertex* vertices, uint32_t lines, uint32_t flags) {
  DrawLinesOf(*this, vertices, lines, flags, false);
}

void PS2RenderDevice::DrawLines2D(const ImmediateLineVertex* vertices, uint32_t lines, uint32_t flags) {
  DrawLinesOf(*this, vertices, lines, flags, true);
}

void PS2RenderDevice::DrawSprites(vrk::Texture* texture, const ImmediateSprite* sprites, uint32_t count,
                                  uint32_t flags, float depth) {
  if (!CanDraw(*this, sprites, count)) return;
  if (!texture) texture = whiteTexture_;
  if (!texture) return;
  uint32_t constants[8] = {};
  rchain::WriteGifTag(constants, 0, true, kSpritePrim, true, 9, kSpriteRegs);
  const uint32_t prim = (flags & kImmNoFog) ? kSpritePrim : kSpriteFogPrim;
  if (!(flags & kImmGivenDepth))
    depth = -depth - Through(viewState_.GetViewMatrix(), MeanCentre(sprites, count), 2);
  int layer = 0;
  const uint32_t state = MaterialFlagsToState(flags, &layer);
  const uint32_t program = console::ToAddr(VU1SpritePrograms());
  const Filing filing{texture, rstate::Key(program, 1u | state), rstate::Key(program, 1u), layer, depth};
  QueueSprites(*this, {kCameraSprites, constants, 1, prim, 9, kSpriteRegs, flags, filing}, sprites, count);
}

void PS2RenderDevice::DrawBufferSprites(vrk::Texture* texture, const ImmediateSprite* sprites, uint32_t count,
                                        uint32_t flags) {
  if (!CanDraw(*this, sprites, count)) return;
  if (!texture) texture = whiteTexture_;
  if (!texture) return;
  RenderFrame& frame = *building_;
  // The GS register numbers of TEX0_1 and TEX1_1, and FRAME_1 writing alpha only.
  const uint64_t frame1 = passFrame1_ | uint64_t{0x00FFFFFF} << 32;
  const uint32_t constants[8] = {0x06, 0, 0x14, 0, static_cast<uint32_t>(frame1), static_cast<uint32_t>(frame1 >> 32),
                                 kFrame1, 0};
  float depth = Through(viewState_.GetViewProjection(), MeanCentre(sprites, count), 3);
  if (flags & kImmBehindPass) depth = depth - 11010000.0f;
  const uint64_t key = rstate::Key(console::ToAddr(VU1SpritePrograms() + 1), 0x1123);
  // The glow bits have no meaning for these sprites.
  if (!QueueSprites(*this, {kBufferSprites, constants, 2, kSpritePrim, 12, kBufferSpriteRegs, 0, {texture, key, key, 3, depth}},
                    sprites, count))
    return;
  RenderState* marker = GetPassMarker(frame, true);
  marker->handle = (marker->handle & ~(3u << RenderState::kClassShift)) |
                   static_cast<uint32_t>(Residency::PassPinned) << RenderState::kClassShift;
}

// --- Screen quad lists

namespace {

static_assert(sizeof(PS2RenderDevice::QuadVertex) == 32, "quad lists hold 32-byte vertices");

constexpr uint32_t kQuadsPerBatch = 64;        // converted on the stack, a packet each
constexpr float kOverlayDepth = -2.0e8f;       // after the pass's screen quads (-1.0e8)
constexpr uint32_t kMaterialDepthTestOff = 1u << 10;
// The render-mode byte is taken as material flags; above it the quad list's
// flags mean other things (0x100 is the overlay, not the colour mask).
constexpr uint32_t kMaterialBits = 0xFFu;
constexpr uint32_t kStripCorner[4] = {0, 1, 3, 2};

// 0-255 to the GS scale (0x80 = 1.0).
uint32_t ToGs(uint32_t c) { return (c & 0xFF) * 128 / 255; }

}  // namespace

void PS2RenderDevice::DrawQuadList(vrk::Texture* texture, const QuadVertex* vertices, uint32_t quads,
                                   uint32_t flags, float depthBias) {
  if (!CanDraw(*this, vertices, quads)) return;
  // Every quad sits at twice the near distance, inside either kind of view.
  const float z = 2.0f * viewState_.GetView().nearClip;
  const uint32_t drawFlags = (flags & kMaterialBits) | kImmQuads | kImmDoubleSided | kImmNoFog | kImmGivenDepth |
                             kMaterialDepthTestOff;
  const float depth = (flags & kQuadOverlay) ? depthBias + kOverlayDepth : depthBias;
  ImmediateVertex batch[4 * kQuadsPerBatch];
  for (uint32_t first = 0; first < quads; first += kQuadsPerBatch) {
    const uint32_t n = quads - first < kQuadsPerBatch ? quads - first : kQuadsPerBatch;
    for (uint32_t i = 0; i < 4 * n; ++i) {
      const QuadVertex& q = vertices[4 * static_cast<size_t>(first) + i];
      // A quad goes round its corners; the immediate quads take them as a
      // strip, so the last two change places.
      ImmediateVertex& v = batch[(i & ~3u) | kStripCorner[i & 3]];
      v = ImmediateVertex{};
      v.position[0] = q.x;
      v.position[1] = q.y;
      v.position[2] = z;
      v.u = q.u;
      v.v = 1.0f - q.v;
      v.colour = ToGs(q.colour >> 16) | ToGs(q.colour >> 8) << 8 | ToGs(q.colour) << 16 | ToGs(q.colour >> 24) << 24;
    }
    DrawTriangles2D(texture, batch, n, drawFlags, depth);
  }
}
