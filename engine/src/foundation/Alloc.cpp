#include "foundation/Alloc.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vrk {

bool Alloc::s_initialized = false;
Allocator* Alloc::s_defAllocator = nullptr;
SystemHeap* Alloc::s_systemHeap = nullptr;
Stack* Alloc::s_scratchStack = nullptr;
FixedBlock* Alloc::s_pools[kNumPools] = {};
const char* const Alloc::s_poolNames[kNumPools] = {
    "FixedBlock(4)",  "FixedBlock(8)",  "FixedBlock(12)", "FixedBlock(16)",
    "FixedBlock(20)", "FixedBlock(24)", "FixedBlock(28)", "FixedBlock(32)",
    "FixedBlock(36)", "FixedBlock(40)", "FixedBlock(44)", "FixedBlock(48)",
    "FixedBlock(52)", "FixedBlock(56)", "FixedBlock(60)", "FixedBlock(64)",
};
Alloc::PoolSpec Alloc::s_poolSpecs[kMaxPoolSpecs] = {};
uint32_t Alloc::s_numPoolSpecs = 0;
const char* Alloc::s_allocFile = nullptr;
int Alloc::s_allocLine = 0;
const char* Alloc::s_contAllocFile = nullptr;
int Alloc::s_contAllocLine = 0;
uint32_t Alloc::s_debug = 0;
uint32_t Alloc::s_debugHeaderSize = 0;
uint32_t Alloc::s_debugTrailerSize = 0;
uint32_t Alloc::s_leakThreshold = 0;
bool Alloc::s_reportOutOfMemory = true;

namespace {

void PrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void AtExit() {}

}  // namespace

// Defined where the default allocator becomes the EE heap of global new;
// calling it from Init links that into every program that allocates.
bool EeHeapInstalled();

namespace {

// The arena the standard allocators are built in. It holds the system heap,
// the scratch stack, the sixteen standard pools and room for more pools.
constexpr size_t kArenaSize =
    sizeof(SystemHeap) + sizeof(Stack) + 64 * sizeof(FixedBlock) + 64 * alignof(std::max_align_t);
alignas(std::max_align_t) unsigned char g_arena[kArenaSize];
size_t g_arenaUsed = 0;

// Room for one allocator object that is never destroyed. Once the arena is
// full, further objects come from the default allocator instead.
void* ArenaPlace(size_t size, size_t alignment) {
  size_t at = (g_arenaUsed + alignment - 1) & ~(alignment - 1);
  if (at + size <= kArenaSize) {
    g_arenaUsed = at + size;
    return g_arena + at;
  }
  void* p = Alloc::s_defAllocator ? Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size),
                                                                 kAllocatorCategory)
                                  : nullptr;
  if (!p) {
    std::fprintf(stderr, "vrk: no memory left for an allocator object\n");
    std::abort();
  }
  return p;
}

// The pool index serving a size: 1 for sizes below 8, else size / 4 - 1
// after rounding up to 4; 16 or more means the default allocator.
uint32_t PoolIndex(uint32_t size) {
  if (size < 8) return 1;
  if (size > 4 * Alloc::kNumPools) return Alloc::kNumPools;
  return AlignUp(size, 4) / 4 - 1;
}

}  // namespace

Alloc::ErrorReporter Alloc::s_errorReporter = PrintError;

void Alloc::SetErrorReporter(ErrorReporter reporter) {
  s_errorReporter = reporter ? reporter : PrintError;
}

void Alloc::Init() {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit(AtExit);
  }
  s_initialized = true;
  EeHeapInstalled();
  ConfigurePools();
  if (!s_systemHeap) s_systemHeap = new (ArenaPlace(sizeof(SystemHeap), alignof(SystemHeap))) SystemHeap(0);
  if (!s_defAllocator) s_defAllocator = s_systemHeap;
  if (!s_scratchStack) s_scratchStack = CreateStack(0x7FF0, 0x3FF0);
  for (uint32_t i = 0; i < s_numPoolSpecs; ++i) {
    const PoolSpec& spec = s_poolSpecs[i];
    uint32_t index = PoolIndex(spec.blockSize);
    if (index >= kNumPools || s_pools[index]) continue;
    s_pools[index] = CreatePool(spec.blockSize, spec.initialBlocks, spec.blocksPerChunk, spec.alignment);
    s_pools[index]->SetName(s_poolNames[index]);
  }
}

