// The VU1 code image: the boot chain that uploads the resident library
// (instructions 0-532), the program images that the program cache uploads on
// demand, and the program tables whose descriptors name them.
//
// VU1 programs run as host functions (console/vu1): every image here starts
// with the console's identifier word for its program and is padded with NOP
// instructions to its size, so the cache's sizes, the double-buffer set-up
// and the jump table are those of the real microcode. The image lives in EE
// main memory because DMA REF tags upload straight from it, and the
// descriptors live beside it because a render-queue key names a program by
// its descriptor's 32-bit address.
#pragma once
#include <cstdint>

// One program: where its image lies and how VIF1 double-buffers its input.
// The resident address is written by the program cache (0 = not resident).
struct VU1ProgramDescriptor {
  uint32_t start;  // EE address of the program image
  uint32_t end;    // end of the image: (end - start) / 8 instructions
  uint16_t base;   // VIF1 BASE: first quadword of double buffer 0
  uint16_t offset; // VIF1 OFFSET: distance of double buffer 1
  uint16_t secondEntry;      // instruction offset of the second entry
  uint16_t residentAddress;  // VU address while cached

  uint32_t Size() const { return end >= start ? (end - start) / 8 : 0; }
};
static_assert(sizeof(VU1ProgramDescriptor) == 16);

namespace vu1code {

// The resident library's extent and the entry points programs call.
inline constexpr uint32_t kResidentInstructions = 533;
inline constexpr uint32_t kStripOutput = 4;
inline constexpr uint32_t kClipper = 160;
inline constexpr uint32_t kDisplacementSetup = 306;
inline constexpr uint32_t kDisplaceBatch = 340;
inline constexpr uint32_t kLoadPointLights = 380;
inline constexpr uint32_t kPointLights = 393;
inline constexpr uint32_t kDistanceFade = 485;

// The boot chain: one END tag with 268 quadwords of VIF codes and code.
inline constexpr uint32_t kBootChainQwc = 268;

// Program ids (the identifier words' low 24 bits) of the tables' programs.
// The resident library's image carries one too, at its first subroutine.
enum Vu1ProgramId : uint32_t {
  kResidentLibraryId = 0x100,
  kRigidProgramId = 0x110,     // + index 0-10
  kSkinnedProgramId = 0x120,   // + index 0-7
  kSpriteProgramId = 0x130,    // + index 0-1
  kDecalProgramId = 0x140,
  kFullScreenPassProgramId = 0x150,
};

inline constexpr uint32_t kRigidPrograms = 11;
inline constexpr uint32_t kSkinnedPrograms = 8;
inline constexpr uint32_t kSpritePrograms = 2;

}  // namespace vu1code

// The tables, built with the image on first use (the skinned table at static
// initialisation in the original; here with the image, which needs EE
// memory). Every descriptor lies in EE memory.
VU1ProgramDescriptor* VU1RigidPrograms();    // 11 entries
VU1ProgramDescriptor* VU1SkinnedPrograms();  // 8 entries
VU1ProgramDescriptor* VU1SpritePrograms();   // 2 entries
VU1ProgramDescriptor* VU1DecalProgram();
VU1ProgramDescriptor* VU1FullScreenPassProgram();

// The boot chain's first tag (EE address, quadword aligned).
uint32_t VU1BootChain();

// Sends the boot chain on DMA channel 1 in chain mode and waits until the
// channel is done: the resident library is then at VU addresses 0-532, its
// jump table branching to 0.
void UploadVU1Microcode();
