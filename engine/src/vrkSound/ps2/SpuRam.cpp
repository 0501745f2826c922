#include "vrkSound/ps2/SpuRam.h"

#include "foundation/DebugOutput.h"

namespace vrk {
namespace {

SramChunk g_records[kSndSramRecords];
SramChunk* g_pool = nullptr;
SramChunk* g_head = nullptr;
bool g_outOfSram = false;

// The list can only become longer than this through corruption (a cycle).
constexpr uint32_t kLoopLimit = 10000;

// The start-up layout, in address order.
struct LayoutBlock {
  uint32_t size;
  int32_t kind;
  int32_t used;
};
constexpr LayoutBlock kLayout[] = {
    {0x5020, kSramReserved, 1},   {0x10000, kSramOrdinary, 0}, {0xAFE0, kSramEffectArea, 1},
    {0x8000, kSramStream, 0},     {0x8000, kSramStream, 0},    {0x8000, kSramStream, 0},
    {0x8000, kSramStream, 0},     {0x1B5020, kSramOrdinary, 0}, {0xAFE0, kSramEffectArea, 1},
};

bool Mergeable(const SramChunk* block) { return block != nullptr && block->used == 0 && block->kind != kSramStream; }

void Unlink(SramChunk* block) {
  if (block->prev) block->prev->next = block->next;
  if (block->next) block->next->prev = block->prev;
}

}  // namespace

void SND_InitSRAM() {
  // Every record goes back to the pool: nothing of an earlier layout survives
  // a start-up.
  for (uint32_t i = 0; i < kSndSramRecords; ++i)
    g_records[i].poolLink = i + 1 < kSndSramRecords ? &g_records[i + 1] : nullptr;
  g_pool = &g_records[0];
  g_head = nullptr;
  g_outOfSram = false;
  SramChunk* previous = nullptr;
  uint32_t start = 0;
  for (const LayoutBlock& b : kLayout) {
    SramChunk* block = SND_AllocChunkRecord();
    *block = {b.used, static_cast<int32_t>(b.size), start, b.kind, nullptr, previous, nullptr};
    if (previous) previous->next = block;
    else g_head = block;
    previous = block;
    start += b.size;
  }
}

SramChunk* SND_AllocChunkRecord() {
  SramChunk* record = g_pool;
  if (record == nullptr || record->poolLink == nullptr) ReportError("SRAM struct mem error.\n");
  if (record == nullptr) return nullptr;
  g_pool = record->poolLink;
  record->poolLink = nullptr;
  return record;
}

void SND_FreeChunkRecord(SramChunk* record) {
  if (record == nullptr) return;
  record->poolLink = g_pool;
  g_pool = record;
}

uint32_t AllocSRAM(int bytes, SramChunk* head) {
  uint32_t walked = 0;
  for (SramChunk* block = head; block != nullptr; block = block->next) {
    if (++walked > kLoopLimit) {
      // Only a corrupted list is this long: give up rather than walk forever.
      ReportError("SRAM Loop detected!\n");
      break;
    }
    if (block->used != 0 || block->kind == kSramStream || block->size < bytes) continue;
    block->used = 1;
    if (block->size > bytes) {
      // Without a record for the rest the block goes whole: wasteful, but
      // the list stays whole.
      if (SramChunk* rest = SND_AllocChunkRecord()) {
        *rest = {0, block->size - bytes, block->start + static_cast<uint32_t>(bytes), kSramOrdinary, block->next,
                 block, nullptr};
        if (block->next) block->next->prev = rest;
        block->next = rest;
        block->size = bytes;
      }
    }
    return block->start;
  }
  g_outOfSram = true;
  return 0;
}

void FreeSRAM(uint32_t address, SramChunk* head) {
  SramChunk* block = head;
  for (uint32_t walked = 0; block != nullptr && block->start != address; block = block->next) {
    if (++walked > kLoopLimit) {
      ReportError("SRAM Loop detected!\n");
      block = nullptr;
      break;
    }
  }
  if (block == nullptr) {
    ReportError("Couldn't find SRAM block to free!\n");
    return;
  }
  block->used = 0;
  if (block->kind == kSramStream) return;
  while (Mergeable(block->next)) {
    SramChunk* next = block->next;
    block->size += next->size;
    Unlink(next);
    SND_FreeChunkRecord(next);
  }
  while (Mergeable(block->prev)) {
    SramChunk* prev = block->prev;
    prev->size += block->size;
    Unlink(block);
    SND_FreeChunkRecord(block);
    block = prev;
  }
  g_outOfSram = false;
}

uint32_t SND_AllocSRAM(int bytes) {
  // Nothing to hold: a block of 0 bytes would share its start with the next.
  if (bytes <= 0) return 0;
  const int64_t rounded = (static_cast<int64_t>(bytes) + 63) & ~int64_t{63};
  if (rounded > static_cast<int64_t>(kSndSramBytes)) {
    g_outOfSram = true;
    return 0;
  }
  return AllocSRAM(static_cast<int>(rounded), g_head);
}

void SND_FreeSRAM(uint32_t address) {
  if (address != 0) FreeSRAM(address, g_head);
}

uint32_t SND_AllocStreamSRAM() {
  for (SramChunk* block = g_head; block != nullptr; block = block->next) {
    if (block->kind == kSramStream && block->used == 0) {
      block->used = 1;
      return block->start;
    }
  }
  return 0;
}

void SND_SetSramKind(uint32_t address, int kind) {
  for (SramChunk* block = g_head; block != nullptr; block = block->next) {
    if (block->start == address) {
      block->kind = kind;
      return;
    }
  }
}

SramChunk* SND_SramHead() { return g_head; }
bool SND_OutOfSRAM() { return g_outOfSram; }

}  // namespace vrk
