#include "render/device/RenderQueue.h"

#include <cstring>

#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "foundation/DebugOutput.h"
#include "foundation/Scratchpad.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"

using namespace rchain;

// ---------------------------------------------------------------------------
// State bits -> registers.

namespace rstate {

uint64_t AlphaRegister(uint32_t state) {
  static constexpr uint64_t kAlpha[8] = {0x00, 0x54, 0x44, 0x48, 0x42, 0x01, 0x58, 0x4000000064ull};
  return kAlpha[(state & kBlendMask) >> kBlendShift];
}

bool BlendKeepsFog(uint32_t state) {
  const uint32_t mode = (state & kBlendMask) >> kBlendShift;
  return !(mode == 3 || mode == 4 || mode == 6);
}

uint64_t TestRegister(uint32_t state) {
  const uint64_t z = (state & kDepthTestOff) ? 1 : 2;
  const uint64_t d = (state & kDestAlphaTest) ? 1 : 0;
  switch ((state & kAlphaTestMask) >> kAlphaTestShift) {
    case 0: return 0x18002 | z << 17 | d << 14;
    case 1: return 0x1840B | z << 17 | d << 14;
    case 2: return 0x19001 | z << 17 | d << 14;
    default: return 0x38000 | d << 14;
  }
}

}  // namespace rstate

uint32_t RenderState::EmitRegisters(uint32_t patchSlot, RenderFrame&, uint32_t*, uint32_t, uint32_t) {
  return patchSlot;
}

void RenderState::Upload(RenderFrame&, float) {}

// ---------------------------------------------------------------------------
// Fixed blocks the chains point at.

namespace {

uint32_t* s_texFlush = nullptr;  // REFE target: GIF tag + TEXFLUSH
uint32_t* s_nopBlock = nullptr;  // RET tag + 22 zero quadwords

void BuildFixedBlocks() {
  if (s_texFlush) return;
  auto* block = static_cast<uint32_t*>(AllocRender(25 * 16, 64, vrk::kMemDDRender));
  if (!block) return;
  block = console::FromAddr<uint32_t>(console::ToAddr(block) | kUncachedAccel);
  std::memset(block, 0, 25 * 16);
  s_texFlush = block;
  WriteGifTag(s_texFlush, 1, true, 0, false, 1, console::gs::kGifAd);
  WriteAd(s_texFlush + 4, console::gs::TEXFLUSH, 0);
  s_nopBlock = block + 8;
  WriteTag(s_nopBlock, kRet, 22, 0, VifCode(kVifNop), VifCode(kVifNop));
}

Vu1ChainHooks s_vu1Hooks;

}  // namespace

uint32_t TexFlushPacketAddr() {
  BuildFixedBlocks();
  return s_texFlush ? console::ToAddr(s_texFlush) & kAddrMask : 0;
}

uint32_t NopBlockAddr() {
  BuildFixedBlocks();
  return s_nopBlock ? console::ToAddr(s_nopBlock) & kAddrMask : 0;
}

namespace TexturePageCache {
void Forget();
}

void FreeRenderQueueBlocks() {
  TexturePageCache::Forget();
  if (!s_texFlush) return;
  FreeRender(console::FromAddr<void>(console::ToAddr(s_texFlush) & kAddrMask));
  s_texFlush = s_nopBlock = nullptr;
}

void SetVu1ChainHooks(const Vu1ChainHooks& hooks) { s_vu1Hooks = hooks; }
const Vu1ChainHooks& GetVu1ChainHooks() { return s_vu1Hooks; }

// ---------------------------------------------------------------------------
// The frame's synchronisation points: VIF codes that wait for the interrupt
// bit that starts the next texture batch's GIF chain.

