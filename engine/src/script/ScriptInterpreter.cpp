// The script interpreter: ScriptExec::Run executes the top frame's code, one
// dispatch per entry of the function's decoded code (script/ScriptDecode.h),
// until the frame ends, calls a script function, or has to wait. The
// dispatch is threaded: each entry holds its handler's address, its code
// word and a pre-resolved operand, and each handler jumps to the next
// entry's handler. The opcode list (ScriptOpcodes.h) expands to one handler
// per opcode, each making the stack checks its stack effect in the list
// implies. Constants, frame and instance loads, computations, jumps, word
// stores and the return run in the loop with its state in host registers;
// the rest run out of line on the machine. The runs compiled code is made
// of most (a local with a constant and an operation, a comparison with its
// not and jz, an operation with the st of its result, a local stepped by a
// constant, a local's address with its load, a call whose result is a
// local and whose argument is a local with a constant) decode as one entry, which
// runs them in one step when every check of their instructions passes
// where the step starts; each word still counts as one instruction, and
// where a check would fail the instructions run one by one and fault as
// they always do.
//
// Compiled code comes from files, so nothing in it is trusted at run time:
// the value stack is bounds-checked against the frame's slot count, local
// and instance offsets against the frame and instance sizes, and object
// references taken from the stack must name a live collected script object.
// Every slot carries the bounds of the block its address was taken from
// (frame data, instance data, the caller's result; none for plain values):
// each load, store, copy and address argument through an address must stay
// inside them, and is then checked to lie in EE memory as well. A fault
// reports the class and function and ends the frame.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/Math.h"
#include "foundation/SymbolManager.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptDecode.h"
#include "script/ScriptDisassembler.h"
#include "script/ScriptExec.h"
#include "script/ScriptFrameMemory.h"
#include "script/ScriptObject.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptValue.h"

