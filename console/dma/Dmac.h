// The EE's DMA controller: channel 1 (VIF1) and channel 2 (GIF, PATH3), in
// normal and source-chain mode. Registers are reached only through these
// accessors; every access is an interrupt delivery point.
//
// When a transfer runs: at once. Writing CHCR with STR set runs the transfer
// within that call until it ends (STR cleared, the channel's D_STAT bit set,
// the channel's end interrupt raised) or until the receiver stalls it: VIF1
// after a VIFcode with the interrupt bit (until VIF1_FBRST STC), PATH3 while
// VIF1 masks it (MSKPATH3), or the whole controller while D_CTRL DMAE is
// clear. The transfer goes on within the call that lifts the stall. The
// order of events therefore depends only on what the program does.
//
// With TTE, VIF1 takes each tag's upper half into its stream: as VIFcodes, or
// as data of a command that still waits for data (as on the console).
//
// Chain tags carry 32-bit EE addresses: main memory through any of its views
// (0x00000000, |0x20000000, |0x30000000) and the scratchpad (SPR, bit 31, or
// 0x70000000). A bad address (outside memory, or a tag or data address that is
// not quadword aligned), a call nested deeper than two levels, a chain
// that runs on without end or an unsupported mode stops the channel with a
// report on stderr and D_STAT BEIS set; no end interrupt is raised then.
#pragma once
#include <cstdint>

namespace console::dma {

inline constexpr int kChannelVif1 = 1;
inline constexpr int kChannelGif = 2;

// Channel registers by their offset in the channel's block (channel 1 at
// 0x10009000, channel 2 at 0x1000A000).
enum class ChannelReg : uint32_t { CHCR = 0x00, MADR = 0x10, QWC = 0x20, TADR = 0x30, ASR0 = 0x40, ASR1 = 0x50 };

// CHCR bits.
inline constexpr uint32_t kChcrDirFromMemory = 1u << 0;
inline constexpr uint32_t kChcrModeChain = 1u << 2;   // MOD (bits 2-3): 0 normal, 1 chain, 2 interleave
inline constexpr uint32_t kChcrAspShift = 4;          // ASP (bits 4-5): call depth
inline constexpr uint32_t kChcrTte = 1u << 6;         // tag transfer (VIF1 gets each tag's upper half)
inline constexpr uint32_t kChcrTie = 1u << 7;         // tag interrupt: a tag with IRQ ends the transfer
inline constexpr uint32_t kChcrStr = 1u << 8;         // start / busy
// bits 16-31: bits 16-31 of the last tag read

// D_STAT: channel status bits 0-9 (write 1 to clear), BEIS (bus error) bit 15,
// channel mask bits 16-25 (write 1 to toggle). The mask bits are kept as
// written; whether a channel's end reaches its handlers is decided by the EE
// kernel's EnableDmac / DisableDmac, which own that mask here.
inline constexpr uint32_t kDStatBusError = 1u << 15;
inline constexpr uint32_t DStatChannel(int ch) { return 1u << ch; }
inline constexpr uint32_t DStatMask(int ch) { return 1u << (16 + ch); }
// D_CTRL: DMAE (bit 0) enables the controller; set after boot.
inline constexpr uint32_t kDCtrlEnable = 1u << 0;

// Chain tag IDs (bits 28-30 of a tag), IRQ (bit 31), SPR (bit 63).
enum TagId : uint32_t { kTagRefe = 0, kTagCnt = 1, kTagNext = 2, kTagRef = 3, kTagRefs = 4, kTagCall = 5, kTagRet = 6, kTagEnd = 7 };
inline constexpr uint64_t MakeTag(TagId id, uint32_t qwc, uint32_t addr, bool irq = false) {
  return (static_cast<uint64_t>(addr) << 32) | (irq ? 0x80000000u : 0u) | (static_cast<uint32_t>(id) << 28) | (qwc & 0xFFFF);
}

// Chains run away when one start reads more tags than this, or sends more
// quadwords than this (8 MB: twice the GS's whole local memory, and over a
// hundred times what a frame of the sample levels sends in one start).
inline constexpr uint32_t kMaxTagsPerRun = 1u << 19;
inline constexpr uint64_t kMaxQwordsPerRun = 1u << 19;

uint32_t ReadChannel(int channel, ChannelReg reg);
void WriteChannel(int channel, ChannelReg reg, uint32_t value);
uint32_t ReadDStat();
void WriteDStat(uint32_t value);
uint32_t ReadDCtrl();
void WriteDCtrl(uint32_t value);

// Puts the controller back as after boot (tests): channels stopped, registers
// cleared, D_CTRL enabled.
void ResetDmac();
// Power-on (a machine reset): the controller as after boot and VIF1 reset.
void PowerOn();

}  // namespace console::dma
