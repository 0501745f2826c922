// Where frames live: the scratch area (the 16 KB scratchpad as a stack of
// value-stack and frame-data areas; an area that does not fit comes from the
// heap), the kept frame blocks, and a frame's make and end for a call from
// the interpreter. Inline for the execs' code and the interpreter alike: a
// script-to-script call makes and ends one frame each.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptDecode.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"

namespace vrk {

namespace frame_memory {

// The scratch area's base (the scratchpad, mapped with the execution
// globals) and its top.
struct Scratch {
  uint8_t* base = nullptr;
  uint32_t top = 0;
};
extern Scratch g_scratch;

// Freed frame blocks kept for the next frames, last in first out, linked
// through their first bytes. The default allocator lives as long as the
// program, so kept blocks stay valid.
struct SpareFrames {
  static constexpr int32_t kMax = 64;
  void* first = nullptr;
  int32_t count = 0;
};
extern SpareFrames g_spareFrames;

// The default allocator's alignment as frames use it (see DefaultAlignment);
// 0 until first asked.
extern uint32_t g_defaultAlignment;

// An alignment that is no power of two counts as 4.
constexpr uint32_t UsableAlignment(uint32_t alignment) {
  return alignment == 0 || (alignment & (alignment - 1)) != 0 ? 4 : alignment;
}

inline uint32_t RoundUp(uint32_t value, uint32_t alignment) {
  alignment = UsableAlignment(alignment);
  return (value + alignment - 1) & ~(alignment - 1);
}

// Asked once: the alignment is fixed when the allocator is made.
[[gnu::always_inline]] inline uint32_t DefaultAlignment() {
  if (__builtin_expect(g_defaultAlignment == 0, 0)) {
    Alloc::EnsureInit();
    g_defaultAlignment = UsableAlignment(Alloc::s_defAllocator->GetAlignment());
  }
  return g_defaultAlignment;
}

// The 32-bit address of a pointer already known to lie in EE memory: taken
// from another 32-bit slot, or a block of the default allocator, the
// scratchpad or a collected object. Frames are made and dropped on every
// call, so their links skip the range check that Ptr32's assignment makes.
template <class T>
[[gnu::always_inline]] inline uint32_t KnownAddr(T* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
template <class T, class U>
[[gnu::always_inline]] inline void SetKnown(console::Ptr32<T>& slot, U* p) {
  slot.set_raw(KnownAddr(p));
}

inline void* HeapAlloc(uint32_t size) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(size == 0 ? 4 : size, kScriptInstCategory);
}

inline void HeapFree(void* block) {
  if (block != nullptr) Alloc::s_defAllocator->Free(block);
}

// An area of size bytes (rounded up to 16) from the scratch area, or from
// the heap when it does not fit; the scratch area is set up.
[[gnu::always_inline]] inline void* TakeArea(uint32_t size, bool* fromScratch, uint32_t* savedTop) {
  Scratch& s = g_scratch;
  const uint32_t rounded = RoundUp(size == 0 ? 16 : size, 16);
  *savedTop = s.top;
  if (rounded >= size && uint64_t{s.top} + rounded <= console::kScratchpadSize) {
    void* area = s.base + s.top;
    s.top += rounded;
    *fromScratch = true;
    return area;
  }
  *fromScratch = false;
  return HeapAlloc(rounded >= size ? rounded : size);
}

[[gnu::always_inline]] inline void GiveArea(void* area, bool fromScratch, uint32_t savedTop) {
  if (area == nullptr) return;
  if (!fromScratch) {
    HeapFree(area);
    return;
  }
  Scratch& s = g_scratch;
  if (savedTop < s.top) s.top = savedTop;
}

// Bytes of the value stack with its bounds records (see ScriptFrame).
[[gnu::always_inline]] inline uint32_t SlotBytes(const ScriptFunction* function) {
  return uint32_t{function->stackDepth} * 4 * kValueStackWordsPerSlot;
}

// Bytes of the area of a frame of kind 2 or 3 before rounding: the value
// stack with its bounds, then the frame data.
[[gnu::always_inline]] inline uint32_t StackPartBytes(const ScriptFunction* function) {
  const uint32_t alignment = DefaultAlignment();  // a power of two
  return (SlotBytes(function) + alignment - 1) & ~(alignment - 1);
}

// A frame block: a kept one, else one from the heap; null without memory.
[[gnu::always_inline]] inline void* NewFrameBlock() {
  SpareFrames& spares = g_spareFrames;
  void* block = spares.first;
  if (__builtin_expect(block != nullptr, 1)) {
    std::memcpy(&spares.first, block, sizeof(void*));
    --spares.count;
    return block;
  }
  return HeapAlloc(sizeof(ScriptFrame));
}

// Whether [a, a + size) lies in the scratchpad: EE memory, and no thread's
// stack lies there (what CheckedAddr would say of it, asked inline).
// (One comparison where size is a constant above 0.)
[[gnu::always_inline]] inline bool InScratchpad(uint32_t a, uint32_t size) {
  const uint32_t offset = a - console::kScratchpad;
  if (size == 0) return offset < console::kScratchpadSize;
  return size <= console::kScratchpadSize && offset <= console::kScratchpadSize - size;
}

// CheckedAddr with the scratchpad asked first.
template <class T = void>
[[gnu::always_inline]] inline T* CheckedEeAddr(uint32_t a, uint32_t size) {
  return InScratchpad(a, size) ? console::FromAddr<T>(a) : console::CheckedAddr<T>(a, size);
}

[[gnu::always_inline]] inline void FreeFrameBlock(void* block) {
  SpareFrames& spares = g_spareFrames;
  if (spares.count >= SpareFrames::kMax) {
    HeapFree(block);
    return;
  }
  std::memcpy(block, &spares.first, sizeof(void*));
  spares.first = block;
  ++spares.count;
}

}  // namespace frame_memory

[[gnu::always_inline]] inline void* ScriptExec::TakeFrameBlock() {
  if (!firstFrameInUse_) {
    firstFrameInUse_ = true;
    return firstFrame_;
  }
  return frame_memory::NewFrameBlock();
}

[[gnu::always_inline]] inline ScriptFrame* ScriptExec::TakeFrame() {
  void* block = TakeFrameBlock();
  return block ? new (block) ScriptFrame() : nullptr;
}

[[gnu::always_inline]] inline void ScriptExec::FreeFrame(ScriptFrame* frame) {
  frame->~ScriptFrame();
  if (frame == reinterpret_cast<ScriptFrame*>(firstFrame_)) {
    firstFrameInUse_ = false;
  } else {
    frame_memory::FreeFrameBlock(frame);
  }
}

namespace frame_memory {

// The frame data of a planned frame as the full build leaves it: zeros and
// the locals' constants, the result address, the parameters. The image is
// padded to whole 8-byte words, which the area holds when the value
// stack's part is. (The plan's fields are read once: the stores into the
// frame data might alias them as far as the compiler knows.)
[[gnu::always_inline]] inline void FillPlannedData(uint8_t* data, const ScriptFramePlan& plan,
                                                   const ScriptFunction* function, const uint32_t* arguments,
                                                   uint32_t result) {
  const uint8_t* const image = plan.image;
  const uint32_t params = plan.params;
  const uint8_t blocks = plan.imageBlocks;
  if (blocks == 1) {
    std::memcpy(data, image, 16);
  } else if (blocks == 2) {
    std::memcpy(data, image, 32);
  } else if ((plan.stackBytes & 7) == 0) {
    const uint32_t words = plan.imageWords;
    for (uint32_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, image + i * 8, 8);
      std::memcpy(data + i * 8, &w, 8);
    }
  } else {
    std::memcpy(data, image, function->frameSize);
  }
  if (plan.storesResult) std::memcpy(data, &result, 4);
  if (plan.plainParams) {
    uint8_t* to = data + plan.param[0].offset;
    // One or two words (most calls) without the loop.
    if (params == 1) {
      std::memcpy(to, arguments, 4);
    } else if (params == 2) {
      std::memcpy(to, arguments, 8);
    } else {
      for (uint32_t i = 0; i < params; ++i) std::memcpy(to + i * 4, &arguments[i], 4);
    }
    return;
  }
  for (uint32_t i = 0; i < params; ++i) {
    const ScriptFramePlan::Param& param = plan.param[i];
    if (param.width == 4) std::memcpy(data + param.offset, &arguments[i], 4);
    else data[param.offset] = static_cast<uint8_t>(arguments[i]);
    if (param.object != 0 && GarbageCollector::s_phase == GarbageCollector::kPhaseMark) {
      GarbageCollector::Shade(GarbageCollector::FindLive(arguments[i]));
    }
  }
}

}  // namespace frame_memory

