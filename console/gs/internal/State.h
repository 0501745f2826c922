// The GS's internal state, shared by the files of this folder.
#pragma once
#include <cstdint>
#include <new>
#include <mutex>

#include "console/gs/Gs.h"
#include "console/core/HostAlloc.h"

namespace console::gs {

inline uint64_t Bits(uint64_t v, int lo, int n) { return (v >> lo) & ((n >= 64) ? ~0ull : ((1ull << n) - 1)); }

struct Vertex {
  int32_t x = 0, y = 0;  // 12.4, window-relative (XYOFFSET taken off)
  uint32_t z = 0;
  uint8_t r = 0, g = 0, b = 0, a = 0;
  float q = 1.0f, s = 0, t = 0;
  uint32_t u = 0, v = 0;  // 10.4
  uint8_t f = 0;
};

// Registers of one drawing context.
struct Context {
  uint64_t tex0 = 0, clamp = 0, tex1 = 0, xyoffset = 0, miptbp1 = 0, miptbp2 = 0;
  uint64_t scissor = 0, alpha = 0, test = 0, fba = 0, frame = 0, zbuf = 0;
};

struct Transfer {
  int dir = 3;  // TRXDIR: 0 host->local, 1 local->host, 2 local->local, 3 none
  uint32_t bp = 0, bw = 0, psm = 0;
  uint32_t x0 = 0, y0 = 0, w = 0, h = 0;
  uint32_t x = 0, y = 0;  // next pixel (relative)
  unsigned __int128 pending = 0;  // bits of the data not yet taken (host->local)
  int pendingBits = 0;
  bool active() const { return y < h; }
};

struct PathState {
  uint32_t loopsLeft = 0;  // of the current tag; 0 between tags
  uint32_t regIndex = 0;
  bool inPacket = false;  // a tag was read and its data has not all arrived
  bool eop = true;
  uint8_t flg = 0;
  uint32_t nreg = 1;
  uint64_t regs = 0;
};

struct GsState {
  std::mutex mu;
  // Privileged registers.
  uint64_t pmode = 0, smode1 = 0, smode2 = 0, dispfb[2] = {0, 0}, display[2] = {0, 0}, bgcolor = 0;
  uint64_t csr = 0, imr = 0, busdir = 0, siglblid = 0, srfsh = 0, synch1 = 0, synch2 = 0, syncv = 0;
  uint64_t extbuf = 0, extdata = 0, extwrite = 0;
  // General registers as written.
  uint64_t regs[256] = {};
  Context ctx[2];
  uint64_t prim = 0;    // PRIM as written
  uint64_t prmode = 0;  // PRMODE as written
  bool prmodecont = true;
  Vertex cur;            // RGBAQ/ST/UV/FOG accumulate here
  float packedQ = 1.0f;  // Q from the last PACKED ST
  Vertex queue[3];
  int queued = 0;
  // CLUT buffer (1 KiB): 16-bit halves; 32-bit entries keep their low halves
  // in 0-255 and high halves in 256-511.
  uint16_t clut[512] = {};
  uint32_t cbp0 = 0, cbp1 = 0;
  Transfer trx;
  HostVector<uint64_t> readback;  // local->host data waiting for the EE
  size_t readPos = 0;
  PathState paths[4];
  Stats stats;
  bool drawStateDirty = true;
};

GsState& G();

// With G().mu held:
void WriteRegLocked(uint8_t reg, uint64_t value);
void ResetLocked();
void VertexKickLocked(const Vertex& v, bool draw);
void StartTransferLocked(int dir);
void HostToLocalLocked(const uint64_t* words, size_t count);
void DrawPrimitiveLocked(int type, const Vertex* v);
void LoadClutLocked(uint64_t tex0);
void InvalidateDrawState();
// Waits until every primitive posted to the drawing threads is drawn. Done
// before anything else reads or writes local memory or the draw state.
void FinishDrawingLocked();
// The same, only when the primitives in flight may write bytes [begin, end)
// of local memory.
void FinishDrawingBeforeRead(uint64_t begin, uint64_t end);
// The same, only when they may read or write what a transfer writes:
// columns 0..cols-1 of rows 0..rows-1 of the buffer at block bp, bw 64-pixel
// units wide, of format psm (or more).
void FinishDrawingBeforeWrite(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t cols, uint32_t rows);
// The same from outside the lock: GS calls return while the drawing threads
// may still draw what they were sent, and whatever reads or writes local
// memory from outside waits here first, so nothing sees the difference.
void WaitForDrawing();
// Local memory as the drawing threads use it: no wait.
uint8_t* DrawMemory();
// ReadPixel for callers that hold the lock and know the pixel is not being
// drawn (it does not wait).
uint32_t ReadPixelLocked(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y);
// After the timeline was emptied: the display follows VBlank again if it did.
void ResumeDisplayOutput();

}  // namespace console::gs

namespace console::gs {

// The GS's long-lived records come from the host allocator, on cache lines
// of their own.
template <typename T>
T* NewHostObject() {
  return ::new (HostAlloc(sizeof(T), 64)) T();
}

}  // namespace console::gs
