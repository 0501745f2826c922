// The GIF: the GS's host interface. Three paths feed it GIF packets (a GIF tag
// followed by its data): PATH1 from VU1's XGKICK, PATH2 from VIF1's DIRECT and
// DIRECTHL, PATH3 from DMA channel 2. Each path keeps its own place inside a
// packet, so a packet may arrive over several calls; a path never leaves a
// packet half-done for another one (callers finish a path's packets before
// switching, as the hardware's arbitration does at EOP).
#pragma once
#include <cstddef>
#include <cstdint>

namespace console::gs {

inline constexpr int kPath1 = 1;  // VU1 XGKICK
inline constexpr int kPath2 = 2;  // VIF1 DIRECT / DIRECTHL
inline constexpr int kPath3 = 3;  // DMA channel 2

// GIF tag fields (the low 64 bits; the high 64 bits hold REGS, four bits a register).
enum class GifFormat : uint8_t { Packed = 0, Reglist = 1, Image = 2, Disable = 3 };

struct GifTag {
  uint32_t nloop = 0;  // 15 bits
  bool eop = false;
  bool pre = false;
  uint16_t prim = 0;  // 11 bits, written to PRIM when pre is set (PACKED and REGLIST)
  GifFormat flg = GifFormat::Packed;
  uint32_t nreg = 0;  // 1..16 (0 in the tag means 16)
  uint64_t regs = 0;  // register descriptors, 4 bits each, first in bits 0-3
};

GifTag DecodeGifTag(const void* qword);
// The 128-bit tag for these fields (for packet builders and tests).
void EncodeGifTag(const GifTag& tag, void* qword);

// PACKED register descriptors.
enum GifReg : uint8_t {
  kGifPrim = 0x0,
  kGifRgbaq = 0x1,
  kGifSt = 0x2,
  kGifUv = 0x3,
  kGifXyzf2 = 0x4,
  kGifXyz2 = 0x5,
  kGifTex0_1 = 0x6,
  kGifTex0_2 = 0x7,
  kGifClamp1 = 0x8,
  kGifClamp2 = 0x9,
  kGifFog = 0xA,
  kGifXyzf3 = 0xC,
  kGifXyz3 = 0xD,
  kGifAd = 0xE,
  kGifNop = 0xF,
};

// Feeds `count` quadwords (16 bytes each, 16-byte aligned or not) to the GIF
// on `path` (1, 2 or 3). Packed and register-list data goes to the GS
// registers, image data to the host-to-local transfer in progress. Thread
// safe: the GS takes its own lock per call.
void GifTransfer(int path, const void* qwords, size_t count);

// PATH1: VU1's XGKICK. Reads packets from VU1 data memory (`memQwords`
// quadwords, addresses wrap) starting at quadword `start`, until the packet
// with EOP set has ended; gives the number of quadwords taken.
size_t GifKick(const void* vuMem, size_t memQwords, size_t start);

// True when the path is between packets (its last tag had EOP and its data
// has all arrived).
bool GifPathIdle(int path);
// Drops whatever a path had started (GIF reset).
void GifResetPath(int path);

// Local-to-host transfers: after TRXDIR = 1 the GS holds the image, which the
// EE reads through the GIF FIFO (DMA channel 2 from the GS, or VIF1 from the
// GS). Copies up to `count` quadwords; gives how many were available.
size_t GifReadback(void* qwords, size_t count);
// Quadwords still waiting to be read.
size_t GifReadbackPending();

}  // namespace console::gs
