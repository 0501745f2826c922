// Script execution outside the interpreter: frames, the exec's update loop,
// child tasks, the native-code entry to script functions, the scratch area,
// the active-exec stack and deferred releases.
#include "script/ScriptExec.h"

#include <cstring>
#include <new>

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "script/ScriptDecode.h"
#include "script/ScriptFrameMemory.h"
#include "script/ScriptObject.h"
#include "script/ScriptValue.h"

namespace vrk {

namespace {

constexpr int32_t kMaxDepth = 100;
constexpr int kInitialListCapacity = 64;

// A collected object waiting for the outermost run to end. The entry index
// carries one holder count, so the entry is not recycled meanwhile.
struct PendingRelease {
  uint32_t entry = 0;
  console::Ptr32<GCObject> object;
};

// The execution globals. They are made on first use and never destroyed:
// execs may still be released while the program shuts down.
struct ExecGlobals {
  // The execs whose runs are under way, innermost last, and their number.
  // No run starts kMaxNestedExecs deep (both ways in check the depth first),
  // so a list of fixed length holds them all and a push checks nothing.
  int32_t depth = 0;
  ScriptExec* active[kMaxNestedExecs] = {};
  Array<PendingRelease> pending{kVrkScriptCategory};

  ExecGlobals() {
    frame_memory::g_scratch.base = console::Scratchpad();  // mapped once for the program
    pending.Reserve(kInitialListCapacity);
  }
};

ExecGlobals* g_globals = nullptr;  // set on first use

ExecGlobals* MakeGlobals() {
  alignas(ExecGlobals) static unsigned char storage[sizeof(ExecGlobals)];
  g_globals = new (storage) ExecGlobals();
  return g_globals;
}

// Every call passes here several times: a plain pointer test, no guard,
// and no call (the compiler left it out of line in the call from native code).
[[gnu::always_inline]] inline ExecGlobals& Globals() {
  ExecGlobals* globals = g_globals;
  return __builtin_expect(globals != nullptr, 1) ? *globals : *MakeGlobals();
}

// The globals where an exec run is under way or about to start: whatever
// starts one has asked Globals() already.
[[gnu::always_inline]] inline ExecGlobals& RunGlobals() { return *g_globals; }

using frame_memory::HeapAlloc;
using frame_memory::HeapFree;
using frame_memory::RoundUp;
using frame_memory::SetKnown;
using frame_memory::SlotBytes;
using frame_memory::StackPartBytes;

// The scratch area's take (with the globals made first) and give, inlined
// into the frame code.
[[gnu::always_inline]] inline void* TakeScratch(uint32_t size, bool* fromScratch, uint32_t* savedTop) {
  Globals();
  return frame_memory::TakeArea(size, fromScratch, savedTop);
}

[[gnu::always_inline]] inline void GiveScratch(void* area, bool fromScratch, uint32_t savedTop) {
  frame_memory::GiveArea(area, fromScratch, savedTop);
}

// The 32-bit address of a result pointer handed in by native code; 0 for
// null or anything outside EE memory (reported).
uint32_t ResultAddress(const void* result) {
  if (result == nullptr) return 0;
  const uintptr_t v = reinterpret_cast<uintptr_t>(result);
  if (!console::InEeRange(v, 1)) {
    ReportError("Script: a result address outside EE memory is ignored\n");
    return 0;
  }
  return static_cast<uint32_t>(v);
}

const char* ClassNameOf(const ScriptFunction* function) {
  const ScriptFunctionDecl* decl = function ? function->declaration.get() : nullptr;
  const ScriptClass* cls = decl ? decl->cls.get() : nullptr;
  return cls ? cls->GetName().GetKey().GetText() : "";
}

// The function's index in its class's function table, or -1.
int32_t FunctionIndexOf(const ScriptFunction* function) {
  const ScriptFunctionDecl* decl = function ? function->declaration.get() : nullptr;
  const ScriptClass* cls = decl ? decl->cls.get() : nullptr;
  if (cls == nullptr || cls->Functions().IsEmpty()) return -1;
  const ScriptFunction* first = cls->Functions().begin();
  if (function < first || function >= cls->Functions().end()) return -1;
  return static_cast<int32_t>(function - first);
}

void ReportFault(const ScriptFunction* function, const char* what) {
  ReportError("Script fault in class '%s' function %d: %s\n", ClassNameOf(function), FunctionIndexOf(function),
              what);
}

// Frees a collected object now: through the collector when there is one.
void FreeNow(GCObject* object) {
  if (object == nullptr) return;
  if (GarbageCollector* collector = GarbageCollector::Get()) collector->FreeObject(object);
  else delete object;
}

// Bytes of the value-stack area a frame of kind 0 or 1 gets while it runs.
uint32_t ValueStackBytes(const ScriptFunction* function) {
  const uint32_t bytes = RoundUp(SlotBytes(function), 16);
  return bytes == 0 ? 16 : bytes;
}

// The size of the area a frame holds in its stack pointer.
uint32_t AreaBytes(const ScriptFrame* frame) {
  const ScriptFunction* function = frame->function.get();
  if (frame->kind == 2 || frame->kind == 3) return RoundUp(StackPartBytes(function) + function->frameSize, 16);
  return ValueStackBytes(function);
}

// Parameters and locals of a frame that owns its data, each that fits.
template <class Op>
[[gnu::always_inline]] inline void ForEachFrameValue(const ScriptFrame* frame, Op op) {
  const ScriptFunction* function = frame->function.get();
  uint8_t* data = frame->locals.get();
  if (function == nullptr || data == nullptr) return;
  const uint32_t size = function->frameSize;
  if (const ScriptFunctionDecl* decl = function->declaration.get()) {
    for (const ScriptVariable& parameter : decl->parameters) {
      if (parameter.FitsIn(size)) op(parameter.GetType(), data + parameter.GetOffset());
    }
  }
  for (const ScriptVariable& local : function->locals) {
    if (local.FitsIn(size)) op(local.GetType(), data + local.GetOffset());
  }
}

// Builds the frame data of a new frame: result address, parameters copied
// from the argument slots, locals from their initial values, attached
// locals.
void BuildFrameData(ScriptFrame* frame, int32_t count, const int32_t* arguments, void* result) {
  ScriptFunction* function = frame->function.get();
  uint8_t* data = frame->locals.get();
  if (data == nullptr) return;
  const uint32_t size = function->frameSize;
  std::memset(data, 0, size);
  const ScriptFunctionDecl* decl = function->declaration.get();
  if (decl != nullptr && decl->ReturnsValue() && size >= 4) {
    const uint32_t address = ResultAddress(result);
    std::memcpy(data, &address, 4);
  }
  if (decl != nullptr && !decl->parameters.IsEmpty()) {
    for (int i = 0; i < decl->parameters.GetCount(); ++i) {
      const ScriptVariable& parameter = decl->parameters[i];
      if (!parameter.FitsIn(size)) {
        ReportFault(function, "a parameter lies outside the frame data");
        continue;
      }
      const ScriptType& type = parameter.GetType();
      void* place = data + parameter.GetOffset();
      const int32_t* slot = (arguments != nullptr && i < count) ? &arguments[i] : nullptr;
      const uint32_t kind = type.GetKindNumber();
      if (kind == 6 || kind == 10 || kind == 12) {
        // The slot holds the value's address; a bad one gives the default.
        const void* source = nullptr;
        if (slot != nullptr && *slot != 0) {
          source = console::CheckedAddr<const void>(static_cast<uint32_t>(*slot), type.GetSize());
          if (source == nullptr) ReportFault(function, "an argument address lies outside memory");
        }
        ScriptValue::CopyConstruct(type, place, source);
      } else {
        ScriptValue::CopyConstruct(type, place, slot);
      }
    }
  }
  for (const ScriptVariable& local : function->locals) {
    if (!local.FitsIn(size)) {
      ReportFault(function, "a local lies outside the frame data");
      continue;
    }
    ScriptValue::ConstructFrom(local, data + local.GetOffset());
  }
  for (const ScriptAttachEntry& entry : function->localAttachList) {
    NativeType* type = entry.type.get();
    if (type == nullptr) continue;
    const int32_t valueSize = type->GetValueSize() > 0 ? type->GetValueSize() : 0;
    if (uint32_t{entry.offset} + static_cast<uint32_t>(valueSize) > size) continue;
    type->AttachValue(data + entry.offset, frame->object.get(), function);
  }
}

// Destroys what a frame that is no longer linked holds; the frame's own
// block goes back through ScriptExec::FreeFrame right after, so the frame's
// fields are left as they are (nothing reads them again). releases: a value
// of its data may hold something to release.
[[gnu::always_inline]] inline void DestroyFrame(ScriptFrame* frame, bool releases = true) {
  if (frame->kind != 1 && releases) {
    ForEachFrameValue(frame, [](const ScriptType& type, void* value) {
      if (ScriptValue::NeedsDestroy(type)) ScriptValue::Destroy(type, value);
    });
  }
  if (frame->kind == 0) HeapFree(frame->locals.get());
  if (frame->stack.get() == nullptr) return;
  if (frame->scratch != 0) GiveScratch(frame->stack.get(), true, frame->savedScratchTop);
  else HeapFree(frame->areaBlock.get());
}

// True when task is an exec with a continuation frame sharing data in
// [lo, hi), itself or through its children.
bool SharesData(ScriptTask* task, const uint8_t* lo, const uint8_t* hi);

}  // namespace

// ---------------------------------------------------------------------------
// The scratch area

namespace ScriptScratch {

void* Take(uint32_t size, bool* fromScratch, uint32_t* savedTop) { return TakeScratch(size, fromScratch, savedTop); }

// Asks Globals() first: a caller may give back what it never took.
void Give(void* area, bool fromScratch, uint32_t savedTop) {
  Globals();
  GiveScratch(area, fromScratch, savedTop);
}

uint32_t GetTop() {
  Globals();
  return frame_memory::g_scratch.top;
}

}  // namespace ScriptScratch

int32_t GetActiveExecDepth() { return Globals().depth; }

namespace frame_memory {
Scratch g_scratch;
SpareFrames g_spareFrames;
uint32_t g_defaultAlignment = 0;
}  // namespace frame_memory

uint32_t g_instructionsThisUpdate = 0;

bool IsExecActive(const ScriptExec* exec) {
  const ExecGlobals& g = Globals();
  for (int32_t i = 0; i < g.depth; ++i) {
    if (g.active[i] == exec) return true;
  }
  return false;
}

ScriptExec* GetActiveExec(int32_t i) {
  const ExecGlobals& g = Globals();
  return (i >= 0 && i < g.depth) ? g.active[i] : nullptr;
}

namespace {

// Only below kMaxNestedExecs deep (the callers check).
[[gnu::always_inline]] inline void PushActive(ExecGlobals& g, ScriptExec* exec) { g.active[g.depth++] = exec; }

// Only after PushActive: the globals exist then, and the exec is the
// innermost (runs end in the order they began).
[[gnu::always_inline]] inline void PopActive(ScriptExec*) { --RunGlobals().depth; }

bool SharesData(ScriptTask* task, const uint8_t* lo, const uint8_t* hi) {
  auto* exec = dynamic_cast<ScriptExec*>(task);
  if (exec == nullptr) return false;
  for (ScriptFrame* f = exec->GetTopFrame(); f != nullptr; f = f->next.get()) {
    const uint8_t* data = f->locals.get();
    if (f->kind == 1 && data != nullptr && data >= lo && data < hi) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// ScriptExec

namespace {

// Freed exec blocks kept for reuse, linked through their first bytes. The
// default allocator lives as long as the program, so kept blocks stay valid.
struct SpareExecs {
  static constexpr int32_t kMax = 8;
  void* first = nullptr;
  int32_t count = 0;
};
SpareExecs g_spareExecs;

}  // namespace

void* ScriptExec::operator new(size_t size) noexcept {
  SpareExecs& spares = g_spareExecs;
  if (size == sizeof(ScriptExec) && spares.first != nullptr) {
    void* block = spares.first;
    std::memcpy(&spares.first, block, sizeof(void*));
    --spares.count;
    return block;
  }
  return GCObject::operator new(size, kScriptInstCategory);
}

void ScriptExec::operator delete(void* p, size_t size) noexcept {
  SpareExecs& spares = g_spareExecs;
  if (p != nullptr && size == sizeof(ScriptExec) && spares.count < SpareExecs::kMax) {
    std::memcpy(p, &spares.first, sizeof(void*));
    spares.first = p;
    ++spares.count;
    return;
  }
  GCObject::operator delete(p);
}

ScriptExec::ScriptExec() { GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences); }

ScriptExec::ScriptExec(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments,
                       void* result)
    : ScriptExec() {
  Begin(object, function, count, arguments, result);
}

[[gnu::always_inline]] inline void ScriptExec::Begin(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments,
                       void* result) {
  if (function == nullptr || function->IsNative()) return;
  const ScriptFunctionDecl* decl = function->declaration.get();
  if (decl == nullptr) return;
  switch (decl->callKind) {
    case 0: MakeFrame(2, object, function, count, arguments, result); break;
    case 1: MakeFrame(3, object, function, count, arguments, result); break;
    case 2: MakeFrame(0, object, function, count, arguments, result); break;
    default: break;  // no first frame
  }
}

ScriptExec::ScriptExec(ScriptFrame* parent) {
  GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences);
  if (parent == nullptr) return;
  ScriptFrame* frame = TakeFrame();
  if (frame == nullptr) {
    ReportFault(parent->function.get(), "no memory for a continuation frame");
    return;
  }
  frame->kind = 1;
  frame->object = parent->object;
  GarbageCollector::Shade(parent->object.get());
  frame->pc = parent->pc;
  frame->locals = parent->locals;
  frame->function = parent->function;
  frame->stackIndex = -1;
  // The shared frame data holds the same result address.
  frame->resultLo = parent->resultLo;
  frame->resultHi = parent->resultHi;
  frames_ = frame;
  frameCount_ = 1;
}

ScriptExec::~ScriptExec() {
  if (idleForCalls_) ForgetIdleCallExec(this);
  // The children are collected objects of their own: only the list goes.
  for (ChildNode* node = children_.get(); node != nullptr;) {
    ChildNode* next = node->next.get();
    node->~ChildNode();
    HeapFree(node);
    node = next;
  }
  children_ = nullptr;
  while (frames_.get() != nullptr) PopFrame();
}

void ScriptExec::MarkReferences() {
  for (ScriptFrame* f = frames_.get(); f != nullptr; f = f->next.get()) {
    if (f->kind != 1) {
      ForEachFrameValue(f, [](const ScriptType& type, void* value) {
        if (ScriptValue::NeedsMark(type)) ScriptValue::Mark(type, value);
      });
    }
    GarbageCollector::Shade(f->object.get());
  }
  for (ChildNode* node = children_.get(); node != nullptr; node = node->next.get()) {
    GarbageCollector::Shade(node->task.get());
  }
}

Symbol ScriptExec::GetClassName() const { return Symbol("ScriptExec"); }

int32_t ScriptExec::CountChildren() const {
  int32_t count = 0;
  for (const ChildNode* node = children_.get(); node != nullptr && count < kMaxChildrenPerExec;
       node = node->next.get()) {
    ++count;
  }
  return count;
}

void ScriptExec::AddChild(ScriptTask* task) {
  if (task == nullptr) return;
  void* block = HeapAlloc(sizeof(ChildNode));
  if (block == nullptr) {
    ReportError("Script: no memory to attach a child task\n");
    task->Kill();
    ReleaseCollected(task);
    return;
  }
  auto* node = new (block) ChildNode();
  node->task = task;
  GarbageCollector::Shade(task);
  console::Ptr32<ChildNode>* link = &children_;
  while (link->get() != nullptr) link = &link->get()->next;
  *link = node;
}

ScriptFrame* ScriptExec::PushFrame(int32_t kind, ScriptObject* object, ScriptFunction* function, int32_t count,
                                   int32_t* arguments, void* result) {
  return MakeFrame(kind, object, function, count, arguments, result);
}

[[gnu::always_inline]] inline ScriptFrame* ScriptExec::MakeFrame(int32_t kind, ScriptObject* object,
                                                                 ScriptFunction* function, int32_t count,
                                                                 int32_t* arguments, void* result) {
  if (function == nullptr || (kind != 0 && kind != 2 && kind != 3)) return nullptr;
  ScriptFrame* frame = TakeFrame();
  if (frame == nullptr) {
    ReportFault(function, "no memory for a frame");
    return nullptr;
  }
  GarbageCollector::Shade(object);
  frame->kind = kind;
  SetKnown(frame->object, object);  // a collected object
  frame->pc = function->code;
  frame->stackIndex = -1;
  SetKnown(frame->function, function);  // an entry of its class's table
  const uint32_t frameSize = function->frameSize;
  if (kind == 0) {
    if (frameSize != 0) {
      void* data = HeapAlloc(frameSize);
      if (data == nullptr) {
        ReportFault(function, "no memory for frame data");
        FreeFrame(frame);
        return nullptr;
      }
      SetKnown(frame->locals, static_cast<uint8_t*>(data));
    }
  } else {
    const uint32_t stackBytes = StackPartBytes(function);
    bool fromScratch = false;
    uint32_t savedTop = 0;
    auto* area = static_cast<uint8_t*>(TakeScratch(stackBytes + frameSize, &fromScratch, &savedTop));
    if (area == nullptr) {
      ReportFault(function, "no memory for a frame");
      FreeFrame(frame);
      return nullptr;
    }
    SetKnown(frame->stack, area);
    frame->stackSlots = function->stackDepth;
    frame->scratch = fromScratch ? 1 : 0;
    frame->savedScratchTop = savedTop;
    if (!fromScratch) SetKnown(frame->areaBlock, area);
    if (frameSize != 0) SetKnown(frame->locals, area + stackBytes);
  }
  if (frame->locals.get() != nullptr) {
    BuildFrameData(frame, count, arguments, result);
    // Native callers hand in a result of the declared type's size; calls
    // from the interpreter set the caller slot's block afterwards. (A frame
    // without data has no result.)
    const ScriptFunctionDecl* decl = function->declaration.get();
    if (decl != nullptr && decl->ReturnsValue() && frameSize >= 4) {
      uint32_t address;  // word 0, as BuildFrameData wrote it
      std::memcpy(&address, frame->locals.get(), 4);
      if (address != 0) {
        const uint64_t end = uint64_t{address} + decl->result.GetSize();
        frame->resultLo = address;
        frame->resultHi = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
      }
    }
  }
  frame->next = frames_;
  SetKnown(frames_, frame);  // the exec's own room or a heap block
  ++frameCount_;
  return frame;
}

void ScriptExec::PopFrame() { DropFrame(); }

void ScriptExec::PopFrame(bool releases) { DropFrame(releases); }

[[gnu::always_inline]] inline void ScriptExec::DropFrame(bool releases) {
  ScriptFrame* frame = frames_.get();
  if (frame == nullptr) return;
  frames_ = frame->next;
  --frameCount_;
  // Branches that continue this frame cannot outlive its data.
  if (frame->kind != 1 && children_.get() != nullptr && frame->locals.get() != nullptr) {
    const uint8_t* data = frame->locals.get();
    EndChildrenSharing(data, data + frame->function.get()->frameSize);
  }
  DestroyFrame(frame, releases);
  FreeFrame(frame);
}

void ScriptExec::EndChildrenSharing(const uint8_t* lo, const uint8_t* hi) {
  console::Ptr32<ChildNode>* link = &children_;
  while (ChildNode* node = link->get()) {
    ScriptTask* task = node->task.get();
    if (!SharesData(task, lo, hi)) {
      link = &node->next;
      continue;
    }
    *link = node->next;
    node->~ChildNode();
    HeapFree(node);
    task->Kill();
    ReleaseCollected(task);
  }
}

void ScriptExec::Kill() {
  if (IsExecActive(this)) return;  // its frames end through their stopped flags
  ChildNode* children = children_.get();
  children_ = nullptr;
  ScriptFrame* frames = frames_.get();
  frames_ = nullptr;
  frameCount_ = 0;
  while (children != nullptr) {
    ChildNode* next = children->next.get();
    ScriptTask* task = children->task.get();
    children->~ChildNode();
    HeapFree(children);
    if (task != nullptr) {
      task->Kill();
      ReleaseCollected(task);
    }
    children = next;
  }
  while (frames != nullptr) {
    ScriptFrame* next = frames->next.get();
    DestroyFrame(frames);
    FreeFrame(frames);
    frames = next;
  }
}

bool ScriptExec::ProvideValueStack(ScriptFrame* frame) {
  const ScriptFunction* function = frame->function.get();
  if (function == nullptr) return false;
  bool fromScratch = false;
  uint32_t savedTop = 0;
  void* area = ScriptScratch::Take(ValueStackBytes(function), &fromScratch, &savedTop);
  if (area == nullptr) {
    ReportFault(function, "no memory for a value stack");
    return false;
  }
  frame->stack = static_cast<uint32_t*>(area);
  frame->stackSlots = function->stackDepth;
  frame->stackIndex = -1;
  frame->scratch = fromScratch ? 1 : 0;
  frame->savedScratchTop = savedTop;
  frame->areaBlock = fromScratch ? nullptr : area;
  return true;
}

void ScriptExec::SettleScratch() {
  ScriptFrame* top = frames_.get();
  uint32_t lowest = UINT32_MAX;
  for (ScriptFrame* f = top; f != nullptr; f = f->next.get()) {
    if (f->stack.get() == nullptr) continue;
    if (f == top && (f->kind == 0 || f->kind == 1)) {
      // The value stack does not survive a suspension.
      if (f->scratch != 0) lowest = f->savedScratchTop < lowest ? f->savedScratchTop : lowest;
      else HeapFree(f->areaBlock.get());
      f->stack = nullptr;
      f->areaBlock = nullptr;
      f->scratch = 0;
      f->stackSlots = 0;
      f->stackIndex = -1;
      continue;
    }
    if (f->scratch == 0) continue;
    // A frame that suspended, or waits below one that did, keeps its area
    // (and, for kinds 2 and 3, its frame data) in a heap block.
    auto* area = reinterpret_cast<uint8_t*>(f->stack.get());
    const uint32_t size = AreaBytes(f);
    auto* block = static_cast<uint8_t*>(HeapAlloc(size));
    if (block == nullptr) {
      ReportFault(f->function.get(), "no memory to keep a suspended frame");
      lowest = UINT32_MAX;  // the scratch area stays taken
      break;
    }
    std::memcpy(block, area, size);
    f->stack = reinterpret_cast<uint32_t*>(block);
    if (f->kind == 2 || f->kind == 3) {
      uint8_t* data = f->locals.get();
      if (data != nullptr && data >= area && data < area + size) {
        f->locals = block + (data - area);
      }
    }
    // Addresses into the area that frames hold (value-stack slots, result
    // addresses, shared frame data) follow it.
    RebaseAddresses(area, size, block, 0);
    lowest = f->savedScratchTop < lowest ? f->savedScratchTop : lowest;
    f->scratch = 0;
    f->areaBlock = block;
  }
  if (lowest != UINT32_MAX) ScriptScratch::Give(frame_memory::g_scratch.base + lowest, true, lowest);
}

void ScriptExec::RebaseAddresses(const uint8_t* from, uint32_t size, uint8_t* to, int32_t depth) {
  const uint32_t lo = console::ToAddr(from);
  const uint32_t delta = console::ToAddr(to) - lo;
  auto moved = [&](uint32_t address) { return address - lo < size; };
  for (ScriptFrame* f = frames_.get(); f != nullptr; f = f->next.get()) {
    uint8_t* data = f->locals.get();
    if (f->kind == 1 && data != nullptr && moved(console::ToAddr(data))) f->locals = to + (data - from);
    // Only slots whose bounds name a block in the area hold addresses into
    // it; other values are left as they are.
    if (uint32_t* stack = f->stack.get()) {
      const int32_t slots = static_cast<int32_t>(f->stackSlots);
      SlotBounds* bounds = BoundsOf(stack, f->stackSlots);
      for (int32_t i = 0; i <= f->stackIndex && i < slots; ++i) {
        if (!moved(bounds[i].lo)) continue;
        stack[i] += delta;
        bounds[i].lo += delta;
        bounds[i].hi += delta;
      }
    }
    if (f->resultHi != 0 && moved(f->resultLo)) {
      // The result address lives in word 0 of the frame data its owner holds.
      const ScriptFunction* function = f->function.get();
      if (f->kind != 1 && data != nullptr && function != nullptr && function->frameSize >= 4) {
        uint32_t address;
        std::memcpy(&address, data, 4);
        if (moved(address)) address += delta;
        std::memcpy(data, &address, 4);
      }
      f->resultLo += delta;
      f->resultHi += delta;
    }
  }
  // Children nest no deeper than the interpreter lets them.
  if (depth > kMaxDepth * 4) return;
  for (ChildNode* node = children_.get(); node != nullptr; node = node->next.get()) {
    if (auto* child = dynamic_cast<ScriptExec*>(node->task.get())) child->RebaseAddresses(from, size, to, depth + 1);
  }
}

[[gnu::always_inline]] inline void ScriptExec::RunCall() {
  // A new first frame (MakeFrame made the globals): not stopped, no
  // children, no sleep, and the exec is in no run yet. Only the nesting
  // limit is left to check.
  if (RunGlobals().depth >= kMaxNestedExecs) {
    Update(0.0f);
    return;
  }
  EnterActive();
  RunFrames(true);
}

void ScriptExec::Update(float dt) {
  ScriptFrame* top = frames_.get();
  if (top == nullptr) return;
  if (top->stopped != 0) {
    Kill();
    return;
  }
  // A run of this exec is already under way further up: running its frames
  // again from here would pull them out from under that run.
  if (IsExecActive(this)) return;

  // Nested beyond any real need (state changes whose entry functions change
  // state again, for ever): this exec waits for its next update instead of
  // running the host's stack out.
  if (GetActiveExecDepth() >= kMaxNestedExecs) {
    ReportError("Script: execs nested %d deep; this one waits for its next update\n", kMaxNestedExecs);
    // Waiting, it must hold no scratch area: the callers give theirs back.
    SettleScratch();
    return;
  }
  EnterActive();

  // Children first; a parent does not run while it has children.
  console::Ptr32<ChildNode>* link = &children_;
  while (ChildNode* node = link->get()) {
    ScriptTask* task = node->task.get();
    task->Update(dt);
    if (!task->IsRunning()) {
      // The child's update may have changed the list: find its link again.
      console::Ptr32<ChildNode>* at = &children_;
      while (at->get() != nullptr && at->get() != node) at = &at->get()->next;
      if (at->get() == node) {
        *at = node->next;
        node->~ChildNode();
        HeapFree(node);
        task->Kill();
        ReleaseCollected(task);
        link = at;
      }
    } else {
      link = &node->next;
    }
    ScriptFrame* current = frames_.get();
    if (current != nullptr && current->stopped != 0) {
      PopActive(this);
      Kill();
      return;
    }
  }
  if (children_.get() != nullptr) {
    SettleScratch();
    PopActive(this);
    return;
  }

  sleepTime_ -= dt;
  if (sleepTime_ > 0.0f) {
    SettleScratch();
    PopActive(this);
    return;
  }

  RunFrames(false);
}

[[gnu::always_inline]] inline void ScriptExec::EnterActive() {
  ExecGlobals& g = RunGlobals();  // both callers asked Globals() for the depth
  if (g.depth == 0) InstructionsThisUpdate() = 0;
  PushActive(g, this);
  if (g.depth > kMaxDepth) {
    ReportError("FATAL ERROR: Script callstack overflowed... see log for stack.\n");
  }
}

// Inlined into both callers: a call from native code pays for no extra
// function entry.
[[gnu::always_inline]] inline void ScriptExec::RunFrames(bool forCall) {
  ScriptFrame* top = frames_.get();
  if (top != nullptr && top->stack.get() == nullptr && !ProvideValueStack(top)) {
    PopActive(this);
    return;
  }

  while (ScriptFrame* frame = frames_.get()) {
    if (frame->stopped != 0) {
      PopFrame();
      continue;
    }
    if (frame->stack.get() == nullptr && !ProvideValueStack(frame)) break;
    const int32_t ran = Run(this);
    if (ran == 0) break;
    if (ran == 1) DropFrame();  // the frame it ran last ended
  }

  if (frames_.get() != nullptr) SettleScratch();
  // A call from native code keeps its exec for the next call only when it
  // ended (the sleep timer is cleared then) and frees it otherwise: the
  // timer matters to updates alone.
  if (!forCall && !(sleepTime_ > 0.0f)) sleepTime_ = 0.0f;

  PopActive(this);
  // The body ended while parallel children still ran: they end with it.
  if (frames_.get() == nullptr && children_.get() != nullptr) Kill();
}

// ---------------------------------------------------------------------------
// Calls from the interpreter and from native code

int32_t CallScriptFunctionInExec(ScriptExec* exec, ScriptObject* object, ScriptFunction* function) {
  ScriptFrame* top = exec ? exec->GetTopFrame() : nullptr;
  if (top == nullptr || function == nullptr) return 0;
  const ScriptFunctionDecl* decl = function->declaration.get();
  const int32_t count = decl ? decl->GetParameterCount() : 0;
  const bool returns = decl != nullptr && decl->ReturnsValue();
  uint32_t* stack = top->stack.get();
  if (stack == nullptr || top->stackIndex + 1 < count + (returns ? 1 : 0)) {
    ReportFault(top->function.get(), "value stack underflow in a call");
    return 0;
  }
  top->stackIndex -= count;
  int32_t* arguments = reinterpret_cast<int32_t*>(stack + top->stackIndex + 1);
  void* result = nullptr;
  if (returns) {
    const uint32_t address = stack[top->stackIndex];
    --top->stackIndex;
    // A result address outside memory counts as none.
    result = address ? console::CheckedAddr<void>(address, decl->result.GetSize()) : nullptr;
    if (result == nullptr) return 0;
  }
  if (function->IsNative()) {
    if (function->IsLatent()) {
      ReportFault(top->function.get(), "a latent native called as an ordinary one");
      return 0;
    }
    if (function->nativeCallback != nullptr) function->nativeCallback(object, count, arguments, result);
    ScriptFrame* now = exec->GetTopFrame();
    return (now != nullptr && now->stopped != 0) ? 0 : 1;
  }
  if (exec->GetFrameCount() >= kMaxFramesPerExec) {
    ReportFault(top->function.get(), "calls nested too deeply (endless recursion?)");
    return 0;
  }
  exec->PushFrame(2, object, function, count, arguments, result);
  return 0;
}

int32_t StartChildCall(ScriptExec* exec, ScriptObject* object, ScriptFunction* function) {
  ScriptFrame* top = exec ? exec->GetTopFrame() : nullptr;
  if (top == nullptr || function == nullptr) return 0;
  const ScriptFunctionDecl* decl = function->declaration.get();
  const int32_t count = decl ? decl->GetParameterCount() : 0;
  uint32_t* stack = top->stack.get();
  if (stack == nullptr || top->stackIndex + 1 < count) {
    ReportFault(top->function.get(), "value stack underflow in a child call");
    return 0;
  }
  top->stackIndex -= count;
  int32_t* arguments = reinterpret_cast<int32_t*>(stack + top->stackIndex + 1);
  if (function->IsNative()) {
    if (function->nativeCallback == nullptr) return 0;
    if (!function->IsLatent()) {
      ReportFault(top->function.get(), "an ordinary native started as a child");
      return 0;
    }
    ScriptTask* task = AsLatent(function->nativeCallback)(object, count, arguments);
    if (task != nullptr) {
      task->Update(0.0f);
      exec->AddChild(task);
    }
    return 0;
  }
  auto* child = new ScriptExec(object, function, count, arguments, nullptr);
  if (child == nullptr) {
    ReportFault(function, "no memory for a child exec");
    return 0;
  }
  exec->AddChild(child);
  child->Update(0.0f);
  return 0;
}

namespace {

// Idle execs kept for calls from native code. Calls nest (a native called by
// a script calls a script function again), so a few are kept.
struct IdleCallExecs {
  static constexpr int32_t kMax = 4;
  ScriptExec* execs[kMax] = {};
  int32_t count = 0;
};
IdleCallExecs g_idleCallExecs;

}  // namespace

[[gnu::always_inline]] inline ScriptExec* ScriptExec::TakeForCall() {
  IdleCallExecs& idle = g_idleCallExecs;
  while (idle.count > 0) {
    // While a sweep runs, an idle exec the mark phase did not reach may be
    // freed at any step: a new exec serves instead, and the idle ones wait.
    if (GarbageCollector::s_phase == GarbageCollector::kPhaseSweep) break;
    ScriptExec* exec = idle.execs[--idle.count];
    exec->idleForCalls_ = false;
    // An exec kept while no collector ran is not registered: with a
    // collector now, it would not be marked.
    const uint32_t index = exec->GetEntryIndex();
    if ((index != 0) != (GarbageCollector::Get() != nullptr)) {
      FreeNow(exec);
      continue;
    }
    // Pinned for the call (and shaded). It was kept with no pins, so the
    // count cannot be full.
    if (GarbageCollector::Entry* e = GarbageCollector::EntryAt(index)) e->flags += GarbageCollector::kPinUnit;
    GarbageCollector::Shade(exec);
    return exec;
  }
  ScriptExec* exec = new ScriptExec();
  GarbageCollector::Pin(exec);
  return exec;
}

[[gnu::always_inline]] inline void ScriptExec::KeepAfterCall(ScriptExec* exec) {
  IdleCallExecs& idle = g_idleCallExecs;
  // One look at the exec's entry serves the unpin and what follows.
  GarbageCollector::Entry* e = GarbageCollector::EntryAt(exec->GetEntryIndex());
  if (e != nullptr && (e->flags & GarbageCollector::kPinMask) != 0) e->flags -= GarbageCollector::kPinUnit;
  if (GarbageCollector::s_phase != GarbageCollector::kPhaseIdle) {
    // Unpinned while a cycle runs: the next mark pass looks at it again.
    GarbageCollector* collector = GarbageCollector::Get();
    if (collector != nullptr && (e == nullptr || (e->flags & GarbageCollector::kPinMask) == 0)) collector->SetRescan();
  }
  // Pins or holders left would mean something still counts on this object.
  const uint32_t held = GarbageCollector::kPinMask | GarbageCollector::kHolderMask;
  const bool clean = exec->frames_.get() == nullptr && exec->children_.get() == nullptr &&
                     (e == nullptr || (e->flags & held) == 0);
  if (!clean || idle.count >= IdleCallExecs::kMax) {
    FreeNow(exec);
    return;
  }
  exec->sleepTime_ = 0.0f;
  exec->idleForCalls_ = true;
  idle.execs[idle.count++] = exec;
}

void ScriptExec::ForgetIdleCallExec(ScriptExec* exec) {
  IdleCallExecs& idle = g_idleCallExecs;
  for (int32_t i = 0; i < idle.count; ++i) {
    if (idle.execs[i] != exec) continue;
    idle.execs[i] = idle.execs[--idle.count];
    return;
  }
}

int32_t CallScriptFunction(ScriptObject* object, ScriptFunction* function, int32_t count, int32_t* arguments,
                           void* result) {
  if (function == nullptr || object == nullptr || object->GetInstanceData() == nullptr) return 0;
  if (function->IsNative()) {
    // A latent native has no result to give here: it is started, not called.
    if (function->nativeCallback == nullptr || function->IsLatent()) return 0;
    return function->nativeCallback(object, count, arguments, result);
  }
  // The first frame's kind, read before the take stores anything.
  const ScriptFunctionDecl* decl = function->declaration.get();
  const uint32_t callKind = decl != nullptr ? decl->callKind : 3;
  // Taken pinned: the call holds it.
  ScriptExec* exec = ScriptExec::TakeForCall();
  if (exec == nullptr) {
    ReportFault(function, "no memory for an exec");
    return 0;
  }
  // A call kind without a first frame leaves the exec idle.
  ScriptFrame* frame = nullptr;
  switch (callKind) {
    case 0: frame = exec->MakeFrame(2, object, function, count, arguments, result); break;
    case 1: frame = exec->MakeFrame(3, object, function, count, arguments, result); break;
    case 2:
      Globals();  // the run needs them; frame data alone takes no scratch area
      frame = exec->MakeFrame(0, object, function, count, arguments, result);
      break;
    default: break;
  }
  if (frame != nullptr) exec->RunCall();
  // The call is over: unpinned, and whatever still runs ends with the exec.
  ScriptExec::KeepAfterCall(exec);
  return 1;
}

// ---------------------------------------------------------------------------
// Deferred releases

void ReleaseCollected(GCObject* object) {
  if (object == nullptr) return;
  ExecGlobals& g = Globals();
  if (g.depth < 1) {
    FreeNow(object);
    return;
  }
  PendingRelease pending;
  pending.entry = object->GetEntryIndex();
  pending.object = object;
  for (const PendingRelease& listed : g.pending) {
    if (listed.entry == pending.entry && listed.object.get() == object) return;  // released once already
  }
  if (pending.entry != 0) GarbageCollector::AddHolder(pending.entry);
  g.pending.Add(pending);
}

void DrainPendingReleases() {
  ExecGlobals& g = Globals();
  if (g.depth > 0) return;
  // Freeing may release more objects (they are freed at once now); the list
  // is walked by index because it may still grow.
  for (int i = 0; i < g.pending.GetCount(); ++i) {
    const PendingRelease pending = g.pending[i];
    GCObject* object = pending.object.get();
    if (pending.entry == 0) {
      delete object;
      continue;
    }
    const GarbageCollector::Entry* e = GarbageCollector::EntryAt(pending.entry);
    const bool alive = e != nullptr && e->object.get() == object && (e->flags & GarbageCollector::kCondemned) == 0;
    GarbageCollector::ReleaseHolder(pending.entry);
    if (alive) FreeNow(object);
  }
  g.pending.Clear();
}

}  // namespace vrk
