// The render queue: every drawable thing of a pass is a DMA packet in the
// frame, filed here under a 64-bit sort key, a render state object and a
// depth. At the end of the pass the buckets are sorted and linked into the
// frame's VIF1 chain with the VU1 program switches, GS register changes and
// state-object register writes between them. Textures reach GS memory
// through the texture page cache, batch by batch, over GIF (PATH3) chains
// that the VIF1 stream starts through interrupts.
#pragma once
#include <cstdint>

class RenderFrame;

// ---------------------------------------------------------------------------
// Sort keys: bits 32-63 the address of the VU1 program descriptor (0 = no
// program change), bits 0-27 the GS state bits below.
namespace rstate {

inline constexpr uint32_t kClamp = 1u << 0;
inline constexpr uint32_t kBlendShift = 1, kBlendMask = 7u << 1;
inline constexpr uint32_t kAlphaTestShift = 4, kAlphaTestMask = 3u << 4;
inline constexpr uint32_t kDepthTestOff = 1u << 6;
inline constexpr uint32_t kDestAlphaTest = 1u << 7;
inline constexpr uint32_t kColourMasked = 1u << 8;
inline constexpr uint32_t kAlphaMasked = 1u << 9;
inline constexpr uint32_t kZMasked = 1u << 10;
inline constexpr uint32_t kTexAlphaExpand = 1u << 11;
inline constexpr uint32_t kReapplyPrevious = 1u << 12;
inline constexpr uint32_t kReapplyToggle = 1u << 13;
inline constexpr uint32_t kTestRewrite = 1u << 22;
inline constexpr uint32_t kAllChanged = 1u << 23;
inline constexpr uint32_t kStateMask = 0x0FFFFFFFu;
// The state every pass starts from.
inline constexpr uint32_t kInitial = 0x800030u;

inline constexpr uint32_t Blend(uint32_t mode) { return (mode & 7u) << kBlendShift; }
inline constexpr uint32_t AlphaTest(uint32_t mode) { return (mode & 3u) << kAlphaTestShift; }
inline constexpr uint64_t Key(uint32_t program, uint32_t state) {
  return (static_cast<uint64_t>(program) << 32) | (state & kStateMask);
}

// The register values the bits stand for.
uint64_t AlphaRegister(uint32_t state);
bool BlendKeepsFog(uint32_t state);  // FOGCOL = the device fog colour, else 0
uint64_t TestRegister(uint32_t state);

}  // namespace rstate

// The residency classes of a state object's handle (bits 30-31).
enum class Residency : uint32_t { Cached = 0, WholeHalf = 1, PassPinned = 2, Pinned = 3 };

// The state-object part of textures, draw callbacks and pass markers.
class RenderState {
 public:
  static constexpr uint32_t kPageMask = 0x7FFFu;
  static constexpr uint32_t kTexAlphaBit = 1u << 15;
  static constexpr uint32_t kSizeShift = 16, kSizeMask = 0xFFu << 16;
  static constexpr uint32_t kSlotShift = 24, kSlotMask = 0x3Fu << 24;
  static constexpr uint32_t kClassShift = 30;

  static constexpr uint32_t MakeHandle(uint32_t pages, Residency cls, bool texAlpha = false) {
    return ((pages & 0xFFu) << kSizeShift) | (static_cast<uint32_t>(cls) << kClassShift) |
           (texAlpha ? kTexAlphaBit : 0u);
  }

  RenderState() = default;
  explicit RenderState(uint32_t h) : handle(h) {}
  virtual ~RenderState() = default;

  // Number of A+D register writes EmitRegisters adds.
  virtual uint32_t GetRegisterCount() { return 0; }
  // Writes its count registers (A+D quadwords) at regs (null when the block
  // has no register part) and may link blocks of its own into the frame;
  // gives the new patch slot.
  virtual uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                                 uint32_t count);
  // Appends its GIF upload packets to the frame's open GIF chain.
  virtual void Upload(RenderFrame& frame, float depth);

  uint32_t Page() const { return handle & kPageMask; }
  uint32_t Pages() const { return (handle & kSizeMask) >> kSizeShift; }
  Residency Class() const { return static_cast<Residency>(handle >> kClassShift); }

  uint32_t handle = 0;
  // This pass's entries (pool index + 1; 0 = none): A bucket 0, 1 or 4, B
  // bucket 2, C bucket 3.
  uint32_t mergeA = 0, mergeB = 0, mergeC = 0;
};

