#include "console/gs/Gs.h"

#include <cstring>

#include "console/gs/internal/State.h"
#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"

namespace console::gs {

GsState& G() {
  static GsState* s = NewHostObject<GsState>();  // never destroyed: the display may look in during exit
  return *s;
}

namespace {

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The context registers that live per context: address -> member.
uint64_t* ContextReg(GsState& g, uint8_t reg) {
  switch (reg) {
    case TEX0_1: case TEX0_2: return &g.ctx[reg - TEX0_1].tex0;
    case CLAMP_1: case CLAMP_2: return &g.ctx[reg - CLAMP_1].clamp;
    case TEX1_1: case TEX1_2: return &g.ctx[reg - TEX1_1].tex1;
    case XYOFFSET_1: case XYOFFSET_2: return &g.ctx[reg - XYOFFSET_1].xyoffset;
    case MIPTBP1_1: case MIPTBP1_2: return &g.ctx[reg - MIPTBP1_1].miptbp1;
    case MIPTBP2_1: case MIPTBP2_2: return &g.ctx[reg - MIPTBP2_1].miptbp2;
    case SCISSOR_1: case SCISSOR_2: return &g.ctx[reg - SCISSOR_1].scissor;
    case ALPHA_1: case ALPHA_2: return &g.ctx[reg - ALPHA_1].alpha;
    case TEST_1: case TEST_2: return &g.ctx[reg - TEST_1].test;
    case FBA_1: case FBA_2: return &g.ctx[reg - FBA_1].fba;
    case FRAME_1: case FRAME_2: return &g.ctx[reg - FRAME_1].frame;
    case ZBUF_1: case ZBUF_2: return &g.ctx[reg - ZBUF_1].zbuf;
    default: return nullptr;
  }
}

bool Indexed(uint64_t psm) {
  return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

// TEX0 and TEX2 may load the CLUT buffer, as their CLD field says.
void MaybeLoadClut(GsState& g, uint64_t tex0) {
  if (!Indexed(Bits(tex0, 20, 6))) return;
  uint32_t cbp = static_cast<uint32_t>(Bits(tex0, 37, 14));
  // The CLUT may come from memory being drawn: a 16 x 16 or 8 x 2 table lies
  // within 32 blocks of its base; a row of another buffer (CSM2) anywhere.
  if (Bits(tex0, 55, 1))
    FinishDrawingLocked();
  else
    FinishDrawingBeforeRead(uint64_t{cbp} * 256, uint64_t{cbp} * 256 + 32 * 256);
  switch (Bits(tex0, 61, 3)) {
    case 1: LoadClutLocked(tex0); break;
    case 2: LoadClutLocked(tex0); g.cbp0 = cbp; break;
    case 3: LoadClutLocked(tex0); g.cbp1 = cbp; break;
    case 4: if (cbp != g.cbp0) { LoadClutLocked(tex0); g.cbp0 = cbp; } break;
    case 5: if (cbp != g.cbp1) { LoadClutLocked(tex0); g.cbp1 = cbp; } break;
    default: break;  // 0: keep the buffer; 6, 7: reserved
  }
}

// Vertices a primitive type needs.
int VerticesFor(int type) {
  static constexpr int kNeed[8] = {1, 2, 2, 3, 3, 3, 2, 0};
  return kNeed[type & 7];
}

}  // namespace

void InvalidateDrawState() { G().drawStateDirty = true; }

void VertexKickLocked(const Vertex& in, bool draw) {
  GsState& g = G();
  int type = static_cast<int>(g.prim & 7);
  int need = VerticesFor(type);
  if (need == 0) return;  // reserved type: nothing is drawn
  bool ctxt = (g.prmodecont ? g.prim : g.prmode) & (1u << 9);
  uint64_t off = g.ctx[ctxt ? 1 : 0].xyoffset;
  Vertex v = in;
  v.x = static_cast<int32_t>(in.x) - static_cast<int32_t>(Bits(off, 0, 16));
  v.y = static_cast<int32_t>(in.y) - static_cast<int32_t>(Bits(off, 32, 16));
  g.queue[g.queued++] = v;
  if (g.queued < need) return;
  if (draw) DrawPrimitiveLocked(type, g.queue);
  switch (type) {
    case 2:  // line strip: the last vertex starts the next line
      g.queue[0] = g.queue[1];
      g.queued = 1;
      break;
    case 4:  // triangle strip
      g.queue[0] = g.queue[1];
      g.queue[1] = g.queue[2];
      g.queued = 2;
      break;
    case 5:  // fan: the first vertex stays
      g.queue[1] = g.queue[2];
      g.queued = 2;
      break;
    default:
      g.queued = 0;
  }
}

// The draw state is built again only when a register it comes from changes:
// packets often write the same PRIM or context values again, and a new state
// waits for the primitives in flight.
void WriteRegLocked(uint8_t reg, uint64_t value) {
  GsState& g = G();
  const uint64_t old = g.regs[reg];
  g.regs[reg] = value;
  switch (reg) {
    case PRIM:
      if (g.prim != (value & 0x7FF)) g.drawStateDirty = true;
      g.prim = value & 0x7FF;
      g.queued = 0;
      return;
    case RGBAQ:
      g.cur.r = static_cast<uint8_t>(value);
      g.cur.g = static_cast<uint8_t>(value >> 8);
      g.cur.b = static_cast<uint8_t>(value >> 16);
      g.cur.a = static_cast<uint8_t>(value >> 24);
      g.cur.q = AsFloat(static_cast<uint32_t>(value >> 32));
      return;
    case ST:
      g.cur.s = AsFloat(static_cast<uint32_t>(value));
      g.cur.t = AsFloat(static_cast<uint32_t>(value >> 32));
      return;
    case UV:
      g.cur.u = static_cast<uint32_t>(Bits(value, 0, 14));
      g.cur.v = static_cast<uint32_t>(Bits(value, 16, 14));
      return;
    case FOG:
      g.cur.f = static_cast<uint8_t>(value >> 56);
      return;
    case XYZF2:
    case XYZF3: {
      Vertex v = g.cur;
      v.x = static_cast<int32_t>(Bits(value, 0, 16));
      v.y = static_cast<int32_t>(Bits(value, 16, 16));
      v.z = static_cast<uint32_t>(Bits(value, 32, 24));
      v.f = static_cast<uint8_t>(value >> 56);
      g.cur.f = v.f;
      VertexKickLocked(v, reg == XYZF2);
      return;
    }
    case XYZ2:
    case XYZ3: {
      Vertex v = g.cur;
      v.x = static_cast<int32_t>(Bits(value, 0, 16));
      v.y = static_cast<int32_t>(Bits(value, 16, 16));
      v.z = static_cast<uint32_t>(value >> 32);
      VertexKickLocked(v, reg == XYZ2);
      return;
    }
    case TEX0_1:
    case TEX0_2:
      g.ctx[reg - TEX0_1].tex0 = value;
      MaybeLoadClut(g, value);
      g.drawStateDirty = true;
      return;
    case TEX2_1:
    case TEX2_2: {
      // TEX2 replaces the format and CLUT fields of TEX0.
      constexpr uint64_t kFields = (0x3Full << 20) | (~0ull << 37);
      uint64_t& tex0 = g.ctx[reg - TEX2_1].tex0;
      tex0 = (tex0 & ~kFields) | (value & kFields);
      MaybeLoadClut(g, tex0);
      g.drawStateDirty = true;
      return;
    }
    case PRMODECONT:
      if (g.prmodecont != (value & 1)) g.drawStateDirty = true;
      g.prmodecont = value & 1;
      return;
    case PRMODE:
      if (g.prmode != (value & 0x7F8)) g.drawStateDirty = true;
      g.prmode = value & 0x7F8;
      return;
    case TRXDIR:
      StartTransferLocked(static_cast<int>(value & 3));
      return;
    case HWREG:
      HostToLocalLocked(&value, 1);
      return;
    case SIGNAL: {
      uint32_t mask = static_cast<uint32_t>(value >> 32);
      uint32_t id = static_cast<uint32_t>(value);
      g.siglblid = (g.siglblid & ~static_cast<uint64_t>(mask)) | (id & mask);
      g.csr |= kCsrSignal;
      return;
    }
    case FINISH:
      g.csr |= kCsrFinish;
      return;
    case LABEL: {
      uint64_t mask = value >> 32, id = value & 0xFFFFFFFFu;
      g.siglblid = (g.siglblid & ~(mask << 32)) | ((id & mask) << 32);
      return;
    }
    default:
      break;
  }
  uint64_t* r = ContextReg(g, reg);
  if (r ? *r != value : old != value) g.drawStateDirty = true;
  if (r) *r = value;
}

void ResetLocked() {
  GsState& g = G();
  std::memset(g.regs, 0, sizeof g.regs);
  g.ctx[0] = g.ctx[1] = Context{};
  g.prim = g.prmode = 0;
  g.prmodecont = true;
  g.cur = Vertex{};
  g.packedQ = 1.0f;
  g.queued = 0;
  g.trx = Transfer{};
  g.readback.clear();
  g.readPos = 0;
  for (PathState& p : g.paths) p = PathState{};
  g.pmode = g.smode2 = g.bgcolor = 0;
  g.dispfb[0] = g.dispfb[1] = g.display[0] = g.display[1] = 0;
  g.csr = 0;
  g.drawStateDirty = true;
}

void WriteReg(uint8_t reg, uint64_t value) {
  std::lock_guard<std::mutex> lock(G().mu);
  WriteRegLocked(reg, value);
}

uint64_t ReadReg(uint8_t reg) {
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  if (reg == PRIM) return g.prim;
  if (reg == PRMODE) return g.prmode;
  if (uint64_t* r = ContextReg(g, reg)) return *r;
  return g.regs[reg];
}

void Reset() {
  std::lock_guard<std::mutex> lock(G().mu);
  ResetLocked();
}

void PowerOn() {
  {
    GsState& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    ResetLocked();
    g.smode1 = g.srfsh = g.synch1 = g.synch2 = g.syncv = 0;
    g.imr = g.busdir = g.siglblid = 0;
    g.extbuf = g.extdata = g.extwrite = 0;
    std::memset(g.clut, 0, sizeof g.clut);
    g.cbp0 = g.cbp1 = 0;
    FinishDrawingLocked();
    g.stats = Stats{};
    std::memset(DrawMemory(), 0, kLocalBytes);
  }
  ResumeDisplayOutput();
}

Stats GetStats() {
  std::lock_guard<std::mutex> lock(G().mu);
  FinishDrawingLocked();
  return G().stats;
}

// ---------------------------------------------------------------------------
// Privileged registers.

namespace {

uint64_t* PrivSlot(GsState& g, uint32_t addr) {
  switch (addr & 0x1FFFFFFFu) {
    case 0x12000000: return &g.pmode;
    case 0x12000010: return &g.smode1;
    case 0x12000020: return &g.smode2;
    case 0x12000030: return &g.srfsh;
    case 0x12000040: return &g.synch1;
    case 0x12000050: return &g.synch2;
    case 0x12000060: return &g.syncv;
    case 0x12000070: return &g.dispfb[0];
    case 0x12000080: return &g.display[0];
    case 0x12000090: return &g.dispfb[1];
    case 0x120000A0: return &g.display[1];
    case 0x120000B0: return &g.extbuf;
    case 0x120000C0: return &g.extdata;
    case 0x120000D0: return &g.extwrite;
    case 0x120000E0: return &g.bgcolor;
    case 0x12001000: return &g.csr;
    case 0x12001010: return &g.imr;
    case 0x12001040: return &g.busdir;
    case 0x12001080: return &g.siglblid;
    default: return nullptr;
  }
}

}  // namespace

void WritePrivAddr(uint32_t addr, uint64_t value) {
  DeliveryPoint();
  StartDisplayOutput();
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  uint64_t* slot = PrivSlot(g, addr);
  if (!slot) return;
  if (slot == &g.csr) {
    if (value & kCsrReset) {
      ResetLocked();
      return;
    }
    g.csr &= ~(value & 0x1F);  // writing 1 acknowledges SIGNAL, FINISH, HSINT, VSINT, EDWINT
    return;
  }
  *slot = value;
}

uint64_t ReadPrivAddr(uint32_t addr) {
  DeliveryPoint();
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  uint64_t* slot = PrivSlot(g, addr);
  if (!slot) return 0;
  if (slot == &g.csr) {
    // The field being shown alternates at each VBlank; ID 0x55, revision 0x1B.
    uint64_t field = (VBlankCount() & 1) ? kCsrField : 0;
    return (g.csr & ~kCsrField) | field | (0x1Bull << 16) | (0x55ull << 24);
  }
  return *slot;
}

void WritePriv(Priv reg, uint64_t value) { WritePrivAddr(static_cast<uint32_t>(reg), value); }
uint64_t ReadPriv(Priv reg) { return ReadPrivAddr(static_cast<uint32_t>(reg)); }

}  // namespace console::gs