Allocator* Alloc::GetFixed(uint32_t size) {
  EnsureInit();
  uint32_t index = PoolIndex(size);
  if (index >= kNumPools) return s_defAllocator;
  if (!s_pools[index]) {
    uint32_t perChunk = 8176 / (size ? size : 1);
    s_pools[index] = CreatePool(size, 0, perChunk, s_defAllocator->GetAlignment());
    s_pools[index]->SetName(s_poolNames[index]);
  }
  return s_pools[index];
}

void Alloc::AddPoolSpec(uint32_t blockSize, uint32_t initialBlocks, uint32_t blocksPerChunk,
                        uint32_t alignment) {
  if (s_numPoolSpecs >= kMaxPoolSpecs) return;
  s_poolSpecs[s_numPoolSpecs++] = {blockSize, initialBlocks, blocksPerChunk, alignment};
}

void Alloc::ConfigurePools() {
  // Init may run again; the table is recorded once.
  static bool recorded = false;
  if (recorded) return;
  recorded = true;
  static const PoolSpec kTable[] = {
      {8, 6144, 1024, 4},  {12, 10922, 682, 4}, {16, 3072, 512, 16}, {20, 2457, 409, 4},
      {24, 16384, 1024, 4}, {28, 1170, 292, 4}, {32, 1024, 256, 16}, {36, 910, 227, 4},
      {40, 819, 204, 4},   {44, 1117, 186, 4},  {48, 1024, 170, 16}, {52, 630, 157, 4},
      {56, 585, 146, 4},   {60, 273, 136, 4},   {64, 256, 128, 16},
  };
  for (const PoolSpec& s : kTable) AddPoolSpec(s.blockSize, s.initialBlocks, s.blocksPerChunk, s.alignment);
}

FixedBlock* Alloc::CreatePool(uint32_t size, uint32_t initialBlocks, uint32_t blocksPerChunk,
                              uint32_t alignment) {
  EnsureInit();
  uint32_t rounded = AlignUp(size, 4);
  uint32_t natural = rounded & (0u - rounded);  // largest power of two dividing it
  uint32_t poolAlignment = natural < 4 ? 4 : (alignment < natural ? alignment : natural);
  return new (ArenaPlace(sizeof(FixedBlock), alignof(FixedBlock)))
      FixedBlock(rounded, initialBlocks, blocksPerChunk, poolAlignment);
}

Stack* Alloc::CreateStack(uint32_t initialSize, uint32_t growthSize) {
  EnsureInit();
  return new (ArenaPlace(sizeof(Stack), alignof(Stack))) Stack(initialSize, growthSize, 0);
}

namespace {

// The debug words in front of a block, nearest the data first: the bit 0
// word, the requested size (bit 1), then the category word and serial (bit 3).
uint32_t DebugWord(const void* data, uint32_t flag, uint32_t index) {
  if (!(Alloc::s_debug & flag)) return 0;
  uint32_t offset = 0;
  if (Alloc::s_debug & 1) offset += 4;
  if (flag != 2 && (Alloc::s_debug & 2)) offset += 4;
  offset += 4 * (index + 1);
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(data) - offset, 4);
  return word;
}

}  // namespace

uint32_t Alloc::GetBlockTag(const void* data) { return DebugWord(data, 8, 1); }
uint32_t Alloc::GetBlockSerial(const void* data) { return DebugWord(data, 8, 0); }
uint32_t Alloc::GetBlockRecordedSize(const void* data) { return DebugWord(data, 2, 0); }

}  // namespace vrk
