// Walks a DMA source chain in EE memory as the DMA controller would (tags,
// calls and returns) and decodes what it carries: for a VIF1 chain the VIF
// codes (the tags' upper halves and the data) with the GIF packets of their
// DIRECT transfers; for a GIF chain the GIF packets. Prints the result as
// text, one line per tag, VIF code, GIF tag and A+D register write.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ChainTag {
  uint32_t at = 0;     // address of the tag
  uint32_t id = 0;     // 0 REFE .. 7 END
  uint32_t qwc = 0;
  uint32_t addr = 0;
  bool irq = false;
  uint32_t vif[2] = {};  // the upper half
  uint32_t data = 0;     // where the tag's data lies
  int depth = 0;         // call depth
};

struct GifPacket {
  uint32_t nloop = 0;
  bool eop = false;
  bool pre = false;
  uint32_t prim = 0;
  uint32_t flg = 0;  // 0 packed, 1 reglist, 2 image
  uint32_t nreg = 0;
  uint64_t regs = 0;
  // Packed A+D writes (register, value), in order.
  std::vector<std::pair<uint8_t, uint64_t>> writes;
};

struct VifCommand {
  uint32_t code = 0;
  size_t tag = 0;  // index of the tag whose data (or upper half) holds it
  uint32_t at = 0;  // where the code word lies
  std::vector<uint32_t> data;  // the words that follow it as its data (not DIRECT's)
  std::vector<GifPacket> gif;  // DIRECT and DIRECTHL data

  uint32_t Cmd() const { return (code >> 24) & 0x7F; }
  bool Irq() const { return (code & 0x80000000u) != 0; }
  uint32_t Imm() const { return code & 0xFFFF; }
};

struct ChainWalk {
  std::vector<ChainTag> tags;
  std::vector<VifCommand> vif;  // VIF1 chains
  std::vector<GifPacket> gif;   // GIF chains
  bool ended = false;           // reached END, REFE or a RET at depth 0
  std::string error;            // why the walk stopped early, if it did
};

// The vectors an UNPACK writes, as VIF1 expands them without masking or an
// addition mode: four 32-bit words each (a missing y, z, w as the VIF
// fills it: S gives x x x x, V2 x y x y, V3 x y z 0). Empty for other
// codes, for the invalid formats and for data cut short.
std::vector<std::array<uint32_t, 4>> UnpackedVectors(const VifCommand& unpack);

// vifChain: decode the data as a VIF1 stream (the tags' upper halves
// included); otherwise as GIF packets. Stops after maxTags tags.
ChainWalk WalkDmaChain(uint32_t start, bool vifChain, uint32_t maxTags = 1u << 16);
std::string FormatDmaChain(const ChainWalk& walk);

const char* VifCommandName(uint32_t cmd);
const char* TagName(uint32_t id);

}  // namespace tools