namespace vrk {

namespace {

constexpr float kFloatMax = 3.4028235e38f;

// Child calls and branches run the new exec at once, one host call level
// deeper each time. Past 100 levels the exec reports a call-stack overflow
// and goes on; code that nests this deep (a function that starts itself as
// a child) is refused before the host stack runs out.
constexpr int32_t kMaxChildNesting = 200;

inline float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline uint32_t FromFloat(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Values in instance and frame data sit at offsets the compiled class gives,
// so they are read and written bytewise.
inline uint32_t Load8(const uint8_t* p) { return *p; }
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The 32-bit address of a pointer read from a 32-bit slot (frame, object or
// class data): it lies in EE memory already, so the range check that
// console::ToAddr makes is left out where every run and call passes.
template <class T>
[[gnu::always_inline]] inline uint32_t SlotAddr(T* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The live collected object at address a, or null.
inline GCObject* AsCollected(uint32_t a) { return GarbageCollector::FindLive(a); }

// The live script object at address a, or null.
ScriptObject* AsObject(uint32_t a) {
  GCObject* object = AsCollected(a);
  return object ? dynamic_cast<ScriptObject*>(object) : nullptr;
}

// What a native of decl's class is called on: for a class of a value type,
// the address of a value (in EE memory); otherwise a live script object.
// Null when the slot holds neither.
void* NativeTarget(const ScriptFunctionDecl* decl, uint32_t a) {
  if (a == 0) return nullptr;
  const ScriptClass* cls = decl->cls.get();
  const NativeType* type = cls ? cls->GetNativeType() : nullptr;
  if (type != nullptr && type->IsValueType()) {
    const int32_t size = type->GetValueSize();
    return console::CheckedAddr(a, size > 0 ? static_cast<uint32_t>(size) : 1);
  }
  return AsObject(a);
}

// The write barrier for a reference just stored into memory.
inline void Barrier(uint32_t reference) {
  if (GarbageCollector::s_phase != GarbageCollector::kPhaseMark || reference == 0) return;
  if (GCObject* object = AsCollected(reference)) GarbageCollector::Shade(object);
}

inline void HoldSymbol(uint16_t index) { ScriptValue::HoldSymbol(index); }
inline void ReleaseSymbol(uint16_t index) { ScriptValue::ReleaseSymbol(index); }
inline const char* SymbolText(uint16_t index) {
  return index != 0 && SymbolManager::s_instance ? SymbolManager::s_instance->GetName(index) : "";
}

// Text to int with strtol's base-10 rules. The console's long is 32 bits, so
// values beyond its range saturate as strtol saturates there.
int32_t TextToInt(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Divide(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : (a > 0 ? INT32_MAX : 0);
  if (a == INT32_MIN && b == -1) return INT32_MIN;
  return a / b;
}
int32_t Remainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
float FloatDivide(float a, float b) {
  if (b == 0.0f) return a < 0.0f ? -kFloatMax : (a > 0.0f ? kFloatMax : 0.0f);
  return a / b;
}

// The class that declares function, and the function's index in it, for
// fault reports.
void DescribeFunction(const ScriptFunction* function, const ScriptObject* self, const char** className,
                      int32_t* index) {
  *className = "?";
  *index = -1;
  const ScriptClass* cls = nullptr;
  if (function != nullptr && function->declaration) cls = function->declaration->cls.get();
  if (cls == nullptr && self != nullptr) cls = self->GetClass();
  if (cls == nullptr) return;
  *className = cls->GetName().GetKey().GetText();
  const Array<ScriptFunction>& functions = cls->Functions();
  for (int i = 0; i < functions.GetCount(); ++i) {
    if (&functions[i] == function) {
      *index = i;
      return;
    }
  }
}

// Reports a fault, and on a second line the instruction at word `at` of
// the function's code when there is one.
constexpr uint32_t kNoInstruction = 0xFFFFFFFFu;
int32_t Fault(const ScriptFunction* function, const ScriptObject* self, const char* what,
              uint32_t at = kNoInstruction) {
  const char* className;
  int32_t index;
  DescribeFunction(function, self, &className, &index);
  ReportError("Script fault in class '%s' function %d: %s\n", className, index, what);
  char text[160];
  if (at != kNoInstruction && function != nullptr &&
      DisassembleInstruction(function->code.get(), function->codeWords, at, text, sizeof(text)) != 0) {
    ReportError("  at word %u: %s\n", at, text);
  }
  return 1;
}

// True when [address, address + size) lies inside the block [lo, hi). A
// slot without an address has lo = hi = 0, so only a null address of size
// 0 would pass; callers treat null addresses before asking.
inline bool Inside(uint32_t address, uint64_t size, uint32_t lo, uint32_t hi) {
  return address >= lo && uint64_t{address} + size <= hi;
}

// For a native of a value type's class, the value's address in slot [lo, hi)
// must cover a whole value inside its block; true for every other target.
inline bool ValueTargetInBounds(const ScriptFunctionDecl* decl, uint32_t a, uint32_t lo, uint32_t hi) {
  const ScriptClass* cls = decl->cls.get();
  const NativeType* type = cls ? cls->GetNativeType() : nullptr;
  if (a == 0 || type == nullptr || !type->IsValueType()) return true;
  const int32_t size = type->GetValueSize();
  return Inside(a, size > 0 ? static_cast<uint64_t>(size) : 1u, lo, hi);
}

// Whether function returns a value (asked where its word 0 is loaded, so
// that a call's set-up does not look at the declaration).
inline bool ReturnsValue(const ScriptFunction* function) {
  const ScriptFunctionDecl* decl = function->declaration.get();
  return decl != nullptr && decl->ReturnsValue();
}

// Argument slots a call of a function with this declaration takes off the
// stack: the parameters and, when it returns a value, the result address.
inline int32_t CallSlots(const ScriptFunctionDecl* decl) {
  return decl->GetParameterCount() + (decl->ReturnsValue() ? 1 : 0);
}

// The width in bytes of a value of the declaration's return type, at least 1.
inline uint32_t ResultWidth(const ScriptFunctionDecl* decl) {
  const uint32_t size = decl->result.GetSize();
  return size == 0 ? 1 : size;
}

// Handlers run inside the dispatch loop: forced inline, so that the
// machine's registers stay in host registers.
#define VX_HANDLER [[gnu::always_inline]] inline

// The width in bytes of what a load, address or store opcode touches.
constexpr uint32_t WidthOf(ScriptOp op) {
  switch (op) {
    case ScriptOp::kLoadLocal8: case ScriptOp::kLoadInst8: case ScriptOp::kLoadMember8:
    case ScriptOp::kLoadIndexed8: case ScriptOp::kStore8:
      return 1;
    case ScriptOp::kLoadLocal16: case ScriptOp::kLoadInst16: case ScriptOp::kLoadMember16:
    case ScriptOp::kLoadIndexed16:
      return 2;
    case ScriptOp::kLocalAddress: case ScriptOp::kInstAddress: case ScriptOp::kMemberAddress:
      return 0;
    default:
      return 4;
  }
}

inline uint32_t LoadWidth(const uint8_t* p, uint32_t width) {
  return width == 1 ? Load8(p) : (width == 2 ? Load16(p) : Load32(p));
}

// The groups whose instructions compute a value from the slots they take
// (arithmetic, comparisons, logic and conversions) and leave no address.
constexpr bool IsPureGroup(ScriptGroupOf group) {
  return group == ScriptGroupOf::kArith || group == ScriptGroupOf::kCompare || group == ScriptGroupOf::kLogic ||
         group == ScriptGroupOf::kConvert;
}

// The result of a pure two-operand instruction: b on top, a below it.
template <ScriptOp Op>
VX_HANDLER uint32_t Binary(uint32_t a, uint32_t b) {
  using O = ScriptOp;
  const auto i = [](uint32_t v) { return static_cast<int32_t>(v); };
  const auto bit = [](uint32_t v) { return (v & 0xFF) != 0; };
  if constexpr (Op == O::kAdd) return a + b;
  if constexpr (Op == O::kSub) return a - b;
  if constexpr (Op == O::kMul) return a * b;
  if constexpr (Op == O::kDiv) return static_cast<uint32_t>(Divide(i(a), i(b)));
  if constexpr (Op == O::kMod) return static_cast<uint32_t>(Remainder(i(a), i(b)));
  if constexpr (Op == O::kFloatAdd) return FromFloat(AsFloat(a) + AsFloat(b));
  if constexpr (Op == O::kFloatSub) return FromFloat(AsFloat(a) - AsFloat(b));
  if constexpr (Op == O::kFloatMul) return FromFloat(AsFloat(a) * AsFloat(b));
  if constexpr (Op == O::kFloatDiv) return FromFloat(FloatDivide(AsFloat(a), AsFloat(b)));
  if constexpr (Op == O::kLess) return uint32_t{i(a) < i(b)};
  if constexpr (Op == O::kLessEqual) return uint32_t{i(a) <= i(b)};
  if constexpr (Op == O::kEqual) return uint32_t{a == b};
  if constexpr (Op == O::kEqualByte) return uint32_t{(a & 0xFF) == (b & 0xFF)};
  if constexpr (Op == O::kFloatLess) return uint32_t{AsFloat(a) < AsFloat(b)};
  if constexpr (Op == O::kFloatLessEqual) return uint32_t{AsFloat(a) <= AsFloat(b)};
  if constexpr (Op == O::kFloatEqual) return uint32_t{AsFloat(a) == AsFloat(b)};
  if constexpr (Op == O::kStringEqual) return uint32_t{(a & 0xFFFF) == (b & 0xFFFF)};
  if constexpr (Op == O::kAndBool) return uint32_t{bit(a) && bit(b)};
  if constexpr (Op == O::kOrBool) return uint32_t{bit(a) || bit(b)};
  if constexpr (Op == O::kXorBool) return uint32_t{bit(a) != bit(b)};
  if constexpr (Op == O::kAnd) return a & b;
  if constexpr (Op == O::kOr) return a | b;
  if constexpr (Op == O::kXor) return a ^ b;
  if constexpr (Op == O::kShiftLeft) return a << (b & 31);
  if constexpr (Op == O::kShiftRight) return static_cast<uint32_t>(i(a) >> (b & 31));
}

// The result of a pure one-operand instruction on a.
template <ScriptOp Op>
VX_HANDLER uint32_t Unary(uint32_t a) {
  using O = ScriptOp;
  if constexpr (Op == O::kNeg) return 0u - a;
  if constexpr (Op == O::kFloatNeg) return FromFloat(-AsFloat(a));
  if constexpr (Op == O::kNot) return uint32_t{(a & 0xFF) == 0};
  if constexpr (Op == O::kComplement) return ~a;
  if constexpr (Op == O::kFloatToInt) return static_cast<uint32_t>(FloatToInt32(AsFloat(a)));
  if constexpr (Op == O::kFloatToBool) return uint32_t{AsFloat(a) != 0.0f};
  if constexpr (Op == O::kIntToFloat) return FromFloat(static_cast<float>(static_cast<int32_t>(a)));
  if constexpr (Op == O::kIntToBool) return uint32_t{a != 0};
  if constexpr (Op == O::kCharToInt) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a & 0xFF)));
  if constexpr (Op == O::kCharToFloat) return FromFloat(static_cast<float>(static_cast<int8_t>(a & 0xFF)));
  if constexpr (Op == O::kStringToInt) {
    const auto symbol = static_cast<uint16_t>(a);
    return symbol == 0 ? 0u : static_cast<uint32_t>(TextToInt(SymbolText(symbol)));
  }
  if constexpr (Op == O::kStringToFloat) {
    const auto symbol = static_cast<uint16_t>(a);
    return FromFloat(symbol == 0 ? 0.0f : static_cast<float>(std::strtod(SymbolText(symbol), nullptr)));
  }
  if constexpr (Op == O::kStringToBool) return uint32_t{(a & 0xFFFF) != 0};
}

// Whether [address, address + width) lies in the block [lo, lo + size).
inline bool Within(uint32_t address, uint32_t width, uint32_t lo, uint32_t size) {
  const uint32_t offset = address - lo;
  return offset < size && width <= size - offset;
}

// The blocks the loop knows to lie in EE memory: the frame data once
// checked (size 0 when it is not) and self's instance data (which loads
// from it read at once, as the allocator's block it is). An access inside
// either needs no second check.
struct SafeBlocks {
  uint32_t frameLo;
  uint32_t frameSize;
  uint32_t instLo;
  uint32_t instSize;
  VX_HANDLER bool Hold(uint32_t address, uint32_t width) const {
    return Within(address, width, frameLo, frameSize) || Within(address, width, instLo, instSize);
  }
};

// A store of a byte or a word (with the write barrier for an object
// reference): the value on top, the address below it. False when the
// address leaves its slot's block.
template <ScriptOp Op>
VX_HANDLER bool StoreValue(uint32_t value, uint32_t address, SlotBounds block, SafeBlocks safe) {
  constexpr uint32_t width = WidthOf(Op);
  if (address == 0) return true;
  if (!Inside(address, width, block.lo, block.hi)) return false;
  uint8_t* p = safe.Hold(address, width) ? console::FromAddr<uint8_t>(address)
                                         : frame_memory::CheckedEeAddr<uint8_t>(address, width);
  if (p == nullptr) return true;
  if constexpr (width == 1) {
    *p = static_cast<uint8_t>(value);
  } else {
    Store32(p, value);
    if constexpr (Op == ScriptOp::kStoreObject) Barrier(value);
  }
  return true;
}

// A word stored through a frame's result address: as StoreValue, with the
// scratchpad asked first, where the caller's frame data lies as a rule.
VX_HANDLER bool StoreResult(uint32_t value, uint32_t address, SlotBounds block, SafeBlocks safe) {
  if (address == 0) return true;
  if (!Inside(address, 4, block.lo, block.hi)) return false;
  uint8_t* p = frame_memory::InScratchpad(address, 4) || safe.Hold(address, 4)
                   ? console::FromAddr<uint8_t>(address)
                   : console::CheckedAddr<uint8_t>(address, 4);
  if (p != nullptr) Store32(p, value);
  return true;
}

// The same with the value and the address taken off the stack.
template <ScriptOp Op>
VX_HANDLER bool StoreWord(const uint32_t* stack, const SlotBounds* bounds, intptr_t& sp, SafeBlocks safe) {
  const uint32_t value = stack[sp--];
  const uint32_t address = stack[sp--];
  return StoreValue<Op>(value, address, bounds[sp + 1], safe);
}

// What the dispatch loop does after an instruction: go on, fault, return
// m.result, or run the frame a call just pushed.
enum class Next : uint8_t { kGoOn, kFault, kReturn, kEnter };

// The running state of one frame's code, and the handlers of the opcode
// groups the dispatch loop leaves to it. Each handler is a template over the
// opcode; the loop makes the stack checks the list's stack effect implies
// before it runs.
struct Machine {
  ScriptExec* exec;
  ScriptFrame* frame;
  ScriptObject* self;
  ScriptFunction* function;
  uint8_t* inst;
  uint32_t instAddr;  // inst as an EE address
  const uint32_t* code;
  uint32_t codeAddr;
  uint32_t codeWords;
  uint32_t instSize;
  uint32_t* stack;
  int32_t slots;
  // Each slot's bounds record: the block an address taken from it may touch.
  SlotBounds* bounds;
  int32_t sp;
  uint32_t pc;     // the next word, as an index into the code
  uint32_t word;   // the code word being run
  uint32_t n;      // its 24-bit operand
  const char* fault = nullptr;
  int32_t result = 0;
  // The frame data as a block checked to lie in EE memory (size 0 when it
  // is not), as the loop keeps it.
  uint32_t safeLo = 0;
  uint32_t safeSize = 0;
  // The interpreter's handler of each entry kind, for the decoded code of
  // the functions it calls.
  const void* const* handlerOfKind = nullptr;

  // --- outcomes

  VX_HANDLER Next Fail(const char* text) {
    fault = text;
    return Next::kFault;
  }
  VX_HANDLER Next Return(int32_t value) {
    result = value;
    return Next::kReturn;
  }
  // Writes the running state back into the frame (before anything that may
  // look at it, and on every return).
  VX_HANDLER void Save() {
    frame->pc.set_raw(codeAddr + pc * 4);
    frame->stackIndex = sp;
  }
  // Yields: returns 1 when the frame was stopped meanwhile, else 0.
  VX_HANDLER Next Yield() {
    Save();
    return Return(frame->stopped ? 1 : 0);
  }
  // Ends the run (the frame ended, or another one is on top now).
  VX_HANDLER Next End() {
    Save();
    return Return(1);
  }
  // Reloads what a call out may have changed: the stack index, and self's
  // instance data (a native may have freed it).
  VX_HANDLER bool Reload() {
    sp = frame->stackIndex;
    inst = self->GetInstanceData();
    return inst != nullptr && sp >= -1 && sp < slots;
  }

  // --- operands and the value stack

  // Reads the inline word at pc and moves past it.
  VX_HANDLER bool InlineWord(uint32_t* out) {
    if (pc >= codeWords) return false;
    *out = code[pc++];
    return true;
  }
  // The inline pointer at pc as a T; null with fault set when it is missing
  // or null (unresolved).
  template <class T>
  VX_HANDLER T* InlinePointer() {
    uint32_t w;
    if (!InlineWord(&w)) {
      fault = "an inline operand lies outside the code";
      return nullptr;
    }
    T* p = console::FromAddr<T>(w);
    if (p == nullptr) fault = "an inline pointer is null (unresolved)";
    return p;
  }
  // Pushes a value that is not an address.
  VX_HANDLER void Push(uint32_t v) {
    stack[++sp] = v;
    bounds[sp] = SlotBounds{};
  }
  // Pushes an address that may touch [lo, lo + size).
  VX_HANDLER void PushAddress(uint32_t address, uint32_t lo, uint32_t size) {
    stack[++sp] = address;
    bounds[sp] = SlotBounds{lo, lo + size};
  }
  // Replaces the top with a value that is not an address.
  VX_HANDLER void SetTop(uint32_t v) {
    stack[sp] = v;
    bounds[sp] = SlotBounds{};
  }
  // A non-null address in slot i must cover size bytes inside its block.
  VX_HANDLER bool Bounded(int32_t i, uint32_t address, uint64_t size) {
    if (Inside(address, size, bounds[i].lo, bounds[i].hi)) return true;
    fault = "an address lies outside its block";
    return false;
  }

  // --- calls

  // Pops the arguments (and result address) of a call that is not made.
  VX_HANDLER bool DropCall(const ScriptFunctionDecl* decl) {
    const int32_t count = CallSlots(decl);
    if (sp + 1 < count) return false;
    sp -= count;
    return true;
  }

  // Checks the address arguments of a call whose last argument is in slot
  // top, and with withResult its result address below them: each non-null
  // one must cover its type inside its slot's block. Sets fault when not.
  VX_HANDLER bool AddressesInBounds(const ScriptFunctionDecl* decl, int32_t top, bool withResult) {
    const int32_t count = decl->GetParameterCount();
    for (int32_t i = 0; i < count; ++i) {
      const ScriptType& type = decl->parameters[i].GetType();
      const uint32_t kind = type.GetKindNumber();
      if (kind != 6 && kind != 10 && kind != 12) continue;
      const int32_t at = top - count + 1 + i;
      if (stack[at] != 0 && !Inside(stack[at], type.GetSize(), bounds[at].lo, bounds[at].hi)) {
        fault = "an argument address lies outside its block";
        return false;
      }
    }
    if (withResult && decl->ReturnsValue()) {
      const int32_t at = top - count;
      if (stack[at] != 0 && !Inside(stack[at], ResultWidth(decl), bounds[at].lo, bounds[at].hi)) {
        fault = "a result address lies outside its block";
        return false;
      }
    }
    return true;
  }

  // A call of implementation on object: a native runs at once and the code
  // goes on (1); a script function gets a frame and Run returns (0).
  // -1 after a fault (fault is set).
  VX_HANDLER int32_t CallFunction(ScriptObject* object, ScriptFunction* implementation) {
    const ScriptFunctionDecl* decl = implementation->declaration.get();
    if (sp + 1 < CallSlots(decl)) {
      fault = "value stack underflow";
      return -1;
    }
    if (!AddressesInBounds(decl, sp, true)) return -1;
    // The callee's result address may touch the block of the caller's slot.
    const int32_t resultSlot = sp - decl->GetParameterCount();
    const uint32_t resultLo = decl->ReturnsValue() ? bounds[resultSlot].lo : 0;
    const uint32_t resultHi = decl->ReturnsValue() ? bounds[resultSlot].hi : 0;
    Save();
    const int32_t goOn = CallScriptFunctionInExec(exec, object, implementation);
    if (ScriptFrame* callee = exec->GetTopFrame(); callee != frame && callee != nullptr && goOn == 0) {
      callee->resultLo = resultLo;
      callee->resultHi = resultHi;
    }
    if (!Reload() && goOn) return 0;
    return goOn;
  }

  // A call of a script function whose plan builds its frame directly, where
  // every check of the full call (CallFunction) passes: the arguments and
  // result address come off the stack into a new top frame, which the loop
  // runs next. False, with nothing changed, for every other call.
  VX_HANDLER bool PushPlannedCall(ScriptObject* object, ScriptFunction* implementation) {
    if (implementation->IsNative() || !implementation->code || exec->GetFrameCount() >= kMaxFramesPerExec) {
      return false;
    }
    const ScriptDecodedRun* run = ScriptDecodedCode::Find(implementation, handlerOfKind);
    if (run == nullptr || !run->plan->direct) return false;
    const ScriptFramePlan& plan = *run->plan;
    const int32_t taken = plan.params + (plan.returns ? 1 : 0);
    if (sp + 1 < taken) return false;
    const int32_t first = sp - plan.params + 1;  // the first argument's slot
    uint32_t result = 0;
    SlotBounds block{};
    if (plan.returns) {
      // The full call skips a call whose result address is null or outside
      // memory, and faults on one outside its block.
      result = stack[first - 1];
      block = bounds[first - 1];
      const uint32_t width = plan.resultSize == 0 ? 1 : plan.resultSize;
      if (result == 0 || !Inside(result, width, block.lo, block.hi)) return false;
      const uint32_t offset = result - safeLo;
      const bool inFrame = offset < safeSize && plan.resultSize <= safeSize - offset;
      if (!inFrame && frame_memory::CheckedEeAddr(result, plan.resultSize) == nullptr) return false;
    }
    if (exec->PushPlanned(object, implementation, plan, stack + first, result, block.lo, block.hi) == nullptr) {
      return false;
    }
    sp -= taken;
    Save();
    return true;
  }

  // A child call of implementation on object (no result is delivered: the
  // result address is dropped with the arguments). 1 to go on; 0 when the
  // frame must end (self lost its data meanwhile); -1 after a fault.
  VX_HANDLER int32_t ChildCall(ScriptObject* object, ScriptFunction* implementation) {
    const ScriptFunctionDecl* decl = implementation->declaration.get();
    if (sp + 1 < CallSlots(decl)) {
      fault = "value stack underflow";
      return -1;
    }
    if (GetActiveExecDepth() >= kMaxChildNesting) {
      fault = "child calls nested too deeply";
      return -1;
    }
    if (!AddressesInBounds(decl, sp, false)) return -1;
    if (exec->CountChildren() >= kMaxChildrenPerExec) {
      fault = "too many children";
      return -1;
    }
    Save();
    StartChildCall(exec, object, implementation);
    if (!Reload()) return 0;
    if (decl->ReturnsValue()) {
      if (sp < 0) return 0;
      --sp;
    }
    frame->stackIndex = sp;
    return 1;
  }

  // After a child is started: a waiting form suspends the frame; the others
  // go on unless the frame was stopped meanwhile.
  VX_HANDLER Next AfterChild(bool wait) {
    if (wait || frame->stopped) return Yield();
    return Next::kGoOn;
  }

  // --- handler groups

  // Members of the object on top, and the class test.
  template <ScriptOp Op>
  VX_HANDLER Next Object() {
    if constexpr (Op == ScriptOp::kCast) {
      if (stack[sp] == 0) return Next::kGoOn;
      const auto name = static_cast<uint16_t>(n);
      ScriptObject* object = AsObject(stack[sp]);
      const ScriptClass* cls = object ? object->GetClass() : nullptr;
      for (int depth = 0; name != 0 && cls != nullptr && depth < ScriptClass::kMaxChainDepth;
           ++depth, cls = cls->GetParent()) {
        if (cls->GetName().GetKey().GetIndex() == name) return Next::kGoOn;
      }
      stack[sp] = 0;
    } else {
      constexpr uint32_t width = Op == ScriptOp::kLoadMember8
                                     ? 1
                                     : (Op == ScriptOp::kLoadMember16 ? 2 : (Op == ScriptOp::kMemberAddress ? 0 : 4));
      ScriptObject* object = stack[sp] ? AsObject(stack[sp]) : nullptr;
      uint8_t* data = object ? object->GetInstanceData() : nullptr;
      SetTop(0);
      if (data == nullptr) return Next::kGoOn;
      const uint32_t size = object->GetClass() ? object->GetClass()->GetInstanceSize() : 0;
      if (n + width > size) return Fail("a member offset lies outside the object's instance data");
      if constexpr (width == 0) {
        stack[sp] = console::ToAddr(data) + n;
        bounds[sp].lo = console::ToAddr(data);
        bounds[sp].hi = bounds[sp].lo + size;
      } else {
        stack[sp] = LoadWidth(data + n, width);
      }
    }
    return Next::kGoOn;
  }

  // Indexed loads (a is the base address, b the index), element addresses
  // and bounds.
  template <ScriptOp Op>
  VX_HANDLER Next Index() {
    if constexpr (Op == ScriptOp::kIndexAddress) {
      const uint32_t index = stack[sp--];
      if (stack[sp] != 0) stack[sp] += n * index;
    } else if constexpr (Op == ScriptOp::kBound) {
      if (stack[sp] >= n) stack[sp - 1] = 0;
    } else {
      constexpr uint32_t width = Op == ScriptOp::kLoadIndexed8 ? 1 : (Op == ScriptOp::kLoadIndexed16 ? 2 : 4);
      const uint32_t index = stack[sp--];
      const uint32_t base = stack[sp];
      if (base == 0) {
        SetTop(0);
        return Next::kGoOn;
      }
      const uint32_t element = base + index * width;
      if (!Bounded(sp, element, width)) return Next::kFault;
      const uint8_t* p = frame_memory::CheckedEeAddr<uint8_t>(element, width);
      SetTop(p == nullptr ? 0 : LoadWidth(p, width));
    }
    return Next::kGoOn;
  }

  // Stores: the value on top, the address below it.
  template <ScriptOp Op>
  VX_HANDLER Next Store() {
    if constexpr (Op == ScriptOp::kStoreNative) {
      NativeType* type = InlinePointer<NativeType>();
      if (type == nullptr) return Next::kFault;
      const uint32_t source = stack[sp--];
      const uint32_t destination = stack[sp--];
      const uint32_t size = type->GetValueSize() > 0 ? static_cast<uint32_t>(type->GetValueSize()) : 1;
      if (source == 0 || destination == 0) return Next::kGoOn;
      if (!Bounded(sp + 1, destination, size) || !Bounded(sp + 2, source, size)) return Next::kFault;
      void* d = console::CheckedAddr(destination, size);
      void* s = console::CheckedAddr(source, size);
      if (d != nullptr && s != nullptr) type->CopyValue(d, s);
    } else {
      static_assert(Op == ScriptOp::kStoreString, "the dispatch loop stores bytes and words itself");
      const auto symbol = static_cast<uint16_t>(stack[sp--]);
      const uint32_t address = stack[sp--];
      if (address != 0 && !Bounded(sp + 1, address, 2)) return Next::kFault;
      uint8_t* p = console::CheckedAddr<uint8_t>(address, 2);
      if (p == nullptr) return Next::kGoOn;
      const auto old = static_cast<uint16_t>(Load16(p));
      if (old == symbol) return Next::kGoOn;
      ReleaseSymbol(old);
      Store16(p, symbol);
      HoldSymbol(symbol);
    }
    return Next::kGoOn;
  }

  // Copies of n values: the source on top, the destination below it.
  template <ScriptOp Op>
  VX_HANDLER Next Copy() {
    if constexpr (Op == ScriptOp::kCopyNatives) {
      NativeType* type = InlinePointer<NativeType>();
      if (type == nullptr) return Next::kFault;
      const uint32_t source = stack[sp--];
      const uint32_t destination = stack[sp--];
      const uint32_t size = type->GetValueSize() > 0 ? static_cast<uint32_t>(type->GetValueSize()) : 0;
      const uint64_t total = uint64_t{size} * n;
      if (n == 0 || source == 0 || destination == 0) return Next::kGoOn;
      if (!Bounded(sp + 1, destination, total) || !Bounded(sp + 2, source, total)) return Next::kFault;
      if (total > 0xFFFFFFFFu || source == destination) return Next::kGoOn;
      auto* d = console::CheckedAddr<uint8_t>(destination, static_cast<uint32_t>(total ? total : 1));
      auto* s = console::CheckedAddr<uint8_t>(source, static_cast<uint32_t>(total ? total : 1));
      if (d == nullptr || s == nullptr) return Next::kGoOn;
      for (uint32_t i = 0; i < n; ++i) type->CopyValue(d + i * size, s + i * size);
    } else {
      constexpr uint32_t width = Op == ScriptOp::kCopy ? 1 : (Op == ScriptOp::kCopyObjects ? 4 : 2);
      const uint32_t source = stack[sp--];
      const uint32_t destination = stack[sp--];
      if (n == 0 || source == 0 || destination == 0) return Next::kGoOn;
      if (!Bounded(sp + 1, destination, n * width) || !Bounded(sp + 2, source, n * width)) return Next::kFault;
      uint8_t* d = console::CheckedAddr<uint8_t>(destination, n * width);
      uint8_t* s = console::CheckedAddr<uint8_t>(source, n * width);
      if (d == nullptr || s == nullptr) return Next::kGoOn;
      if constexpr (Op == ScriptOp::kCopy) {
        std::memmove(d, s, n);
      } else if constexpr (Op == ScriptOp::kCopyObjects) {
        if (d == s) return Next::kGoOn;
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t reference = Load32(s + i * 4);
          Store32(d + i * 4, reference);
          Barrier(reference);
        }
      } else {
        if (d == s) return Next::kGoOn;
        for (uint32_t i = 0; i < n; ++i) {
          const auto symbol = static_cast<uint16_t>(Load16(s + i * 2));
          const auto old = static_cast<uint16_t>(Load16(d + i * 2));
          if (symbol == old) continue;
          ReleaseSymbol(old);
          Store16(d + i * 2, symbol);
          HoldSymbol(symbol);
        }
      }
    }
    return Next::kGoOn;
  }

  // Calls: natives on the object on top, latent natives, and calls, child
  // calls and started children of script functions.
  template <ScriptOp Op>
  VX_HANDLER Next Call() {
    if constexpr (Op == ScriptOp::kCallNative) {
      return CallNative();
    } else if constexpr (Op == ScriptOp::kCallLatent || Op == ScriptOp::kStartLatent) {
      return CallLatent(Op == ScriptOp::kCallLatent);
    } else {
      constexpr uint8_t op = ToByte(Op);
      // The three families (call, child, started child) share five forms.
      constexpr uint8_t family = op < ToByte(ScriptOp::kChild) ? 0 : (op < ToByte(ScriptOp::kStart) ? 1 : 2);
      constexpr uint8_t first = family == 0 ? ToByte(ScriptOp::kCall)
                                            : (family == 1 ? ToByte(ScriptOp::kChild) : ToByte(ScriptOp::kStart));
      constexpr ScriptInline kind = kScriptOps[op].inlineWords;
      constexpr bool onTop = kScriptOps[op].takes == 1;  // the target object is on top
      constexpr bool virtualOnTop = onTop && kind == ScriptInline::kDeclaration;
      static_assert(op - first <= 4, "five forms per family");
      return CallForm(family, kind, onTop, virtualOnTop);
    }
  }

  // The native the inline word names, called on the object on top with
  // its arguments (and, withResult, its result address) below: null with
  // fault set when the word or the stack does not fit it.
  VX_HANDLER ScriptFunction* NativeCallee(bool withResult) {
    ScriptFunction* f = InlinePointer<ScriptFunction>();
    if (f == nullptr) return nullptr;
    const ScriptFunctionDecl* decl = f->declaration.get();
    if (decl == nullptr) {
      fault = "an inline pointer is null (unresolved)";
    } else if (sp + 1 < 1 + CallSlots(decl)) {
      fault = "value stack underflow";
    } else if (!AddressesInBounds(decl, sp - 1, withResult)) {
      // fault is set
    } else if (!ValueTargetInBounds(decl, stack[sp], bounds[sp].lo, bounds[sp].hi)) {
      fault = "a value address lies outside its block";
    } else {
      return f;
    }
    return nullptr;
  }

  VX_HANDLER Next CallNative() {
    ScriptFunction* f = NativeCallee(true);
    if (f == nullptr) return Next::kFault;
    const ScriptFunctionDecl* decl = f->declaration.get();
    if (f->IsLatent()) return Fail("a latent native called as an ordinary one");
    void* object = NativeTarget(decl, stack[sp--]);
    sp -= decl->GetParameterCount();
    int32_t* arguments = reinterpret_cast<int32_t*>(stack + sp + 1);
    void* resultAddress = nullptr;
    bool callIt = object != nullptr && f->nativeCallback != nullptr;
    if (decl->ReturnsValue()) {
      resultAddress = console::CheckedAddr(stack[sp--], ResultWidth(decl));
      if (resultAddress == nullptr) callIt = false;
    }
    if (!callIt) return Next::kGoOn;
    Save();
    f->nativeCallback(static_cast<ScriptObject*>(object), decl->GetParameterCount(), arguments, resultAddress);
    if (frame->stopped) return Return(1);
    if (!Reload()) return Return(1);
    return Next::kGoOn;
  }

  // A latent native on the object on top; wait: suspend until it is done.
  VX_HANDLER Next CallLatent(bool wait) {
    ScriptFunction* f = NativeCallee(false);
    if (f == nullptr) return Next::kFault;
    const ScriptFunctionDecl* decl = f->declaration.get();
    if (f->nativeCallback != nullptr && !f->IsLatent()) return Fail("an ordinary native called as a latent one");
    void* object = NativeTarget(decl, stack[sp--]);
    sp -= decl->GetParameterCount();
    int32_t* arguments = reinterpret_cast<int32_t*>(stack + sp + 1);
    if (decl->ReturnsValue()) --sp;  // a latent native delivers no result
    if (object != nullptr && f->nativeCallback != nullptr) {
      if (exec->CountChildren() >= kMaxChildrenPerExec) return Fail("too many children");
      Save();
      ScriptTask* task =
          AsLatent(f->nativeCallback)(static_cast<ScriptObject*>(object), decl->GetParameterCount(), arguments);
      if (task != nullptr) {
        task->Update(0.0f);
        exec->AddChild(task);
      }
      if (!Reload()) return Return(1);
    }
    return AfterChild(wait);
  }

  // One of the five forms of a call family (0 call, 1 child and wait, 2
  // started child): the implementation and the target object, then the
  // call.
  VX_HANDLER Next CallForm(uint8_t family, ScriptInline kind, bool onTop, bool virtualOnTop) {
    ScriptFunction* implementation = nullptr;
    const ScriptFunctionDecl* decl = nullptr;
    ScriptObject* target = self;
    if (kind == ScriptInline::kFunction) {
      implementation = InlinePointer<ScriptFunction>();
      if (implementation == nullptr) return Next::kFault;
      decl = implementation->declaration.get();
      if (decl == nullptr) return Fail("an inline pointer is null (unresolved)");
    } else {
      const ScriptClass* cls = self->GetClass();
      if (kind == ScriptInline::kClassDecl) {
        uint32_t classWord;
        if (!InlineWord(&classWord)) return Fail("an inline operand lies outside the code");
        decl = InlinePointer<ScriptFunctionDecl>();
        if (decl == nullptr) return Next::kFault;
        cls = console::FromAddr<ScriptClass>(classWord);
        if (cls == nullptr) return Fail("an inline pointer is null (unresolved)");
      } else {
        decl = InlinePointer<ScriptFunctionDecl>();
        if (decl == nullptr) return Next::kFault;
      }
      if (!virtualOnTop) implementation = cls ? cls->GetImplementation(decl->slot, self->GetState()) : nullptr;
    }
    if (onTop) {
      if (sp < 0) return Fail("value stack underflow");
      target = AsObject(stack[sp--]);
      if (target != nullptr && target->GetInstanceData() == nullptr) target = nullptr;
      if (target != nullptr && virtualOnTop && target->GetClass() != nullptr) {
        implementation = target->GetClass()->GetImplementation(decl->slot, target->GetState());
      }
    }
    if (implementation != nullptr && !implementation->declaration) implementation = nullptr;
    if (implementation == nullptr || target == nullptr) {
      if (!DropCall(decl)) return Fail("value stack underflow");
      return family == 0 ? Next::kGoOn : AfterChild(family == 1);
    }
    if (family == 0) {
      if (PushPlannedCall(target, implementation)) return Next::kEnter;
      const int32_t goOn = CallFunction(target, implementation);
      if (goOn < 0) return Next::kFault;
      if (goOn == 0) return Return(1);
      return Next::kGoOn;
    }
    const int32_t started = ChildCall(target, implementation);
    if (started < 0) return Next::kFault;
    if (started == 0) return Return(1);
    return AfterChild(family == 1);
  }

  // Children, branches, waits and state changes (the loop runs the return).
  template <ScriptOp Op>
  VX_HANDLER Next Exec() {
    using O = ScriptOp;
    if constexpr (Op == O::kStartSelf) {
      // Start a function on self as a child; wait for it when n is 0.
      uint32_t fnWord;
      if (!InlineWord(&fnWord)) return Fail("an inline operand lies outside the code");
      ScriptFunction* f = console::FromAddr<ScriptFunction>(fnWord);
      if (f != nullptr && f->declaration) {
        const int32_t started = ChildCall(self, f);
        if (started < 0) return Next::kFault;
        if (started == 0) return Return(1);
      }
      return AfterChild(n == 0);
    } else if constexpr (Op == O::kBranch || Op == O::kBranchGo) {
      // Branch into a child that continues here; the parent skips n words.
      if (uint64_t{pc} + n > codeWords) return Fail("a branch skips past the end of the code");
      if (GetActiveExecDepth() >= kMaxChildNesting) return Fail("child calls nested too deeply");
      if (exec->CountChildren() >= kMaxChildrenPerExec) return Fail("too many children");
      Save();
      ScriptExec* branch = new ScriptExec(frame);
      if (branch == nullptr) return Fail("no memory for a branch");
      exec->AddChild(branch);
      branch->Update(0.0f);
      if (!Reload()) return Return(1);
      pc += n;
      return AfterChild(Op == O::kBranch);
    } else if constexpr (Op == O::kJoin) {
      // Wait here until every child has ended.
      if (!exec->HasChildren()) return End();
      --pc;
      return Yield();
    } else if constexpr (Op == O::kYield) {
      return Yield();
    } else if constexpr (Op == O::kGoto) {
      const uint8_t state = static_cast<uint8_t>(stack[sp--]);
      Save();
      self->SetState(state);
      return Return(1);
    } else {
      static_assert(Op == O::kSleep);
      exec->AddSleep(AsFloat(stack[sp--]));
      if (exec->GetSleepTime() > 0.0f) return Yield();
      return Next::kGoOn;
    }
  }

  // --- dispatch

  // Runs opcode Op of a group the dispatch loop leaves to the machine; the
  // loop has made the stack checks of its entry in the list (calls check
  // their argument slots themselves). Out of line: these instructions call
  // out or touch many fields, and the loop keeps its registers for the rest.
  template <uint8_t Number>
  [[gnu::noinline]] Next Dispatch() {
    constexpr ScriptOpInfo info = kScriptOps[Number];
    constexpr ScriptOp Op = static_cast<ScriptOp>(Number);
    using G = ScriptGroupOf;
    if constexpr (info.group == G::kObject) return Object<Op>();
    if constexpr (info.group == G::kIndex) return Index<Op>();
    if constexpr (info.group == G::kStore) return Store<Op>();
    if constexpr (info.group == G::kCopy) return Copy<Op>();
    if constexpr (info.group == G::kCall) return Call<Op>();
    if constexpr (info.group == G::kExec) return Exec<Op>();
  }
};

// The opcodes the dispatch loop runs itself, in registers: constants,
// loads and addresses of frame and instance data, computations, jumps,
// stores of bytes and words, and the return. The machine runs the rest.
constexpr bool RunsInLoop(uint8_t number) {
  const ScriptOp op = static_cast<ScriptOp>(number);
  const ScriptGroupOf group = kScriptOps[number].group;
  return group == ScriptGroupOf::kNothing || group == ScriptGroupOf::kStack || group == ScriptGroupOf::kFrame ||
         group == ScriptGroupOf::kInstance || group == ScriptGroupOf::kJump || IsPureGroup(group) ||
         group == ScriptGroupOf::kIndex ||
         op == ScriptOp::kStore8 || op == ScriptOp::kStore || op == ScriptOp::kStoreObject || op == ScriptOp::kReturn;
}

#undef VX_HANDLER

// Sets m up to run frame, the exec's top frame (null when it has none), of
// function: true when it may run; else *early is what the run returns (the
// frame ended, waits, or faulted).
[[gnu::always_inline]] inline bool SetUp(Machine& m, ScriptExec* exec, ScriptFrame* frame, ScriptFunction* function,
                                         int32_t* early) {
  *early = 1;
  if (frame == nullptr) return false;
  ScriptObject* const self = frame->object.get();
  uint8_t* inst = self ? self->GetInstanceData() : nullptr;
  *early = 0;
  if (inst == nullptr) return false;  // the object is being destroyed
  if (function == nullptr || !function->code) {
    *early = Fault(function, self, "the frame has no code");
    return false;
  }

  m.exec = exec;
  m.frame = frame;
  m.self = self;
  m.function = function;
  m.inst = inst;
  m.code = function->code.get();
  m.codeAddr = function->code.raw();
  m.codeWords = function->codeWords;
  m.instSize = self->GetClass() ? self->GetClass()->GetInstanceSize() : 0;
  m.stack = frame->stack.get();
  m.slots = m.stack ? static_cast<int32_t>(frame->stackSlots) : 0;
  m.bounds = m.stack ? BoundsOf(m.stack, static_cast<uint32_t>(m.slots)) : nullptr;
  m.sp = frame->stackIndex;

  const uint32_t pcAddr = frame->pc.raw();
  if (pcAddr < m.codeAddr || ((pcAddr - m.codeAddr) & 3) != 0 || (pcAddr - m.codeAddr) / 4 > m.codeWords) {
    *early = Fault(function, self, "the program counter is outside the code");
    return false;
  }
  m.pc = (pcAddr - m.codeAddr) / 4;
  if (m.sp < -1 || m.sp >= m.slots) {
    *early = Fault(function, self, "the stack index is outside the value stack");
    return false;
  }
  m.instAddr = SlotAddr(inst);
  return true;
}

// The size of the frame data at localsAddr when all of it lies in EE
// memory, else 0: the stores the loop makes inside it need no second check.
inline uint32_t SafeFrameSize(uint32_t localsAddr, uint32_t frameSize) {
  // Frame data in the scratchpad (most frames) passes at once.
  if (frame_memory::InScratchpad(localsAddr, frameSize)) return frameSize;
  const bool inEe = localsAddr != 0 && console::CheckedAddr(localsAddr, frameSize) != nullptr;
  return inEe ? frameSize : 0;
}

// A frame whose call this run made, and what the run needs to take it up
// again when the frame it called returns: what the frame's own fields do
// not say (its pc, stack index, value stack and data are read back from it).
struct Caller {
  ScriptFrame* frame;
  const ScriptDecodedEntry* entries;
  SlotBounds resultBounds;
  uint32_t safeSize;
  bool releases;
};
// Callers kept per run (deep enough for most recursion); a deeper caller is
// taken up as a new frame is.
constexpr int32_t kKeptCallers = 32;

// Runs the exec's top frame from its pc in the dispatch loop, over the
// function's decoded code (script/ScriptDecode.h). The set-up runs here,
// so that a call pays for one function's entry.
int32_t RunCode(ScriptExec* exec, ScriptFrame* frame, ScriptFunction* function) {
  // One handler address per entry kind: the opcodes, the end, the fused
  // forms; and one per opcode byte, for a fused form's first instruction
  // run alone.
#define VX_ADDRESS(number, ...) &&op_##number,
#define VX_FUSED_ADDRESS(name, ...) &&fused_##name,
#define VX_NONE1 &&op_none,
#define VX_NONE2 VX_NONE1 VX_NONE1
#define VX_NONE4 VX_NONE2 VX_NONE2
#define VX_NONE8 VX_NONE4 VX_NONE4
#define VX_NONE16 VX_NONE8 VX_NONE8
#define VX_NONE32 VX_NONE16 VX_NONE16
#define VX_NONE64 VX_NONE32 VX_NONE32
  static const void* const kHandlerOfKind[kScriptKindCount] = {
      VX_SCRIPT_OPCODES(VX_ADDRESS)  // 0-128
      &&op_end,                      // past the last word
      VX_SCRIPT_FUSED(VX_FUSED_ADDRESS)};
  static const void* const kHandlerOfOp[256] = {
      VX_SCRIPT_OPCODES(VX_ADDRESS)  // 0-128
      VX_NONE64 VX_NONE32 VX_NONE16 VX_NONE8 VX_NONE4 VX_NONE2 VX_NONE1  // 129-255 have no effect
  };
  static_assert(kScriptOpCount + 64 + 32 + 16 + 8 + 4 + 2 + 1 == 256);
#undef VX_NONE64
#undef VX_NONE32
#undef VX_NONE16
#undef VX_NONE8
#undef VX_NONE4
#undef VX_NONE2
#undef VX_NONE1
#undef VX_FUSED_ADDRESS
#undef VX_ADDRESS

  Machine m;
  m.handlerOfKind = kHandlerOfKind;
  Caller callers[kKeptCallers];
  int32_t callerCount = 0;
  // The loop's registers. EE addresses are host addresses: the loop keeps
  // the frame data as its address alone. What the loop in the usual case
  // does not need (the instance data, self, the frame) it reads from the
  // machine, which leaves the host registers to the rest; instance data may
  // go away during a call out, so its address is read again after every
  // instruction the machine runs.
  const uint32_t* code;
  uint32_t codeWords;
  const ScriptDecodedEntry* entries;
  uint32_t* stack;
  SlotBounds* bounds;
  intptr_t slots;
  uint32_t localsAddr;
  uint32_t frameSize;
  // The frame data as a block checked to lie in EE memory, for the stores
  // into it; checked again after every instruction the machine runs.
  // Its size when it is, else 0 (nothing passes then).
  uint32_t safeSize;
  // Whether a value of the frame data holds something to release when the
  // frame ends.
  bool releases;
  // The block the result address in word 0 may touch (none when the
  // function returns no value).
  SlotBounds resultBounds;
  // pc and sp as full host registers: indexes need no widening.
  int64_t pc;
  intptr_t sp;
  uint32_t word = 0;     // the code word of the entry being run
  uint32_t operand = 0;  // its pre-resolved operand
  uint32_t start;        // the word of a failed instruction, for the report
  const char* fault = nullptr;
  // Every instruction counts against the outermost update's budget; once it
  // has run out, everything still running in that update faults. The count
  // lives in a register as its difference from pc, so that straight code
  // counts itself as pc moves: a jump moves the difference by what it moves
  // pc, and the budget is checked there (as a loop must pass one) and
  // before anything that may run scripts or ends the run. A literal's
  // inline word lowers the difference by one: it is no instruction.
  uint32_t& instructions = InstructionsThisUpdate();
  int64_t countBase;

  // Threaded dispatch: each handler ends by fetching the next entry and
  // jumping to its handler. pc never passes the entry past the last word
  // without a check: straight code reaches it one word at a time, and jumps
  // land at most on it.
#define VX_NEXT()                                  \
  do {                                             \
    const ScriptDecodedEntry& next_ = entries[pc++]; \
    word = next_.word;                             \
    operand = next_.operand;                       \
    goto* next_.handler;                           \
  } while (0)
// The same where pc may have moved further (past an inline word).
#define VX_NEXT_CHECKED()                                                                     \
  do {                                                                                        \
    if (__builtin_expect(pc >= codeWords, 0)) goto offTheEnd;                                 \
    VX_NEXT();                                                                                \
  } while (0)

  // Each frame the loop runs starts at one of three places: here (the frame
  // it was given, and any frame it knows nothing of), at planned (a frame
  // the loop's own call just pushed) or at resume (a caller the loop kept,
  // whose callee returned).
enter:
  {
    if (int32_t early; !SetUp(m, exec, frame, function, &early)) return early;
    const ScriptDecodedRun* const decoded = ScriptDecodedCode::Find(function, kHandlerOfKind);
    if (decoded == nullptr) return Fault(function, m.self, "out of memory for the decoded code");
    // (read now: a call out may run other code, whose look-up reuses the slot)
    entries = decoded->entries;
    releases = decoded->plan->releases;
    pc = m.pc;
    sp = m.sp;
    goto load;
  }
planned:
  // A new frame on self, pushed by this loop's own call: its code from the
  // start, an empty value stack, its area set up by the call, which also
  // set the registers of its stack and data (the machine learns of it when
  // it next runs an instruction).
  code = function->code.get();
  codeWords = function->codeWords;
  pc = 0;
  sp = -1;
  start = 0;
  // (entry 0 lies inside the code or is the end's)
  VX_NEXT();
resume:
  // The caller as its call saved it: the registers its record and frame
  // keep; self's instance data may have gone, or moved.
  {
    ScriptObject* const self = frame->object.get();
    uint8_t* const inst = self->GetInstanceData();
    if (inst == nullptr) {
      instructions = static_cast<uint32_t>(countBase < kMaxInstructionsPerUpdate ? countBase : kMaxInstructionsPerUpdate);
      goto enter;
    }
    if (self != m.self) {
      m.self = self;
      m.instSize = self->GetClass() ? self->GetClass()->GetInstanceSize() : 0;
    }
    m.inst = inst;
    m.instAddr = SlotAddr(inst);
    code = function->code.get();
    codeWords = function->codeWords;
    stack = frame->stack.get();
    slots = static_cast<intptr_t>(frame->stackSlots);
    bounds = BoundsOf(stack, frame->stackSlots);
    localsAddr = frame->locals.raw();
    frameSize = localsAddr != 0 ? function->frameSize : 0;
    pc = (frame->pc.raw() - frame_memory::KnownAddr(code)) / 4;
    sp = frame->stackIndex;
    start = static_cast<uint32_t>(pc);
    countBase -= pc;
    VX_NEXT_CHECKED();
  }
load:
  code = m.code;
  codeWords = m.codeWords;
  stack = m.stack;
  bounds = m.bounds;
  slots = m.slots;
  localsAddr = SlotAddr(frame->locals.get());
  frameSize = localsAddr != 0 ? function->frameSize : 0;
  safeSize = SafeFrameSize(localsAddr, frameSize);
  resultBounds = ReturnsValue(function) ? SlotBounds{frame->resultLo, frame->resultHi} : SlotBounds{};
  start = static_cast<uint32_t>(pc);
  countBase = int64_t{instructions} - pc;

// A fused form whose checks fail: its first instruction runs alone, from
// its code word.
#define VX_ALONE()                        \
  do {                                    \
    word = code[pc - 1];                  \
    goto* kHandlerOfOp[word >> 24];       \
  } while (0)
// The jump of the jz whose entry was just read, on the value it pops
// (already off the stack): the budget check of every jump, then the jump
// when the value's low byte is 0.
#define VX_JUMP_IF_ZERO(value)                                                                \
  do {                                                                                        \
    VX_CHECK_BUDGET();                                                                        \
    if (((value) & 0xFF) == 0) {                                                              \
      const uint32_t target_ = entries[pc - 1].operand;                                       \
      if (target_ == kNoTarget) VX_FAIL("a jump leaves the code");                            \
      countBase += pc - int64_t{target_};                                                     \
      pc = target_;                                                                           \
    }                                                                                         \
  } while (0)
// A fault of the instruction whose code word was the last one read.
#define VX_FAIL(text) \
  do {                \
    fault = text;     \
    start = static_cast<uint32_t>(pc - 1); \
    goto faulted;     \
  } while (0)
// The instructions run in this update so far, up to pc.
#define VX_COUNT() (countBase + pc)
// The count as the rest of the update sees it.
#define VX_SETTLE()                                                                           \
  do {                                                                                        \
    const int64_t counted = VX_COUNT();                                                       \
    instructions = static_cast<uint32_t>(counted < kMaxInstructionsPerUpdate ? counted : kMaxInstructionsPerUpdate); \
  } while (0)
// Faults the instruction just read once the budget has run out.
#define VX_CHECK_BUDGET()                                                                     \
  do {                                                                                        \
    if (__builtin_expect(VX_COUNT() > kMaxInstructionsPerUpdate, 0)) {                        \
      start = static_cast<uint32_t>(pc - 1);                                                  \
      goto budgetSpent;                                                                       \
    }                                                                                         \
  } while (0)
// The return's handler, where a form that ends in one goes on.
#define VX_RETURN_LABEL op_123
static_assert(ToByte(ScriptOp::kReturn) == 123);
// The frame data in host memory (EE addresses are host addresses), and the
// block an address into it may touch: worked out where used, which leaves
// the host registers to the rest.
#define VX_LOCALS (console::FromAddr<uint8_t>(localsAddr))
#define VX_FRAME_BOUNDS (SlotBounds{localsAddr, localsAddr + frameSize})
#define VX_SAFE() (SafeBlocks{localsAddr, safeSize, m.instAddr, m.instSize})
#define VX_PUSH(value)            \
  do {                            \
    stack[++sp] = (value);        \
    bounds[sp] = SlotBounds{};    \
  } while (0)
#define VX_PUSH_ADDRESS(address, lo, size) \
  do {                                     \
    stack[++sp] = (address);               \
    bounds[sp] = SlotBounds{(lo), (lo) + (size)}; \
  } while (0)

// The frame being run as the machine knows it: the loop's own calls and
// returns leave it to this, before the machine runs an instruction or
// reports a fault.
#define VX_SYNC()                                        \
  do {                                                   \
    m.frame = frame;                                     \
    m.function = function;                               \
    m.code = code;                                       \
    m.codeAddr = frame_memory::KnownAddr(code);          \
    m.codeWords = codeWords;                             \
    m.stack = stack;                                     \
    m.slots = static_cast<int32_t>(slots);               \
    m.bounds = bounds;                                   \
  } while (0)
// Keeps the frame being run as the caller of the frame its call pushed
// (while there is room), to take it up again when that returns.
#define VX_KEEP_CALLER()                                    \
  do {                                                      \
    if (callerCount < kKeptCallers) {                       \
      callers[callerCount++] = {frame, entries, resultBounds, safeSize, releases}; \
    }                                                       \
  } while (0)
// A call of a script function on self whose plan builds its frame directly,
// where every check of the full call passes (Machine::PushPlannedCall, with
// the budget checked first as for every call): the new frame runs next in
// this loop. Else the machine makes the call.
#define VX_PLANNED_CALL()                                                                     \
  do {                                                                                        \
    if (pc >= codeWords) break;                                                               \
    ScriptFunction* const callee_ = console::FromAddr<ScriptFunction>(code[pc]);              \
    VX_PLANNED_CALLEE(break);                                                                 \
    const intptr_t taken_ = plan_.params + (plan_.returns ? 1 : 0);                           \
    if (sp + 1 < taken_) break;                                                               \
    const intptr_t first_ = sp - plan_.params + 1; /* the first argument's slot */            \
    uint32_t result_ = 0;                                                                     \
    SlotBounds block_{};                                                                      \
    if (plan_.returns) {                                                                      \
      result_ = stack[first_ - 1];                                                            \
      block_ = bounds[first_ - 1];                                                            \
      const uint32_t width_ = plan_.resultSize == 0 ? 1 : plan_.resultSize;                   \
      if (result_ == 0 || !Inside(result_, width_, block_.lo, block_.hi)) break;              \
      const uint32_t offset_ = result_ - localsAddr;                                          \
      if (!(offset_ < safeSize && plan_.resultSize <= safeSize - offset_) &&                  \
          frame_memory::CheckedEeAddr(result_, plan_.resultSize) == nullptr) {                   \
        break;                                                                                \
      }                                                                                       \
    }                                                                                         \
    VX_CHECK_BUDGET();                                                                        \
    sp -= taken_;                                                                             \
    VX_PLANNED_PUSH(stack + first_, sp += taken_; break);                                     \
  } while (0)
// The callee of a planned call (callee_, on self) as far as its plan
// goes: run_ and plan_, or `otherwise` when the full call must make it.
#define VX_PLANNED_CALLEE(otherwise)                                                          \
  /* (a direct plan implies a declaration) */                                                 \
  if (callee_ == nullptr || callee_->IsNative() || !callee_->code ||                          \
      exec->GetFrameCount() >= kMaxFramesPerExec) {                                           \
    otherwise;                                                                                \
  }                                                                                           \
  const ScriptDecodedRun* const run_ = ScriptDecodedCode::Find(callee_, kHandlerOfKind);      \
  if (run_ == nullptr || !run_->plan->direct) otherwise;                                      \
  const ScriptFramePlan& plan_ = *run_->plan;
// The planned call's frame, its arguments at arguments_, result_ and
// block_ (the result's), all checked; the caller's sp already has them
// off and its pc is at the call's inline word. The new frame runs next;
// `otherwise` where no frame could be had (nothing changed but sp).
#define VX_PLANNED_PUSH(arguments_, otherwise)                                                \
  {                                                                                           \
    /* The callee's registers, from the area as the push made it. */                         \
    uint8_t* area_ = nullptr;                                                                 \
    uint32_t calleeSafe_;                                                                     \
    ScriptFrame* callee;                                                                      \
    if (__builtin_expect(HasScratchRoom(plan_), 1)) {                                         \
      callee = exec->PushPlannedInScratch(m.self, callee_, plan_, arguments_, result_, block_.lo, block_.hi, &area_); \
      if (callee == nullptr) { otherwise; }                                                   \
      calleeSafe_ = callee_->frameSize;                                                       \
    } else {                                                                                  \
      callee = exec->PushPlanned(m.self, callee_, plan_, arguments_, result_, block_.lo, block_.hi); \
      if (callee == nullptr) { otherwise; }                                                   \
      area_ = reinterpret_cast<uint8_t*>(callee->stack.get());                                \
      calleeSafe_ = callee->scratch != 0 ? callee_->frameSize                                \
                                         : SafeFrameSize(callee->locals.raw(), callee_->frameSize); \
    }                                                                                         \
    /* The caller goes on past the inline word, its arguments taken. */                      \
    frame->pc.set_raw(frame_memory::KnownAddr(code) + static_cast<uint32_t>(pc + 1) * 4);     \
    frame->stackIndex = static_cast<int32_t>(sp);                                             \
    /* The count goes on in the callee's registers (pc 0), unsettled: */                      \
    /* whatever leaves the loop or runs other code settles it first. */                       \
    countBase = VX_COUNT();                                                                   \
    VX_KEEP_CALLER();                                                                         \
    frame = callee;                                                                           \
    function = callee_;                                                                       \
    entries = run_->entries;                                                                  \
    releases = plan_.releases;                                                                \
    resultBounds = block_;                                                                    \
    safeSize = calleeSafe_;                                                                   \
    stack = reinterpret_cast<uint32_t*>(area_);                                               \
    slots = static_cast<intptr_t>(callee_->stackDepth);                                       \
    bounds = BoundsOf(stack, callee_->stackDepth);                                            \
    localsAddr = frame_memory::KnownAddr(area_ + plan_.stackBytes);                           \
    frameSize = callee_->frameSize;                                                           \
    goto planned;                                                                             \
  }

  // One handler per opcode: the stack checks its entry in the list implies
  // (calls check their argument slots themselves), then the instruction.
#define VX_HANDLER_OF(number, id, ...)                                                       \
  op_##number : {                                                                            \
    constexpr ScriptOp Op = ScriptOp::k##id;                                                 \
    constexpr ScriptOpInfo info = kScriptOps[number];                                        \
    if constexpr (info.takes > 0 && !info.callArgs) {                                        \
      if (sp + 1 < info.takes) VX_FAIL("value stack underflow");                             \
    }                                                                                        \
    if constexpr (info.leaves > info.takes) {                                                \
      if (sp + (info.leaves - info.takes) >= slots) VX_FAIL("value stack overflow");         \
    }                                                                                        \
    if constexpr (RunsInLoop(number)) {                                                      \
      VX_IN_LOOP                                                                             \
    } else {                                                                                 \
      if constexpr (Op == ScriptOp::kCall) VX_PLANNED_CALL();                                \
      VX_BY_MACHINE(number)                                                                  \
    }                                                                                        \
  }                                                                                          \
  VX_NEXT();