namespace {

void RecordAwaiting(RenderFrame& frame, uint32_t* vifCode) {
  const uint32_t addr = RenderFrame::AddrOf(vifCode);
  if (!frame.awaitingIrq[0]) frame.awaitingIrq[0] = addr;
  else frame.awaitingIrq[1] = addr;
}

// Writes the sync-1 part at q: tag with QWC extra + 2, empty GIF tag, FLUSHA
// and three NOPs (the last one awaiting). Gives the quadword after it.
uint32_t* WriteSyncPart(RenderFrame& frame, uint32_t* q, TagId id, uint32_t addr, uint32_t extra) {
  WriteTag(q, id, extra + 2, addr, VifCode(kVifFlush), VifCode(kVifDirect, 0, 1));
  WriteGifTag(q + 4, 0, true, 0, false, 0, 0);
  q[8] = VifCode(kVifFlusha);
  q[9] = q[10] = q[11] = VifCode(kVifNop);
  RecordAwaiting(frame, q + 11);
  return q + 12;
}

void CloseGifChain(RenderFrame& frame) {
  if (!frame.openGifChain) return;
  const uint32_t start = frame.openGifChain;
  frame.openGifChain = 0;
  if (frame.cursor == start) return;
  uint32_t* q = frame.AllocQwords(1);
  if (!q) return;
  WriteTag(q, kRefe, 2, TexFlushPacketAddr(), 0, 0);
  if (!frame.AddGifChain(start)) return;
  if (frame.awaitingIrq[0]) *console::FromAddr<uint32_t>(frame.awaitingIrq[0]) |= kVifIrq;
  frame.awaitingIrq[0] = frame.awaitingIrq[1];
  frame.awaitingIrq[1] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The texture page cache.

namespace TexturePageCache {
namespace {

struct Cache {
  RenderState* pending[64] = {};
  float depth[64] = {};
  uint32_t count = 0;
  RenderState* pinned[kMaxPinned] = {};
  uint32_t pinnedCount = 0;
  uint32_t regionStart = 0, halfBase = 0, regionEnd = 0;
  int32_t halfSize = 0;
  uint32_t cursor = 0;
  uint32_t half = 0;
  int32_t free = 0;
  RenderFrame* frame = nullptr;
};
Cache s_cache;

constexpr uint32_t kSlotNone = 63;

void SetPage(RenderState* s, uint32_t page, uint32_t slot) {
  s->handle = (s->handle & ~(RenderState::kPageMask | RenderState::kSlotMask)) | (page & RenderState::kPageMask) |
              (slot << RenderState::kSlotShift);
}

void FlushTwice() {
  if (s_cache.count) FlushPending();
  FlushPending();
}

}  // namespace

void Reset(RenderFrame& frame, uint32_t firstPage, uint32_t endPage) {
  s_cache = Cache{};
  s_cache.frame = &frame;
  if (endPage < firstPage) endPage = firstPage;
  s_cache.regionStart = s_cache.halfBase = s_cache.cursor = firstPage;
  s_cache.regionEnd = endPage;
  s_cache.halfSize = s_cache.free = static_cast<int32_t>((endPage - firstPage) / 2);
}

// The frame goes with the device: nothing may flush into it afterwards.
void Forget() { s_cache = Cache{}; }

uint32_t PendingCount() { return s_cache.count; }
uint32_t FreePages() { return static_cast<uint32_t>(s_cache.free < 0 ? 0 : s_cache.free); }
uint32_t Cursor() { return s_cache.cursor; }

void FlushPending() {
  Cache& c = s_cache;
  if (!c.frame) return;
  RenderFrame& frame = *c.frame;
  frame.openGifChain = frame.cursor;
  for (uint32_t i = 0; i < c.count; ++i) c.pending[i]->Upload(frame, c.depth[i]);
  for (uint32_t i = 0; i < c.count; ++i) SetPage(c.pending[i], 0, kSlotNone);
  c.count = 0;
  CloseGifChain(frame);
  if (c.free < 0) {
    c.half = 1;
    c.free += c.halfSize;
  } else {
    c.half ^= 1;
    c.cursor = c.halfBase + c.half * static_cast<uint32_t>(c.halfSize);
    c.free = c.halfSize;
  }
}

int Touch(RenderState* state, float depth) {
  Cache& c = s_cache;
  const int32_t size = static_cast<int32_t>(state->Pages());
  switch (state->Class()) {
    case Residency::Cached: {
      if (state->Page() != 0) {
        // Resident in the batch being gathered. A page left from a batch
        // that was never flushed (a frame begun again without its end)
        // names nothing: the texture is placed afresh.
        const uint32_t slot = (state->handle & RenderState::kSlotMask) >> RenderState::kSlotShift;
        if (slot < c.count && c.pending[slot] == state) {
          if (depth < c.depth[slot]) c.depth[slot] = depth;
          return 0;
        }
      }
      if (static_cast<uint32_t>(size) > c.regionEnd - c.regionStart) {
        vrk::ReportError("TexturePageCache: a texture of %d pages does not fit the texture region\n", size);
        return 0;
      }
      bool second = false;
      if (c.count && (c.free < size || c.count >= kMaxPending)) FlushPending();
      uint32_t page;
      if (c.free < size) {
        FlushPending();
        second = true;
        page = c.halfBase;
        c.cursor = c.halfBase + static_cast<uint32_t>(size);
        c.free = c.halfSize - size;
        c.half = 0;
      } else {
        page = c.cursor;
        c.cursor += static_cast<uint32_t>(size);
        c.free -= size;
      }
      c.pending[c.count] = state;
      c.depth[c.count] = depth;
      SetPage(state, page, c.count);
      ++c.count;
      return (second ? 1 : 0) + (c.count == 1 ? 1 : 0);
    }
    case Residency::WholeHalf: {
      FlushTwice();
      SetPage(state, 0, kSlotNone);
      c.half = 1;
      const int32_t m = size > c.halfSize ? size : c.halfSize;
      c.cursor = c.halfBase + static_cast<uint32_t>(m);
      c.free = 2 * c.halfSize - m;
      return 1;
    }
    case Residency::PassPinned:
      if (c.pinnedCount < kMaxPinned) c.pinned[c.pinnedCount++] = state;
      [[fallthrough]];
    case Residency::Pinned:
    default: {
      FlushTwice();
      SetPage(state, c.halfBase, kSlotNone);
      c.half = 0;
      c.halfSize -= (size + 1) / 2;
      c.halfBase += static_cast<uint32_t>(size);
      c.cursor = c.halfBase;
      c.free = c.halfSize - size;
      return 1;
    }
  }
}

uint32_t ReservePages(uint32_t pages, int* flushed) {
  Cache& c = s_cache;
  const int32_t n = static_cast<int32_t>(pages);
  if (c.free < n) FlushPending();
  if (c.free < n) {
    FlushPending();
    if (flushed) *flushed = 1;
    const int32_t m = n > c.halfSize ? n : c.halfSize;
    c.cursor = c.halfBase + static_cast<uint32_t>(m);
    c.free = 2 * c.halfSize - m;
    return c.halfBase;
  }
  if (flushed) *flushed = 0;
  const uint32_t first = c.cursor;
  c.cursor += pages;
  c.free -= n;
  return first;
}

uint32_t FinishPass(uint32_t patchSlot) {
  Cache& c = s_cache;
  if (!c.pinnedCount || !c.frame) return patchSlot;
  for (uint32_t i = 0; i < c.pinnedCount; ++i) SetPage(c.pinned[i], 0, kSlotNone);
  c.pinnedCount = 0;
  FlushTwice();
  c.halfBase = c.cursor = c.regionStart;
  c.halfSize = c.free = static_cast<int32_t>((c.regionEnd - c.regionStart) / 2);
  c.half = 0;
  RenderFrame& frame = *c.frame;
  uint32_t* q = frame.AllocQwords(3);
  if (!q) return patchSlot;
  frame.patchSlot = patchSlot;
  frame.Link(q);
  WriteSyncPart(frame, q, kNext, 0, 0);
  return RenderFrame::AddrOf(q + 1);
}

}  // namespace TexturePageCache

// ---------------------------------------------------------------------------
// The queue.

namespace RenderQueue {
namespace {

RenderQueueEntry s_pool[kPoolSize];
uint8_t s_poolBucket[kPoolSize];  // the bucket an entry heads (255: on a next list)
uint32_t s_bucket0[64], s_bucket1[1024], s_bucket2[1024], s_bucket3[1024], s_bucket4[2048];
uint32_t* const s_buckets[5] = {s_bucket0, s_bucket1, s_bucket2, s_bucket3, s_bucket4};

constexpr uint8_t kOnList = 255;

int BucketOfLayer(int layer) {
  static constexpr int kBucket[6] = {1, 2, 3, 4, 0, 1};
  return layer >= 0 && layer < 6 ? kBucket[layer] : -1;
}

uint32_t* MergeSlot(RenderState* s, int bucket) {
  if (bucket == 2) return &s->mergeB;
  if (bucket == 3) return &s->mergeC;
  return &s->mergeA;
}

// The entry a merge slot names, when it is one of this pass's bucket heads
// for that state object (slots left from earlier passes or frames name
// nothing).
RenderQueueEntry* MergeTarget(const RenderFrame& frame, RenderState* s, int bucket, bool anyOf014) {
  const uint32_t slot = *MergeSlot(s, bucket);
  if (slot == 0 || slot > frame.entryCount) return nullptr;
  RenderQueueEntry& e = s_pool[slot - 1];
  const uint8_t b = s_poolBucket[slot - 1];
  if (e.state != s) return nullptr;
  if (anyOf014 ? (b != 0 && b != 1 && b != 4) : b != bucket) return nullptr;
  return &e;
}

RenderQueueEntry* NewEntry(RenderFrame& frame, uint64_t key, uint32_t start, uint32_t tail, RenderState* s,
                           float depth, uint8_t bucket) {
  if (frame.entryCount >= kPoolSize) return nullptr;
  const uint32_t index = frame.entryCount++;
  s_pool[index] = RenderQueueEntry{key, start & kAddrMask, tail, s, depth, 0, 0};
  s_poolBucket[index] = bucket;
  return &s_pool[index];
}

uint32_t IndexOf(const RenderQueueEntry* e) { return static_cast<uint32_t>(e - s_pool); }

void Merge(RenderFrame& frame, RenderQueueEntry* head, uint32_t start, uint32_t tail, uint64_t key, float depth,
           bool keepDepth) {
  if (!keepDepth && depth < head->depth) head->depth = depth;
  RenderQueueEntry* e = head;
  for (;;) {
    if (e->key == key) {
      if (!start) return;
      if (!e->start) e->start = start & kAddrMask;
      else *console::FromAddr<uint32_t>(e->tailSlot) = start & kAddrMask;
      e->tailSlot = tail;
      return;
    }
    if (!e->next) break;
    e = &s_pool[e->next - 1];
  }
  RenderQueueEntry* added = NewEntry(frame, key, start, tail, head->state, depth, kOnList);
  if (added) e->next = IndexOf(added) + 1;
}

bool File(RenderFrame& frame, int bucket, uint32_t limit, uint64_t key, uint32_t start, uint32_t tail,
          RenderState* s, float depth, bool record) {
  uint32_t& count = frame.bucketCount[bucket];
  if (count >= limit) return false;
  RenderQueueEntry* e = NewEntry(frame, key, start, tail, s, depth, static_cast<uint8_t>(bucket));
  if (!e) return false;
  s_buckets[bucket][count++] = IndexOf(e);
  if (s && record) *MergeSlot(s, bucket) = IndexOf(e) + 1;
  return true;
}

// Stable least-significant-digit counting sort of the indices by their
// entries' sort values, `passes` bytes wide; histograms in the scratchpad.
void CountingSort(uint32_t* items, uint32_t n, int passes) {
  if (n < 2) return;
  uint32_t temp[2048];
  auto* hist = console::FromAddr<uint32_t>(console::kScratchpad);
  uint32_t* from = items;
  uint32_t* to = temp;
  for (int p = 0; p < passes; ++p) {
    const int shift = 8 * p;
    std::memset(hist, 0, 256 * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; ++i) ++hist[(s_pool[from[i]].sortValue >> shift) & 0xFF];
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const uint32_t c = hist[b];
      hist[b] = sum;
      sum += c;
    }
    for (uint32_t i = 0; i < n; ++i) to[hist[(s_pool[from[i]].sortValue >> shift) & 0xFF]++] = from[i];
    uint32_t* t = from;
    from = to;
    to = t;
  }
  if (from != items) std::memcpy(items, from, n * sizeof(uint32_t));
}

void SortProgramBucket(const RenderFrame& frame) {
  const uint32_t n = frame.bucketCount[1];
  if (n < 3) return;
  for (uint32_t i = 1; i < n; ++i) {
    RenderQueueEntry& e = s_pool[s_bucket1[i]];
    e.sortValue = e.next ? 0xFFFFu : static_cast<uint32_t>(e.key >> 34) & 0xFFFFu;
  }
  CountingSort(s_bucket1 + 1, n - 1, 2);
}

void SortDepthBucket(const RenderFrame& frame) {
  const uint32_t n = frame.bucketCount[4];
  for (uint32_t i = 0; i < n; ++i) {
    RenderQueueEntry& e = s_pool[s_bucket4[i]];
    uint32_t bits;
    std::memcpy(&bits, &e.depth, 4);
    e.sortValue = (e.depth < 0.0f) ? bits : bits ^ 0x7FFFFFFFu;
    e.depth = 0.0f;
  }
  CountingSort(s_bucket4, n, 4);
}

// The emitter's state across the buckets of one pass.
struct Emitter {
  RenderFrame& frame;
  uint32_t current = rstate::kInitial;
  RenderState* lastApplied = nullptr;
};

uint32_t RegisterCount(uint32_t changed) {
  return ((changed & rstate::kClamp) ? 1 : 0) + ((changed & rstate::kBlendMask) ? 2 : 0) +
         ((changed & (rstate::kColourMasked | rstate::kAlphaMasked)) ? 1 : 0) +
         ((changed & rstate::kZMasked) ? 1 : 0) +
         ((changed & (rstate::kAlphaTestMask | rstate::kDepthTestOff | rstate::kDestAlphaTest | rstate::kTestRewrite))
              ? 1
              : 0) +
         ((changed & rstate::kTexAlphaExpand) ? 1 : 0);
}

// Writes the changed GS registers (A+D) at q; gives the quadword after them.
uint32_t* WriteStateRegisters(uint32_t* q, uint32_t state, uint32_t changed) {
  PS2RenderDevice* device = GetRenderDevice();
  namespace gs = console::gs;
  if (changed & rstate::kClamp) {
    WriteAd(q, gs::CLAMP_1, (state & rstate::kClamp) ? 5 : 0);
    q += 4;
  }
  if (changed & rstate::kBlendMask) {
    WriteAd(q, gs::ALPHA_1, rstate::AlphaRegister(state));
    WriteAd(q + 4, gs::FOGCOL, rstate::BlendKeepsFog(state) && device ? device->GetFogColour() : 0);
    q += 8;
  }
  if (changed & (rstate::kColourMasked | rstate::kAlphaMasked)) {
    uint64_t mask = 0;
    if (state & rstate::kColourMasked) mask |= 0x00FFFFFFull;
    if (state & rstate::kAlphaMasked) mask |= 0xFF000000ull;
    WriteAd(q, gs::FRAME_1, (device ? device->GetPassFrameRegister() : 0) | mask << 32);
    q += 4;
  }
  if (changed & rstate::kZMasked) {
    const uint64_t zmsk = (state & rstate::kZMasked) ? 1ull << 32 : 0;
    WriteAd(q, gs::ZBUF_1, (device ? device->GetPassZbufRegister() : 0) | zmsk);
    q += 4;
  }
  if (changed & (rstate::kAlphaTestMask | rstate::kDepthTestOff | rstate::kDestAlphaTest | rstate::kTestRewrite)) {
    WriteAd(q, gs::TEST_1, rstate::TestRegister(state));
    q += 4;
  }
  if (changed & rstate::kTexAlphaExpand) {
    const uint64_t ta0 = (state & rstate::kTexAlphaExpand) ? 128 : 0;
    WriteAd(q, gs::TEXA, ta0 | 128ull << 32);
    q += 4;
  }
  return q;
}

void EmitEntry(Emitter& em, RenderQueueEntry* pool, uint32_t headIndex, uint32_t i) {
  RenderFrame& frame = em.frame;
  bool first = true;
  for (uint32_t index = headIndex + 1; index; index = pool[index - 1].next) {
    RenderQueueEntry& x = pool[index - 1];
    RenderState* apply = nullptr;
    if (first) {
      if (x.state && x.state != em.lastApplied) apply = x.state;
      if ((em.current & rstate::kReapplyPrevious) || ((x.key ^ em.current) & rstate::kReapplyToggle))
        apply = x.state ? x.state : em.lastApplied;
    }
    first = false;
    const uint32_t program = static_cast<uint32_t>(x.key >> 32);
    if (program && GetVu1ChainHooks().select)
      frame.patchSlot = GetVu1ChainHooks().select(frame, program, frame.patchSlot);
    uint32_t state = static_cast<uint32_t>(x.key) & rstate::kStateMask;
    if (x.state && (x.state->handle & RenderState::kTexAlphaBit)) state |= rstate::kTexAlphaExpand;
    const uint32_t changed = (em.current & rstate::kAllChanged) ? 0xFFFFFFFFu : (em.current ^ state);
    int sync = 0;
    uint32_t n = 0;
    if (apply) {
      sync = TexturePageCache::Touch(apply, x.depth);
      n = apply->GetRegisterCount();
    }
    const uint32_t e = n + RegisterCount(changed);
    uint32_t* regs = nullptr;
    if (e || sync) {
      const uint32_t q = e ? e + 3 : 1;
      const uint32_t total = sync == 0 ? q : sync == 1 ? q + 2 : q + 5;
      uint32_t* block = frame.AllocQwords(total);
      if (!block) return;
      frame.Link(block);
      uint32_t* at = block;
      uint32_t* tag;
      if (sync == 0) {
        WriteTag(block, kNext, q - 1, 0, VifCode(kVifMark, 0, i), VifCode(kVifFlush));
        tag = block;
        at = block + 4;
      } else {
        if (sync == 2) {
          WriteTag(at, kCall, 2, NopBlockAddr(), VifCode(kVifFlush), VifCode(kVifDirect, 0, 1));
          WriteGifTag(at + 4, 0, true, 0, false, 0, 0);
          at[8] = VifCode(kVifFlusha);
          at[9] = VifCode(kVifNop);
          at[10] = VifCode(kVifMark, 0, 0xABCD);
          at[11] = VifCode(kVifNop);
          RecordAwaiting(frame, at + 11);
          at += 12;
        }
        tag = at;
        at = WriteSyncPart(frame, at, kNext, 0, e ? e + 2 : 0);
      }
      frame.patchSlot = RenderFrame::AddrOf(tag + 1);
      if (e) {
        at[0] = at[1] = at[2] = VifCode(kVifNop);
        at[3] = VifCode(kVifDirect, 0, e + 1);
        WriteGifTag(at + 4, e, true, 0, false, 1, console::gs::kGifAd);
        regs = WriteStateRegisters(at + 8, state, changed);
      }
    }
    if (apply) {
      frame.patchSlot = apply->EmitRegisters(frame.patchSlot, frame, regs, state, n);
      apply->mergeA = apply->mergeB = apply->mergeC = 0;
      em.lastApplied = apply;
    }
    if (x.state) x.state->mergeA = x.state->mergeB = x.state->mergeC = 0;
    if (x.start) {
      *console::FromAddr<uint32_t>(frame.patchSlot) = x.start;
      frame.patchSlot = x.tailSlot;
    }
    em.current = state;
  }
}

}  // namespace

void AddTextured(RenderFrame& frame, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key, int layer,
                 float depth, float lodDepth) {
  const int bucket = BucketOfLayer(layer);
  if (bucket < 0) return;
  const float d = bucket == 4 ? depth : lodDepth;
  if (bucket != 4 && state) {
    if (RenderQueueEntry* head = MergeTarget(frame, state, bucket, false)) {
      Merge(frame, head, start, tailSlot, key, d, false);
      return;
    }
  }
  File(frame, bucket, kBucketCapacity[bucket], key, start, tailSlot, state, d, bucket != 4);
}

void Add(RenderFrame& frame, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key, float depth) {
  if (state) {
    if (RenderQueueEntry* head = MergeTarget(frame, state, 4, true)) {
      Merge(frame, head, start, tailSlot, key, depth, true);
      return;
    }
  }
  File(frame, 4, kAddLimit, key, start, tailSlot, state, depth, true);
}

void RestartBuckets(RenderFrame& frame, uint32_t start, uint32_t tailSlot) {
  if (start && frame.patchSlot) {
    *console::FromAddr<uint32_t>(frame.patchSlot) = start & kAddrMask;
    frame.patchSlot = tailSlot;
  }
  for (uint32_t& c : frame.bucketCount) c = 0;
  frame.entryCount = 0;
  uint32_t* head = frame.AllocQwords(1);
  if (!head) return;
  WriteTag(head, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifNop));
  File(frame, 0, kBucketCapacity[0], 0, RenderFrame::AddrOf(head), RenderFrame::AddrOf(head + 1), nullptr, 0.0f,
       false);
}

void BuildFrameChain(RenderFrame& frame) {
  if (!frame.patchSlot) return;
  {
    vrk::ScratchpadUse whole(vrk::kScratchpadSize);
    SortProgramBucket(frame);
    SortDepthBucket(frame);
  }
  Emitter em{frame};
  for (int b = 0; b < 5; ++b) {
    for (uint32_t i = 0; i < frame.bucketCount[b]; ++i) EmitEntry(em, s_pool, s_buckets[b][i], i);
  }
  // Emitted entries are in the chain now; a second build of the same pass
  // must not link them again (that would close the chain into a loop).
  for (uint32_t& c : frame.bucketCount) c = 0;
  frame.patchSlot = TexturePageCache::FinishPass(frame.patchSlot);
}

uint32_t EmitList(RenderFrame& frame, RenderQueueEntry* entries, uint32_t first, uint32_t end, uint32_t state,
                  uint32_t patchSlot) {
  frame.patchSlot = patchSlot;
  Emitter em{frame, state};
  for (uint32_t i = first; i < end; ++i) EmitEntry(em, entries, i, i - first);
  return frame.patchSlot;
}

uint32_t LinkSyncBlock(RenderFrame& frame, uint32_t patchSlot) {
  uint32_t* q = frame.AllocQwords(3);
  if (!q || !patchSlot) return patchSlot;
  *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(q) & kAddrMask;
  WriteSyncPart(frame, q, kNext, 0, 0);
  return RenderFrame::AddrOf(q + 1);
}

uint32_t BucketCount(const RenderFrame& frame, int bucket) {
  return bucket >= 0 && bucket < 5 ? frame.bucketCount[bucket] : 0;
}

const RenderQueueEntry& BucketEntry(int bucket, uint32_t i) { return s_pool[s_buckets[bucket][i]]; }

}  // namespace RenderQueue

