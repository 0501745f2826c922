// VU1: 1024 quadwords of data memory and 2048 instructions of micro memory.
// VIF1 writes both and starts programs; a program runs to its end within the
// call that starts it (so VU1 is never seen busy from the EE).
//
// Starting at instruction n: when n holds a branch (B or BAL), its delay slot
// is applied (XTOP / XITOP) and the program image at the branch target is
// run; otherwise the image at n itself. The image is the nearest program
// identifier word at or before the target (the target may be a second entry
// inside the image). Problems (no branch target image, an unregistered id)
// are reported on stderr and the start does nothing.
#pragma once
#include <cstdint>

#include "console/vu1/Programs.h"

namespace console::vu1 {

// Host views of the memories (for VIF1, the GIF and tests).
uint32_t* DataMemory();   // kDataQwords * 4 words
uint64_t* MicroMemory();  // kMicroInstructions instructions

// MPG: `count` instructions (two words each, lower word first) at `addr`;
// addresses wrap at 2048.
void WriteMicro(uint32_t addr, const uint32_t* words, uint32_t count);

// MSCAL/MSCALF (start at instruction addr) and MSCNT (continue the program
// that ran last), with the TOP and ITOP that VIF1 hands over.
void Start(uint32_t addr, uint32_t top, uint32_t itop);
void Continue(uint32_t top, uint32_t itop);

// Clears the registers and forgets the program that ran last; the memories
// keep their contents, as on the console.
void Reset();
// Power-on (a machine reset): registers and both memories cleared.
void PowerOn();

// The VU control registers that the EE reaches through COP2 (macro mode):
// FBRST (RS1 = bit 9 resets VU1) and VPU-STAT (VBS1 = bit 8: VU1 busy).
// Accesses are interrupt delivery points.
inline constexpr uint32_t kFbrstReset1 = 1u << 9;
inline constexpr uint32_t kVpuStatBusy1 = 1u << 8;
void WriteVuFbrst(uint32_t value);
uint32_t ReadVuFbrst();
uint32_t ReadVpuStat();

// The context the programs run with (registers, entry, continuation).
ProgramContext& Context();

}  // namespace console::vu1
