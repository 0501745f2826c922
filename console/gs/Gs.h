// The Graphics Synthesizer: privileged registers (display and control, reached
// by the EE at 0x12000000), general registers (written through the GIF, or
// directly here), 4 MiB of local memory with the console's page, block and
// column layouts, and a software rasteriser for the primitives.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/HostAlloc.h"

#include "console/host/Display.h"

namespace console::gs {

// ---------------------------------------------------------------------------
// Privileged registers. Every access through these accessors is an interrupt
// delivery point, like any hardware-register access.
enum class Priv : uint32_t {
  PMODE = 0x12000000,
  SMODE1 = 0x12000010,
  SMODE2 = 0x12000020,
  SRFSH = 0x12000030,
  SYNCH1 = 0x12000040,
  SYNCH2 = 0x12000050,
  SYNCV = 0x12000060,
  DISPFB1 = 0x12000070,
  DISPLAY1 = 0x12000080,
  DISPFB2 = 0x12000090,
  DISPLAY2 = 0x120000A0,
  EXTBUF = 0x120000B0,
  EXTDATA = 0x120000C0,
  EXTWRITE = 0x120000D0,
  BGCOLOR = 0x120000E0,
  CSR = 0x12001000,
  IMR = 0x12001010,
  BUSDIR = 0x12001040,
  SIGLBLID = 0x12001080,
};

void WritePriv(Priv reg, uint64_t value);
uint64_t ReadPriv(Priv reg);
// By bus address (0x12000000 + offset, also through 0xB2000000); unknown
// addresses are ignored on write and read as 0.
void WritePrivAddr(uint32_t addr, uint64_t value);
uint64_t ReadPrivAddr(uint32_t addr);

// CSR bits.
inline constexpr uint64_t kCsrSignal = 1u << 0;
inline constexpr uint64_t kCsrFinish = 1u << 1;
inline constexpr uint64_t kCsrHsint = 1u << 2;
inline constexpr uint64_t kCsrVsint = 1u << 3;
inline constexpr uint64_t kCsrReset = 1u << 9;
inline constexpr uint64_t kCsrField = 1u << 13;  // 1 while the odd field is shown

// ---------------------------------------------------------------------------
// General registers (the addresses the A+D form uses).
enum Reg : uint8_t {
  PRIM = 0x00, RGBAQ = 0x01, ST = 0x02, UV = 0x03, XYZF2 = 0x04, XYZ2 = 0x05,
  TEX0_1 = 0x06, TEX0_2 = 0x07, CLAMP_1 = 0x08, CLAMP_2 = 0x09, FOG = 0x0A,
  XYZF3 = 0x0C, XYZ3 = 0x0D,
  TEX1_1 = 0x14, TEX1_2 = 0x15, TEX2_1 = 0x16, TEX2_2 = 0x17,
  XYOFFSET_1 = 0x18, XYOFFSET_2 = 0x19, PRMODECONT = 0x1A, PRMODE = 0x1B,
  TEXCLUT = 0x1C, SCANMSK = 0x22,
  MIPTBP1_1 = 0x34, MIPTBP1_2 = 0x35, MIPTBP2_1 = 0x36, MIPTBP2_2 = 0x37,
  TEXA = 0x3B, FOGCOL = 0x3D, TEXFLUSH = 0x3F,
  SCISSOR_1 = 0x40, SCISSOR_2 = 0x41, ALPHA_1 = 0x42, ALPHA_2 = 0x43,
  DIMX = 0x44, DTHE = 0x45, COLCLAMP = 0x46, TEST_1 = 0x47, TEST_2 = 0x48,
  PABE = 0x49, FBA_1 = 0x4A, FBA_2 = 0x4B, FRAME_1 = 0x4C, FRAME_2 = 0x4D,
  ZBUF_1 = 0x4E, ZBUF_2 = 0x4F,
  BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53, HWREG = 0x54,
  SIGNAL = 0x60, FINISH = 0x61, LABEL = 0x62,
};

// Writes a general register as the A+D form does (XYZ2/XYZF2 kick vertices,
// TRXDIR starts transfers, HWREG feeds one). Not a delivery point: the GS
// hears these through the GIF.
void WriteReg(uint8_t reg, uint64_t value);
// The last value written (0 after reset); PRIM/PRMODE as the GS holds them.
uint64_t ReadReg(uint8_t reg);

// GS reset (CSR RESET, or a fresh process): clears registers and transfer
// state, keeps local memory, as the hardware does.
void Reset();
// Power-on (a machine reset): every register, the CLUT buffer, the counters
// and local memory cleared. A display that follows VBlank (screenshots, the
// window) goes on following it.
void PowerOn();

// ---------------------------------------------------------------------------
// Pixel storage formats.
enum Psm : uint8_t {
  PSMCT32 = 0x00, PSMCT24 = 0x01, PSMCT16 = 0x02, PSMCT16S = 0x0A,
  PSMT8 = 0x13, PSMT4 = 0x14, PSMT8H = 0x1B, PSMT4HL = 0x24, PSMT4HH = 0x2C,
  PSMZ32 = 0x30, PSMZ24 = 0x31, PSMZ16 = 0x32, PSMZ16S = 0x3A,
};
bool PsmKnown(uint32_t psm);
int PsmBits(uint32_t psm);  // bits a pixel takes in memory: 32, 16, 8 or 4
int StreamBits(uint32_t psm);  // bits a pixel takes in a transfer stream (24-bit formats pack three bytes)

// 4 MiB of local memory.
inline constexpr size_t kLocalBytes = 4u << 20;
uint8_t* LocalMemory();

// One pixel by buffer address (bp in 256-byte blocks, bw in 64-pixel units),
// format and position; raw values: 32/24-bit, 16-bit, 8 or 4-bit indices.
uint32_t ReadPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y);
void WritePixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, uint32_t value);
// Byte offset in local memory of a pixel (for 4-bit formats: of its byte;
// bit 0 of *nibble says which half).
uint32_t PixelOffset(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int* nibble = nullptr);

// ---------------------------------------------------------------------------
// Display: what the CRT shows, from PMODE, SMODE2, DISPFB1/2, DISPLAY1/2 and
// BGCOLOR. 8-bit RGBA, alpha 255, rows top to bottom.
using Image = host::Image;
Image CaptureDisplay();

// The host back ends that screenshots and the window go to; null for either
// gives the null back end (the default: no window, no screenshot files).
void SetDisplayBackends(host::Window* window, host::ScreenshotWriter* screenshots);

// Starts following VBlank: each VBlank sets CSR's VSINT, and the screenshots
// and the window that the console settings ask for are taken. Idempotent; the
// machine's boot and the first privileged-register write start it. A folder
// for --screenshot-every is made here; a window that cannot be shown stops
// the console with kExitRunError.
void StartDisplayOutput();
// With --window-checks: blocks the signals the display takes at VBlank in
// the calling thread, so that every thread it starts inherits the mask. The
// host's main calls it before any thread starts.
void BlockWindowCheckSignals();
// At the end of a run: reports each screenshot whose VBlank was never
// reached and notes it as a run error.
void FinishDisplayOutput();

// Counters for tests and the benchmark.
struct Stats {
  uint64_t prims = 0;
  uint64_t pixels = 0;  // pixels that reached the pixel pipeline
  uint64_t drawTicks = 0;  // host time-stamp counter ticks spent drawing, while timed (SetDrawTiming)
};
Stats GetStats();

}  // namespace console::gs