  // The instructions the loop runs itself.
#define VX_IN_LOOP                                                                                      \
  using O = ScriptOp;                                                                                   \
  constexpr ScriptGroupOf group = info.group;                                                           \
  const uint32_t n = word & 0x00FFFFFFu;                                                                \
  if constexpr (group == ScriptGroupOf::kNothing) {                                                     \
  } else if constexpr (Op == O::kPop) {                                                                 \
    --sp;                                                                                               \
  } else if constexpr (Op == O::kLit) {                                                                 \
    if (pc >= codeWords) VX_FAIL("an inline operand lies outside the code");                            \
    VX_PUSH(code[pc++]);                                                                                \
    --countBase; /* the literal word is no instruction */                                               \
  } else if constexpr (Op == O::kImm) {                                                                 \
    VX_PUSH(operand);                                                                                   \
  } else if constexpr (Op == O::kByte) {                                                                \
    VX_PUSH(n & 0xFF);                                                                                  \
  } else if constexpr (Op == O::kShort) {                                                               \
    VX_PUSH(n & 0xFFFF);                                                                                \
  } else if constexpr (Op == O::kSelf) {                                                                \
    VX_PUSH(console::ToAddr(m.self));                                                                   \
  } else if constexpr (Op == O::kLocalAddress) {                                                        \
    if (n > frameSize) VX_FAIL("a local offset lies outside the frame");                                \
    if (localsAddr != 0) {                                                                              \
      /* The address may touch the frame data. */                                                       \
      stack[++sp] = localsAddr + n;                                                                     \
      bounds[sp] = VX_FRAME_BOUNDS;                                                                        \
    } else {                                                                                            \
      VX_PUSH(n);                                                                                       \
    }                                                                                                   \
  } else if constexpr (group == ScriptGroupOf::kFrame) {                                                \
    constexpr uint32_t width = WidthOf(Op);                                                             \
    if (n + width > frameSize) VX_FAIL("a local offset lies outside the frame");                        \
    VX_PUSH(LoadWidth(console::FromAddr<uint8_t>(localsAddr) + n, width));                             \
    if constexpr (width == 4) {                                                                         \
      /* Word 0 is the result address: it may touch the result's block. */                             \
      if (n == 0) bounds[sp] = resultBounds;                                                            \
    }                                                                                                   \
  } else if constexpr (Op == O::kInstAddress) {                                                         \
    if (n > m.instSize) VX_FAIL("an instance offset lies outside the instance data");                   \
    VX_PUSH_ADDRESS(m.instAddr + n, m.instAddr, m.instSize);                                            \
  } else if constexpr (group == ScriptGroupOf::kInstance) {                                             \
    constexpr uint32_t width = WidthOf(Op);                                                             \
    if (n + width > m.instSize) VX_FAIL("an instance offset lies outside the instance data");           \
    VX_PUSH(LoadWidth(console::FromAddr<uint8_t>(m.instAddr) + n, width));                             \
  } else if constexpr (Op == O::kBound) {                                                               \
    /* An index past the bound nulls the base. */                                                       \
    if (stack[sp] >= n) stack[sp - 1] = 0;                                                              \
  } else if constexpr (Op == O::kIndexAddress) {                                                        \
    const uint32_t index_ = stack[sp--];                                                                \
    if (stack[sp] != 0) stack[sp] += n * index_;                                                        \
  } else if constexpr (group == ScriptGroupOf::kIndex) {                                                \
    /* An element's load: the base below the index, a null base reads 0. */                             \
    constexpr uint32_t width = WidthOf(Op);                                                             \
    const uint32_t index_ = stack[sp--];                                                                \
    const uint32_t base_ = stack[sp];                                                                   \
    uint32_t value_ = 0;                                                                                \
    if (base_ != 0) {                                                                                   \
      const uint32_t element_ = base_ + index_ * width;                                                 \
      if (!Inside(element_, width, bounds[sp].lo, bounds[sp].hi)) VX_FAIL("an address lies outside its block"); \
      const uint8_t* p_ = VX_SAFE().Hold(element_, width) ? console::FromAddr<uint8_t>(element_)       \
                                                          : frame_memory::CheckedEeAddr<uint8_t>(element_, width); \
      if (p_ != nullptr) value_ = LoadWidth(p_, width);                                                 \
    }                                                                                                   \
    stack[sp] = value_;                                                                                 \
    bounds[sp] = SlotBounds{};                                                                          \
  } else if constexpr (IsPureGroup(group) && info.takes == 2) {                                         \
    --sp;                                                                                               \
    stack[sp] = Binary<Op>(stack[sp], stack[sp + 1]);                                                  \
    bounds[sp] = SlotBounds{};                                                                          \
  } else if constexpr (IsPureGroup(group)) {                                                            \
    stack[sp] = Unary<Op>(stack[sp]);                                                                   \
    bounds[sp] = SlotBounds{};                                                                          \
  } else if constexpr (Op == O::kJumpIfZero) {                                                        \
    const uint32_t value = stack[sp--];                                                                 \
    VX_JUMP_IF_ZERO(value);                                                                             \
  } else if constexpr (Op == O::kJump) {                                                                \
    VX_JUMP_IF_ZERO(0u);                                                                                \
  } else if constexpr (Op == O::kReturn) {                                                              \
    /* The frame has ended (its pc and stack index are not written back). */                          \
    /* A frame this loop called from is taken up here once it is popped; */                            \
    /* with none kept, the run loop drops the frame and looks further. */                               \
    /* Into a kept caller the count goes on in registers; everything else */                         \
    /* settles it first. */                                                                             \
    if (callerCount == 0) {                                                                             \
      VX_SETTLE();                                                                                      \
      return 1;                                                                                         \
    }                                                                                                   \
    if (!exec->PopPlanned(releases)) {                                                                  \
      VX_SETTLE();                                                                                      \
      exec->PopFrame(releases);                                                                         \
    }                                                                                                   \
    frame = exec->GetTopFrame();                                                                        \
    if (frame == nullptr || frame->stopped != 0 || frame->stack.get() == nullptr) {                     \
      VX_SETTLE();                                                                                      \
      return 2;                                                                                         \
    }                                                                                                   \
    function = frame->function.get();                                                                   \
    if (callers[callerCount - 1].frame == frame) {                                                      \
      const Caller& caller_ = callers[--callerCount];                                                   \
      entries = caller_.entries;                                                                        \
      resultBounds = caller_.resultBounds;                                                              \
      safeSize = caller_.safeSize;                                                                      \
      releases = caller_.releases;                                                                      \
      countBase = VX_COUNT(); /* as at pc 0: resume moves it to the caller's pc */                      \
      goto resume;                                                                                      \
    }                                                                                                   \
    /* A caller past the kept ones: set up in full; the kept ones lie below. */                        \
    VX_SETTLE();                                                                                        \
    goto enter;                                                                                         \
  } else {                                                                                              \
    if (!StoreWord<Op>(stack, bounds, sp, VX_SAFE())) VX_FAIL("an address lies outside its block");    \
  }