// ---------------------------------------------------------------------------

uint32_t MaterialFlagsToState(uint32_t flags, int* layer) {
  using namespace rstate;
  uint32_t s = 0;
  if (flags & (1u << 5)) s |= kClamp;
  if (flags & (1u << 7)) s |= kAlphaMasked;
  if (flags & (1u << 8)) s |= kColourMasked;
  if (flags & (1u << 9)) s |= kZMasked;
  auto setLayer = [&](int l) {
    if (layer) *layer = l;
  };
  static constexpr uint32_t kBlendOf[8] = {0, 0, 2, 3, 4, 1, 6, 5};
  const uint32_t kind = flags & 15u;
  if (kind == 0) {
    setLayer(0);
  } else if (kind == 1) {
    s |= AlphaTest(1);
    setLayer(0);
  } else if (kind <= 7) {
    s |= Blend(kBlendOf[kind]) | AlphaTest(2);
    setLayer(3);
  } else if (kind == 9) {
    s |= Blend(1);
    setLayer(3);
  }
  if (flags & (1u << 13)) s &= ~(1u << 5);
  if (flags & (1u << 14)) s |= kDestAlphaTest;
  if (flags & (1u << 11)) setLayer(4);
  if (flags & (1u << 12)) setLayer(3);
  if (flags & (1u << 10)) s |= kDepthTestOff;
  return s;
}