struct RenderQueueEntry {
  uint64_t key = 0;
  uint32_t start = 0;      // first DMA tag of the packet (masked), 0: none
  uint32_t tailSlot = 0;   // ADDR word of the packet's last tag
  RenderState* state = nullptr;
  float depth = 0.0f;
  uint32_t sortValue = 0;
  uint32_t next = 0;       // pool index + 1 of the next entry of the same state object
};

namespace RenderQueue {

inline constexpr uint32_t kPoolSize = 4096;
inline constexpr uint32_t kBucketCapacity[5] = {64, 1024, 1024, 1024, 2048};
inline constexpr uint32_t kAddLimit = 1024;  // RenderQueue::Add fills bucket 4 up to this

// Files a packet: layers 0 and 5 go to bucket 1, 1 to 2, 2 to 3, 3 to 4 (the
// depth bucket, which takes depth), 4 to 0; the others take lodDepth. Packets
// of a state object that already has an entry in buckets 0-3 this pass merge
// into it. A full bucket drops the packet.
void AddTextured(RenderFrame& frame, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key,
                 int layer, float depth, float lodDepth);
// Files a packet in the depth bucket, merging into the state object's entry.
void Add(RenderFrame& frame, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key, float depth);
// Begins a pass: links the packet (start and tail slot; 0 for none), empties
// the buckets and files the empty head entry of bucket 0.
void RestartBuckets(RenderFrame& frame, uint32_t start, uint32_t tailSlot);
// Ends a pass: sorts, emits every bucket into the chain, finishes the pass
// of the texture page cache.
void BuildFrameChain(RenderFrame& frame);

// Emits entries [first, end) of a list of its own (next links index the same
// array, + 1) as one bucket, from the GS state `state`, linking at patchSlot;
// gives the new patch slot. The screen passes draw their meshes again so.
uint32_t EmitList(RenderFrame& frame, RenderQueueEntry* entries, uint32_t first, uint32_t end, uint32_t state,
                  uint32_t patchSlot);
// Links a wait for the pending texture uploads (FLUSH, an empty GIF packet,
// FLUSHA and a VIFcode awaiting the interrupt); gives the new patch slot.
uint32_t LinkSyncBlock(RenderFrame& frame, uint32_t patchSlot);

// Bucket contents of the pass being built (pool indices), for tests.
uint32_t BucketCount(const RenderFrame& frame, int bucket);
const RenderQueueEntry& BucketEntry(int bucket, uint32_t i);

}  // namespace RenderQueue

// The primitive flags of immediate drawing -> state bits; *layer receives the
// layer when the flags choose one.
uint32_t MaterialFlagsToState(uint32_t flags, int* layer);

// The VU1 program cache's part in the frame chain. The program cache
// installs it; until then keys' program words change nothing.
struct Vu1ChainHooks {
  // At every frame reset.
  void (*reset)(RenderFrame& frame) = nullptr;
  // Makes the program of descriptor address current, linking what it needs
  // after patchSlot; gives the new patch slot.
  uint32_t (*select)(RenderFrame& frame, uint32_t descriptor, uint32_t patchSlot) = nullptr;
  // At device construction and resume: uploads the resident code.
  void (*upload)() = nullptr;
};
void SetVu1ChainHooks(const Vu1ChainHooks& hooks);
const Vu1ChainHooks& GetVu1ChainHooks();

// The texture page cache: GS pages handed out per batch of textures.
namespace TexturePageCache {

inline constexpr uint32_t kMaxPending = 63;
inline constexpr uint32_t kMaxPinned = 8;

void Reset(RenderFrame& frame, uint32_t firstPage, uint32_t endPage);
// Gives the sync kind the chain needs before the state object's draws: 0
// none, 1 wait for the batch's uploads, 2 after two flushes.
int Touch(RenderState* state, float depth);
uint32_t ReservePages(uint32_t pages, int* flushed);
void FlushPending();
uint32_t FinishPass(uint32_t patchSlot);
uint32_t PendingCount();
uint32_t FreePages();
uint32_t Cursor();

}  // namespace TexturePageCache

// The fixed GIF packet (TEXFLUSH) that ends every GIF chain, and the block
// of 23 VIF NOPs the second sync kind calls: in EE memory, built once.
uint32_t TexFlushPacketAddr();
uint32_t NopBlockAddr();
// Frees them and forgets the texture page cache's frame (the device's
// destruction).
void FreeRenderQueueBlocks();

// Pass markers: a state object that samples the draw buffer, filed at the
// front (depth 11,000,000) or back (-11,000,000) of the depth bucket.
RenderState* GetPassMarker(RenderFrame& frame, bool front);
void ForgetPassMarkers();