  // The rest: the machine runs them with the registers written back, and
  // the loop takes them up again after.
#define VX_BY_MACHINE(number)                                                   \
  VX_SYNC();                                                                    \
  m.pc = static_cast<uint32_t>(pc);                                             \
  m.sp = static_cast<int32_t>(sp);                                              \
  m.word = word;                                                                \
  m.n = word & 0x00FFFFFFu;                                                     \
  m.safeLo = localsAddr;                                                        \
  m.safeSize = safeSize;                                                        \
  VX_CHECK_BUDGET();                                                            \
  VX_SETTLE();                                                                  \
  start = static_cast<uint32_t>(pc - 1);                                        \
  const Next next = m.Dispatch<number>();                                       \
  if constexpr (kScriptOps[number].group == ScriptGroupOf::kCall) {             \
    if (next == Next::kEnter) {                                                 \
      VX_KEEP_CALLER();                                                         \
      frame = exec->GetTopFrame();                                              \
      function = frame->function.get();                                         \
      goto enter;                                                               \
    }                                                                           \
  }                                                                             \
  pc = m.pc;                                                                    \
  countBase = int64_t{instructions} - pc;                                       \
  sp = m.sp;                                                                    \
  m.instAddr = SlotAddr(m.inst);                                                \
  safeSize = SafeFrameSize(localsAddr, frameSize);                              \
  /* A frame a call pushed runs next; else the frame that ran has ended. */     \
  if (next == Next::kReturn) return m.result == 1 && exec->GetTopFrame() != m.frame ? 2 : m.result; \
  if (next == Next::kFault) {                                                   \
    fault = m.fault;                                                            \
    goto faulted;                                                               \
  }                                                                             \
  VX_NEXT_CHECKED();

