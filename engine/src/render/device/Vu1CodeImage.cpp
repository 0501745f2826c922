#include "render/device/Vu1CodeImage.h"

#include <cstring>

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/vu1/Programs.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace {

using namespace vu1code;
namespace cdma = console::dma;
namespace cvu1 = console::vu1;

struct TableEntry {
  uint32_t id;
  uint16_t size;
  uint16_t base;
  uint16_t offset;
  uint16_t secondEntry;
};

// The programs in table order: rigid (11), skinned (8), sprite (2), decal,
// full-screen pass.
constexpr TableEntry kTable[] = {
    {kRigidProgramId + 0, 382, 26, 441, 0},  {kRigidProgramId + 1, 175, 26, 441, 0},
    {kRigidProgramId + 2, 126, 26, 441, 0},  {kRigidProgramId + 3, 124, 26, 441, 0},
    {kRigidProgramId + 4, 145, 26, 441, 0},  {kRigidProgramId + 5, 89, 26, 441, 0},
    {kRigidProgramId + 6, 134, 26, 441, 0},  {kRigidProgramId + 7, 164, 18, 445, 0},
    {kRigidProgramId + 8, 113, 18, 445, 0},  {kRigidProgramId + 9, 92, 26, 441, 0},
    {kRigidProgramId + 10, 289, 26, 441, 0},
    {kSkinnedProgramId + 0, 140, 240, 334, 24}, {kSkinnedProgramId + 1, 228, 240, 334, 45},
    {kSkinnedProgramId + 2, 150, 240, 334, 15}, {kSkinnedProgramId + 3, 133, 240, 334, 13},
    {kSkinnedProgramId + 4, 163, 240, 334, 44}, {kSkinnedProgramId + 5, 117, 240, 334, 12},
    {kSkinnedProgramId + 6, 132, 240, 334, 21}, {kSkinnedProgramId + 7, 114, 240, 334, 8},
    {kSpriteProgramId + 0, 86, 0, 454, 0},   {kSpriteProgramId + 1, 93, 0, 454, 0},
    {kDecalProgramId, 132, 2, 453, 0},
    {kFullScreenPassProgramId, 391, 0, 454, 0},
};
constexpr uint32_t kPrograms = sizeof kTable / sizeof kTable[0];
constexpr uint32_t kSkinnedFirst = kRigidPrograms;
constexpr uint32_t kSpriteFirst = kSkinnedFirst + kSkinnedPrograms;
constexpr uint32_t kDecalIndex = kSpriteFirst + kSpritePrograms;
constexpr uint32_t kFullScreenIndex = kDecalIndex + 1;
static_assert(kFullScreenIndex + 1 == kPrograms);

constexpr uint64_t kNopInstruction = cvu1::Instruction(cvu1::kUpperNop, cvu1::kLowerNop);
constexpr uint32_t kBootChainBytes = (kBootChainQwc + 1) * 16;

uint32_t EvenInstructions(uint32_t n) { return (n + 1) & ~1u; }

struct CodeImage {
  VU1ProgramDescriptor* descriptors = nullptr;
  uint32_t bootChain = 0;
};

// Writes an image of n instructions: the identifier word, then NOPs. An odd
// image is followed by one zero instruction, which VIF1 reads as two NOP
// codes when the cache uploads the image's last odd piece.
uint8_t* WriteProgramImage(uint8_t* p, uint32_t id, uint32_t n) {
  uint64_t* code = reinterpret_cast<uint64_t*>(p);
  code[0] = cvu1::ProgramIdentifier(id);
  for (uint32_t i = 1; i < n; ++i) code[i] = kNopInstruction;
  if (n & 1) code[n] = 0;
  return p + EvenInstructions(n) * 8;
}

// The resident library's 533 instructions: the jump table (both branches to
// 0, XTOP vi4 in their delay slots), the library's identifier word at its
// first subroutine, NOPs for the rest.
void ResidentInstructions(uint64_t* code) {
  code[0] = cvu1::JumpToEntry(0, 0);
  code[1] = cvu1::XtopVi4();
  code[2] = cvu1::JumpToEntry(2, 0);
  code[3] = cvu1::XtopVi4();
  code[kStripOutput] = cvu1::ProgramIdentifier(kResidentLibraryId);
  for (uint32_t i = kStripOutput + 1; i < kResidentInstructions; ++i) code[i] = kNopInstruction;
}

// END tag (QWC 268; VIF codes NOP, MPG 256 at 0), 256 instructions, then
// NOP + MPG 256 at 256 and its instructions, NOP + MPG 21 at 512 and its
// instructions, padded to the quadword.
void WriteBootChain(uint8_t* p) {
  uint64_t code[kResidentInstructions];
  ResidentInstructions(code);
  std::memset(p, 0, kBootChainBytes);
  uint64_t tag = cdma::MakeTag(cdma::kTagEnd, kBootChainQwc, 0);
  uint32_t vif[2] = {cdma::VifCode(cdma::kVifNop), cdma::VifCode(cdma::kVifMpg, 0, 0)};
  std::memcpy(p, &tag, 8);
  std::memcpy(p + 8, vif, 8);
  uint8_t* out = p + 16;
  std::memcpy(out, code, 256 * 8);
  out += 256 * 8;
  const uint32_t pieces[2][2] = {{256, 256}, {512, kResidentInstructions - 512}};
  for (const auto& piece : pieces) {
    uint32_t mpg[2] = {cdma::VifCode(cdma::kVifNop), cdma::VifCode(cdma::kVifMpg, piece[1] & 0xFF, piece[0])};
    std::memcpy(out, mpg, 8);
    std::memcpy(out + 8, code + piece[0], piece[1] * 8);
    out += 8 + piece[1] * 8;
  }
}

CodeImage Build() {
  uint32_t imageBytes = 0;
  for (const TableEntry& e : kTable) imageBytes += EvenInstructions(e.size) * 8;
  uint32_t tableBytes = kPrograms * sizeof(VU1ProgramDescriptor);
  uint32_t total = tableBytes + kBootChainBytes + imageBytes;
  vrk::Alloc::EnsureInit();
  void* raw = vrk::Alloc::s_defAllocator->Alloc(total + 63, vrk::kMemVrkRender);
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t{63});

  CodeImage image;
  image.descriptors = reinterpret_cast<VU1ProgramDescriptor*>(p);
  uint8_t* boot = p + tableBytes;  // 16-byte aligned: the table is whole descriptors
  WriteBootChain(boot);
  image.bootChain = console::ToAddr(boot);
  uint8_t* cursor = boot + kBootChainBytes;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    const TableEntry& e = kTable[i];
    VU1ProgramDescriptor& d = image.descriptors[i];
    d.start = console::ToAddr(cursor);
    cursor = WriteProgramImage(cursor, e.id, e.size);
    d.end = d.start + e.size * 8u;
    d.base = e.base;
    d.offset = e.offset;
    d.secondEntry = e.secondEntry;
    d.residentAddress = 0;
  }
  return image;
}

