// The bookkeeping of the SPU2's 2 MB of sound memory: a list of blocks in
// address order covering all of it, with a fixed layout at start-up (the
// module's reserved area, the two cores' effect work areas and four stream
// buffers), first-fit allocation with splitting and freeing with merging.
// The module writes wherever a message tells it; this list is the only record
// of what is in use.
#pragma once
#include <cstdint>

namespace vrk {

// One block of sound memory.
struct SramChunk {
  int32_t used;    // 1 allocated or permanently taken, 0 free
  int32_t size;    // bytes
  uint32_t start;  // sound-memory address of the first byte
  int32_t kind;    // SramKind
  SramChunk* next;  // the following block, null at the end
  SramChunk* prev;  // the preceding block, null for the first
  SramChunk* poolLink;  // the next free record while in the pool
};

enum SramKind : int32_t {
  kSramOrdinary = 0,
  kSramSoundFont = 2,  // marked by the music bank loader
  kSramStream = 3,     // a stream buffer: never split, merged or handed out by AllocSRAM
  kSramEffectArea = -2,
  kSramReserved = -3,
};

inline constexpr uint32_t kSndSramRecords = 2048;
inline constexpr uint32_t kSndSramBytes = 0x200000;
inline constexpr uint32_t kSndSramFirstFree = 0x5020;  // after the reserved area
inline constexpr uint32_t kSndStreamBuffers = 4;
inline constexpr uint32_t kSndStreamBufferBytes = 0x8000;

// Rebuilds the record pool and lays out the start-up blocks (driver start-up).
void SND_InitSRAM();

// The first record of the pool (reported when it was the last one), or null
// when the pool is empty.
SramChunk* SND_AllocChunkRecord();
void SND_FreeChunkRecord(SramChunk* record);

// First fit of `bytes` in the list from head: the block's address, or 0 when
// nothing fits (the out-of-memory flag is then set).
uint32_t AllocSRAM(int bytes, SramChunk* head);
// Frees the block that starts at address and merges it with free
// neighbours; an address that starts no block is reported.
void FreeSRAM(uint32_t address, SramChunk* head);

// AllocSRAM on the driver's list, the size rounded up to 64 bytes.
uint32_t SND_AllocSRAM(int bytes);
// FreeSRAM on the driver's list; nothing for 0.
void SND_FreeSRAM(uint32_t address);
// The first stream buffer not in use, marked used; 0 when all are.
uint32_t SND_AllocStreamSRAM();
// Sets the kind of the block that starts at address (nothing when none does).
void SND_SetSramKind(uint32_t address, int kind);

// The driver's list and whether an allocation failed since the last free.
SramChunk* SND_SramHead();
bool SND_OutOfSRAM();

}  // namespace vrk