[[gnu::always_inline]] inline ScriptFrame* ScriptExec::PushPlanned(ScriptObject* object, ScriptFunction* function,
                                                                   const ScriptFramePlan& plan,
                                                                   const uint32_t* arguments, uint32_t result,
                                                                   uint32_t resultLo, uint32_t resultHi) {
  using namespace frame_memory;
  Scratch& scratch = g_scratch;
  const uint32_t savedTop = scratch.top;
  const uint32_t areaBytes = plan.areaBytes;
  // The area: value stack and frame data, from the scratchpad as a rule.
  const bool fromScratch = uint64_t{savedTop} + areaBytes <= console::kScratchpadSize;
  uint8_t* area;
  void* block;
  if (__builtin_expect(fromScratch, 1)) {
    area = scratch.base + savedTop;
    block = TakeFrameBlock();
    if (block == nullptr) return nullptr;
    scratch.top = savedTop + areaBytes;
  } else {
    area = static_cast<uint8_t*>(HeapAlloc(areaBytes));
    if (area == nullptr) return nullptr;
    block = TakeFrameBlock();
    if (block == nullptr) {
      HeapFree(area);
      return nullptr;
    }
  }
  // The barrier's phase asked here: out of line, Shade costs a call a frame.
  if (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) GarbageCollector::Shade(object);
  uint8_t* data = area + plan.stackBytes;
  using console::Ptr32;
  ScriptFrame* frame = new (block) ScriptFrame{
      .kind = 2,
      .object = Ptr32<ScriptObject>::FromRaw(KnownAddr(object)),  // a collected object
      .stopped = 0,
      .scratch = static_cast<uint8_t>(fromScratch ? 1 : 0),
      .pc = function->code,
      .stackIndex = -1,
      .stack = Ptr32<uint32_t>::FromRaw(KnownAddr(area)),
      .locals = Ptr32<uint8_t>::FromRaw(KnownAddr(data)),
      .function = Ptr32<ScriptFunction>::FromRaw(KnownAddr(function)),  // an entry of its class's table
      .savedScratchTop = savedTop,
      .next = frames_,
      .stackSlots = function->stackDepth,
      .areaBlock = Ptr32<void>::FromRaw(fromScratch ? 0 : KnownAddr(area)),
      .resultLo = resultLo,
      .resultHi = resultHi,
  };
  FillPlannedData(data, plan, function, arguments, result);
  SetKnown(frames_, frame);  // the exec's own room or a kept or heap block
  ++frameCount_;
  return frame;
}