const CodeImage& Image() {
  static CodeImage image = Build();
  return image;
}

}  // namespace

VU1ProgramDescriptor* VU1RigidPrograms() { return Image().descriptors; }
VU1ProgramDescriptor* VU1SkinnedPrograms() { return Image().descriptors + kSkinnedFirst; }
VU1ProgramDescriptor* VU1SpritePrograms() { return Image().descriptors + kSpriteFirst; }
VU1ProgramDescriptor* VU1DecalProgram() { return Image().descriptors + kDecalIndex; }
VU1ProgramDescriptor* VU1FullScreenPassProgram() { return Image().descriptors + kFullScreenIndex; }

uint32_t VU1BootChain() { return Image().bootChain; }

void UploadVU1Microcode() {
  constexpr uint32_t kChainFromMemory =
      cdma::kChcrDirFromMemory | cdma::kChcrModeChain | cdma::kChcrTte | cdma::kChcrStr;  // 0x145
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::QWC, 0);
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::TADR, VU1BootChain());
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::CHCR, kChainFromMemory);
  // The channel finishes within the start unless VIF1 is stalled; every read
  // is a delivery point, so a handler may lift a stall. A channel that never
  // ends is reported rather than waited for forever.
  for (uint32_t spins = 0; cdma::ReadChannel(cdma::kChannelVif1, cdma::ChannelReg::CHCR) & cdma::kChcrStr; ++spins) {
    if (spins == (1u << 20)) {
      vrk::ReportError("UploadVU1Microcode: DMA channel 1 did not finish\n");
      return;
    }
  }
}