// ---------------------------------------------------------------------------
// Pass markers.

namespace {

// Grabs the view's rectangle of the draw buffer into its own 128 x 128
// PSMCT24 texture (8 pages), so that the packets merged into its entry can
// sample the picture behind them.
class PassMarker : public RenderState {
 public:
  static constexpr uint32_t kSide = 128, kFormat = 1;  // PSMCT24
  static constexpr uint32_t kTexParamsQw = 909;        // where the second sprite program reads its texture

  PassMarker() : RenderState(MakeHandle(8, Residency::Cached, true)) {}
  uint32_t GetRegisterCount() override { return 5; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) override {
    namespace gs = console::gs;
    const uint64_t drawTex0 = 0x264020000ull | (frame.drawBuffer >> 6);  // TBW 8, 512 x 512, decal
    if (regs) {
      WriteAd(regs, gs::FRAME_1, uint64_t{Page()} | uint64_t{kSide / 64} << 16 | uint64_t{kFormat} << 24);
      WriteAd(regs + 4, gs::SCISSOR_1, uint64_t{kSide - 1} << 16 | uint64_t{kSide - 1} << 48);
      WriteAd(regs + 8, gs::XYOFFSET_1, uint64_t{(2048 - kSide / 2) << 4} | uint64_t{(2048 - kSide / 2) << 4} << 32);
      WriteAd(regs + 12, gs::TEX0_1, drawTex0 | uint64_t{1} << 35);  // decal
      WriteAd(regs + 16, gs::TEX1_1, 0x60);
    }
    PS2RenderDevice* device = GetRenderDevice();
    float x0 = 0.0f, y0 = 0.0f, w = 1.0f, h = 1.0f;
    uint64_t frame1 = uint64_t{frame.drawBuffer >> 11} | uint64_t{8} << 16;
    uint64_t xyOffset = uint64_t{1792 << 4} | uint64_t{1824 << 4} << 32, scissor = uint64_t{511} << 16 | uint64_t{447} << 48;
    if (device) {
      const vrk::ViewRecord& view = device->GetViewState().GetView();
      x0 = view.viewportX, y0 = view.viewportY, w = view.viewportW, h = view.viewportH;
      frame1 = device->GetPassFrameRegister();
      xyOffset = device->GetViewState().XyOffset();
      scissor = device->GetViewState().Scissor();
    }
    uint32_t* q = frame.AllocQwords(13);
    if (!q) return patchSlot;
    WriteTag(q, kNext, 12, 0, VifCode(kVifStcycl, 0, 0x0101), VifCode(kVifUnpack | 0xC, 1, kTexParamsQw));
    const uint64_t tex0 = MarkerTex0();
    q[4] = static_cast<uint32_t>(tex0);
    q[5] = static_cast<uint32_t>(tex0 >> 32);
    q[6] = 0x221;
    q[7] = 0;
    q[8] = q[9] = q[10] = VifCode(kVifNop);
    q[11] = VifCode(kVifDirect, 0, 10);
    WriteGifTag(q + 12, 1, true, 0x116, true, 9, 0x000004343ull | 0xEEEEEull << 16);
    auto uv = [](uint32_t* at, float u, float v) {
      at[0] = static_cast<uint32_t>(u * 16.0f) & 0x3FFF;
      at[1] = static_cast<uint32_t>(v * 16.0f) & 0x3FFF;
      at[2] = at[3] = 0;
    };
    auto xy = [](uint32_t* at, uint32_t x, uint32_t y) {
      at[0] = x << 4;
      at[1] = y << 4;
      at[2] = at[3] = 0;
    };
    const uint32_t lo = 2048 - kSide / 2, hi = 2048 + kSide / 2;
    uv(q + 16, x0 * 512.0f, y0 * 448.0f);
    xy(q + 20, lo, lo);
    uv(q + 24, (x0 + w) * 512.0f, (y0 + h) * 448.0f);
    xy(q + 28, hi, hi);
    WriteAd(q + 32, gs::TEX0_1, tex0);
    WriteAd(q + 36, gs::TEX1_1, 0x221);
    WriteAd(q + 40, gs::FRAME_1, frame1);
    WriteAd(q + 44, gs::XYOFFSET_1, xyOffset);
    WriteAd(q + 48, gs::SCISSOR_1, scissor);
    if (patchSlot) *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(q) & kAddrMask;
    return RenderFrame::AddrOf(q + 1);
  }
  // The grabbed texture: 128 x 128 PSMCT24 at the marker's page, RGBA.
  uint64_t MarkerTex0() const {
    return uint64_t{(Page() * 32) & 0x3FFF} | uint64_t{kSide / 64} << 14 | uint64_t{kFormat} << 20 |
           uint64_t{7} << 26 | uint64_t{7} << 30 | uint64_t{1} << 34;
  }
  bool filed = false;
};

PassMarker s_markers[2];

}  // namespace

RenderState* GetPassMarker(RenderFrame& frame, bool front) {
  PassMarker& m = s_markers[front ? 0 : 1];
  if (!m.filed) {
    uint32_t* q = frame.AllocQwords(1);
    if (!q) return &m;
    WriteTag(q, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifNop));
    m.mergeA = 0;
    RenderQueue::Add(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(q + 1), &m, 0x431,
                     front ? 11000000.0f : -11000000.0f);
    m.filed = true;
  }
  return &m;
}

void ForgetPassMarkers() {
  for (PassMarker& m : s_markers) {
    m.filed = false;
    m.mergeA = m.mergeB = m.mergeC = 0;
  }
}