// A plan's frame record copied as whole 16-byte blocks (a plain memcpy of
// this size may become a string move, several times slower).
[[gnu::always_inline]] inline void CopyFrameRecord(void* to, const uint8_t* record) {
  static_assert(ScriptFramePlan::kFrameRecordBytes % 16 == 0);
#ifdef __SSE2__
  auto* out = static_cast<uint8_t*>(to);
  for (uint32_t i = 0; i < sizeof(ScriptFrame); i += 16) {
    if (i + 16 <= sizeof(ScriptFrame)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + i)));
    } else {
      std::memcpy(out + i, record + i, sizeof(ScriptFrame) - i);
    }
  }
#else
  std::memcpy(to, record, sizeof(ScriptFrame));
#endif
}

// Whether the scratchpad has room for the area of a planned frame.
[[gnu::always_inline]] inline bool HasScratchRoom(const ScriptFramePlan& plan) {
  return uint64_t{frame_memory::g_scratch.top} + plan.areaBytes <= console::kScratchpadSize;
}

// PushPlanned where the scratchpad is known to have room for the area
// (HasScratchRoom): null, with nothing changed, when no frame block is left.
// The record is copied from the plan, which was made for this function.
// The area's address goes to *areaOut.
[[gnu::always_inline]] inline ScriptFrame* ScriptExec::PushPlannedInScratch(ScriptObject* object,
                                                                            ScriptFunction* function,
                                                                            const ScriptFramePlan& plan,
                                                                            const uint32_t* arguments, uint32_t result,
                                                                            uint32_t resultLo, uint32_t resultHi,
                                                                            uint8_t** areaOut) {
  using namespace frame_memory;
  Scratch& scratch = g_scratch;
  const uint32_t savedTop = scratch.top;
  const uint32_t areaBytes = plan.areaBytes;
  void* const block = TakeFrameBlock();
  if (__builtin_expect(block == nullptr, 0)) return nullptr;
  uint8_t* const area = scratch.base + savedTop;
  scratch.top = savedTop + areaBytes;
  if (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) GarbageCollector::Shade(object);
  uint8_t* const data = area + plan.stackBytes;
  // The record as the plan made it, then what this call sets.
  static_assert(std::is_trivially_copyable_v<ScriptFrame> && sizeof(ScriptFrame) <= ScriptFramePlan::kFrameRecordBytes);
  CopyFrameRecord(block, plan.frameRecord);
  ScriptFrame* const frame = std::launder(static_cast<ScriptFrame*>(block));
  SetKnown(frame->object, object);
  frame->stack.set_raw(KnownAddr(area));
  frame->locals.set_raw(KnownAddr(data));
  frame->savedScratchTop = savedTop;
  frame->next = frames_;
  frame->resultLo = resultLo;
  frame->resultHi = resultHi;
  FillPlannedData(data, plan, function, arguments, result);
  SetKnown(frames_, frame);
  ++frameCount_;
  *areaOut = area;
  return frame;
}

[[gnu::always_inline]] inline bool ScriptExec::PopPlanned(bool releases) {
  ScriptFrame* frame = frames_.get();
  if (frame->kind != 2 || releases || children_.get() != nullptr) return false;
  frames_ = frame->next;
  --frameCount_;
  if (frame->scratch != 0) frame_memory::GiveArea(frame->stack.get(), true, frame->savedScratchTop);
  else frame_memory::HeapFree(frame->areaBlock.get());
  FreeFrame(frame);
  return true;
}

}  // namespace vrk