  // One handler per fused form: where every check of the run's instructions
  // passes here, the run in one step (each word still counts as one
  // instruction; slots above the run's final top are left as they were);
  // else its first instruction alone. `operand` is the run's constant.
#define VX_FUSED_HANDLER(name, family_, op_, withNot_)                                        \
  fused_##name : {                                                                            \
    using F = ScriptFusedFamily;                                                              \
    constexpr F family = F::family_;                                                          \
    constexpr ScriptOp Op = ScriptOp::op_;                                                    \
    constexpr uint32_t length = ScriptKindLength(ToKind(ScriptFused::k##name));              \
    /* For a form over a local, word is the end of the local's word. */                      \
    const uint32_t end = word;                                                                \
    if constexpr (family == F::kStepLocal) {                                                  \
      /* The local lies in frame data checked to be in EE memory (so the load, */             \
      /* the address's bounds and the store pass); three slots are there. */                  \
      if (end > safeSize || sp + 3 >= slots) VX_ALONE();                                    \
      uint8_t* local = VX_LOCALS + end - 4;                            \
      Store32(local, Load32(local) + operand);                                                \
    } else if constexpr (family == F::kSameLocal) {                                           \
      if (end > frameSize || sp + 2 >= slots) VX_ALONE();                                   \
      stack[sp + 1] = localsAddr + end - 4;                                                         \
      bounds[sp + 1] = VX_FRAME_BOUNDS;                                                          \
      sp += 2;                                                                                \
      stack[sp] = Load32(VX_LOCALS + end - 4);                         \
      bounds[sp] = SlotBounds{};                                                              \
    } else if constexpr (family == F::kLocalImm) {                                            \
      if (end > frameSize || sp + 2 >= slots) VX_ALONE();                                   \
      VX_PUSH(Binary<Op>(Load32(VX_LOCALS + end - 4), operand));       \
    } else if constexpr (family == F::kImm) {                                                 \
      if (sp < 0 || sp + 1 >= slots) VX_ALONE();                                              \
      stack[sp] = Binary<Op>(stack[sp], operand);                                             \
      bounds[sp] = SlotBounds{};                                                              \
    } else if constexpr (family == F::kInstIndexLoad || family == F::kLocalIndexLoad ||       \
                         family == F::kInstIndex || family == F::kLocalIndex) {               \
      /* The array lies in self's instance data or in the frame data (for a */               \
      /* load, whole in data known to lie in EE memory), and two slots are */                \
      /* there; the index, past the bound, gives 0. */                                        \
      constexpr bool inInstance = family == F::kInstIndexLoad || family == F::kInstIndex;      \
      constexpr bool load = family == F::kInstIndexLoad || family == F::kLocalIndexLoad;       \
      if (end > frameSize || sp + 2 >= slots) VX_ALONE();                                     \
      const uint32_t at_ = code[pc - 1] & 0x00FFFFFFu; /* the array's offset */              \
      const uint32_t index_ = Load32(VX_LOCALS + end - 4);                                       \
      if constexpr (load) {                                                                   \
        constexpr uint32_t width = WidthOf(Op);                                               \
        const uint32_t room_ = inInstance ? m.instSize : safeSize;                            \
        if (uint64_t{at_} + uint64_t{width} * operand > room_) VX_ALONE();                    \
        /* (the data's address read where the element is) */                                  \
        uint32_t value_ = 0;                                                                  \
        if (index_ < operand) {                                                               \
          const uint32_t dataLo_ = inInstance ? m.instAddr : localsAddr;                      \
          value_ = LoadWidth(console::FromAddr<uint8_t>(dataLo_) + at_ + index_ * width, width); \
        }                                                                                     \
        VX_PUSH(value_);                                                                      \
      } else {                                                                                \
        const uint32_t dataLo_ = inInstance ? m.instAddr : localsAddr;                        \
        const uint32_t dataSize_ = inInstance ? m.instSize : frameSize;                       \
        if (at_ > dataSize_) VX_ALONE();                                                      \
        const uint32_t scale_ = code[pc + 2] & 0x00FFFFFFu; /* leax's count */               \
        stack[++sp] = index_ < operand ? dataLo_ + at_ + scale_ * index_ : 0u;               \
        bounds[sp] = SlotBounds{dataLo_, dataLo_ + dataSize_};                                \
      }                                                                                       \
    } else if constexpr (family == F::kAddressLocalImm) {                                     \
      /* A local's address (its offset in the lea.l's word) and another */                    \
      /* local with a constant: three slots at the most, both in the frame. */                 \
      const uint32_t at_ = code[pc - 1] & 0x00FFFFFFu;                                        \
      if (at_ > frameSize || end > frameSize || sp + 3 >= slots) VX_ALONE();                  \
      stack[sp + 1] = localsAddr + at_;                                                       \
      bounds[sp + 1] = VX_FRAME_BOUNDS;                                                       \
      sp += 2;                                                                                \
      stack[sp] = Binary<Op>(Load32(VX_LOCALS + end - 4), operand);                           \
      bounds[sp] = SlotBounds{};                                                              \
    } else if constexpr (family == F::kAddressLocalImmCall) {                                 \
      /* The same run and the call of a script function on self it sets */                    \
      /* up (its result address the first local, its one argument the */                      \
      /* other local with the constant), made here where every check of */                    \
      /* the run and of the planned call passes: the result lies in the */                    \
      /* frame data, which lies in EE memory, and the budget has room */                      \
      /* for the call; else the run's first instruction runs alone. */                        \
      /* (Frame data of size 0 holds no local; the decode saw the call's */                   \
      /* inline word inside the code.) */                                                      \
      const uint32_t at_ = code[pc - 1] & 0x00FFFFFFu;                                        \
      if (at_ > frameSize || end > frameSize || sp + 3 >= slots) VX_ALONE();                  \
      ScriptFunction* const callee_ = console::FromAddr<ScriptFunction>(code[pc + 4]);        \
      VX_PLANNED_CALLEE(VX_ALONE());                                                          \
      if (plan_.params != 1 || !plan_.returns || uint64_t{at_} + (plan_.resultSize == 0 ? 1 : plan_.resultSize) > safeSize || \
          VX_COUNT() + 4 > kMaxInstructionsPerUpdate) {                                       \
        VX_ALONE();                                                                           \
      }                                                                                       \
      /* (two words: the copy of the frame's parameters reads as many) */                     \
      const uint32_t arguments_[2] = {Binary<Op>(Load32(VX_LOCALS + end - 4), operand), 0};   \
      const uint32_t result_ = localsAddr + at_;                                              \
      const SlotBounds block_ = VX_FRAME_BOUNDS;                                              \
      pc += 4; /* at the call's inline word, as the call's own handler is */                  \
      VX_PLANNED_PUSH(arguments_, pc -= 4; VX_ALONE());                                       \
    } else if constexpr (family == F::kReturnLocal) {                                         \
      /* The result address (word 0) and the local, two slots; then the */                   \
      /* store, whose fault is reported at its word, and the return. */                       \
      if (end > frameSize || sp + 2 >= slots) VX_ALONE();                                     \
      const uint32_t address_ = Load32(VX_LOCALS);                                            \
      const uint32_t value_ = Load32(VX_LOCALS + end - 4);                                    \
      pc += 2;                                                                                \
      if (!StoreResult(value_, address_, resultBounds, VX_SAFE()))                             \
        VX_FAIL("an address lies outside its block");                                         \
      ++pc;                                                                                   \
      goto VX_RETURN_LABEL;                                                                   \
    } else if constexpr (family == F::kReturnLocals) {                                        \
      /* The result address and two locals, three slots; the operation, then */               \
      /* the store, whose fault is reported at its word, and the return. */                   \
      if (end > frameSize || operand > frameSize || sp + 3 >= slots) VX_ALONE();               \
      const uint32_t address_ = Load32(VX_LOCALS);                                            \
      const uint32_t value_ = Binary<Op>(Load32(VX_LOCALS + end - 4), Load32(VX_LOCALS + operand - 4)); \
      pc += 4;                                                                                \
      if (!StoreResult(value_, address_, resultBounds, VX_SAFE()))                             \
        VX_FAIL("an address lies outside its block");                                         \
      ++pc;                                                                                   \
      goto VX_RETURN_LABEL;                                                                   \
    } else if constexpr (family == F::kBinaryStoreReturn) {                                   \
      if (sp < 2) VX_ALONE();                                                                 \
      const uint32_t result_ = Binary<Op>(stack[sp - 1], stack[sp]);                          \
      sp -= 3;                                                                                \
      ++pc;                                                                                   \
      if (!StoreValue<ScriptOp::kStore>(result_, stack[sp + 1], bounds[sp + 1], VX_SAFE()))   \
        VX_FAIL("an address lies outside its block");                                         \
      ++pc;                                                                                   \
      goto VX_RETURN_LABEL;                                                                   \
    } else if constexpr (family == F::kBinaryStore) {                                         \
      if (sp < 2) VX_ALONE();                                                                 \
      const uint32_t result_ = Binary<Op>(stack[sp - 1], stack[sp]);                          \
      sp -= 3;                                                                                \
      pc += length - 1;                                                                       \
      if (!StoreValue<ScriptOp::kStore>(result_, stack[sp + 1], bounds[sp + 1], VX_SAFE()))   \
        VX_FAIL("an address lies outside its block");                                         \
      VX_NEXT();                                                                              \
    } else {                                                                                  \
      /* A test and its jz: the jump's checks come at the jz's word. */                       \
      uint32_t result_;                                                                       \
      if constexpr (family == F::kLocalImmBranch) {                                           \
        if (end > frameSize || sp + 2 >= slots) VX_ALONE();                                 \
        result_ = Binary<Op>(Load32(VX_LOCALS + end - 4), operand);    \
      } else if constexpr (family == F::kCompareBranch) {                                     \
        if (sp < 1) VX_ALONE();                                                               \
        result_ = Binary<Op>(stack[sp - 1], stack[sp]);                                       \
        sp -= 2;                                                                              \
      } else {                                                                                \
        if (sp < 0) VX_ALONE();                                                               \
        result_ = stack[sp--];                                                                \
      }                                                                                       \
      if constexpr (withNot_ || family == F::kNotBranch) result_ = Unary<ScriptOp::kNot>(result_); \
      pc += length - 1;                                                                       \
      VX_JUMP_IF_ZERO(result_);                                                               \
      VX_NEXT();                                                                              \
    }                                                                                         \
    pc += length - 1;                                                                         \
  }                                                                                           \
  VX_NEXT();

  VX_NEXT_CHECKED();
  VX_SCRIPT_OPCODES(VX_HANDLER_OF)
  VX_SCRIPT_FUSED(VX_FUSED_HANDLER)
op_none:
  VX_NEXT();

op_end:
  --pc;
offTheEnd:
  fault = "the program counter ran off the end of the code";
  start = static_cast<uint32_t>(pc);
  goto faulted;
budgetSpent:
  fault = "the instruction budget of one update ran out (a loop that never waits?)";
faulted:
  VX_SETTLE();
  VX_SYNC();
  m.pc = static_cast<uint32_t>(pc);
  m.sp = static_cast<int32_t>(sp);
  m.Save();
  return Fault(m.function, m.self, fault, start);

#undef VX_FUSED_HANDLER
#undef VX_PLANNED_CALL
#undef VX_PLANNED_CALLEE
#undef VX_PLANNED_PUSH
#undef VX_KEEP_CALLER
#undef VX_SYNC
#undef VX_BY_MACHINE
#undef VX_IN_LOOP
#undef VX_HANDLER_OF
#undef VX_PUSH_ADDRESS
#undef VX_PUSH
#undef VX_SAFE
#undef VX_FRAME_BOUNDS
#undef VX_RETURN_LABEL
#undef VX_LOCALS
#undef VX_CHECK_BUDGET
#undef VX_SETTLE
#undef VX_COUNT
#undef VX_FAIL
#undef VX_JUMP_IF_ZERO
#undef VX_ALONE
#undef VX_NEXT_CHECKED
#undef VX_NEXT
}

}  // namespace

int32_t ScriptExec::Run(ScriptExec* exec) {
  ScriptFrame* frame = exec->GetTopFrame();
  return RunCode(exec, frame, frame ? frame->function.get() : nullptr);
}

}  // namespace vrk
