// The script interpreter: ScriptExec::Run executes the top frame's code, one
// dispatch per instruction word, until the frame ends, calls a script
// function, or has to wait. The dispatch switch expands the opcode list
// (ScriptOpcodes.h): each opcode runs its group's handler, after the stack
// checks that its stack effect in the list implies.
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
#include "script/ScriptDisassembler.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "script/ScriptOpcodes.h"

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

inline void HoldSymbol(uint16_t index) {
  if (index != 0 && SymbolManager::s_instance) SymbolManager::s_instance->AddRef(index);
}
inline void ReleaseSymbol(uint16_t index) {
  if (index != 0 && SymbolManager::s_instance) SymbolManager::s_instance->ReleaseSymbol(index);
}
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
// machine's registers stay in host registers as in one switch.
#define VX_HANDLER [[gnu::always_inline]] inline

// What the dispatch loop does after an instruction.
enum class Next : uint8_t { kGoOn, kFault, kReturn };

// The running state of one frame's code, and the handlers of the opcode
// groups of the opcode list. Each handler is a template over the opcode; the
// stack checks that the list's stack effect implies are made before it runs.
struct Machine {
  ScriptExec* exec;
  ScriptFrame* frame;
  ScriptObject* self;
  ScriptFunction* function;
  uint8_t* inst;
  const uint32_t* code;
  uint32_t codeAddr;
  uint32_t codeWords;
  uint32_t instSize;
  uint8_t* locals;
  uint32_t frameSize;
  uint32_t* stack;
  int32_t slots;
  // Each slot's bounds record: the block an address taken from it may touch.
  uint32_t* lower;
  uint32_t* upper;
  bool returnsValue;
  int32_t sp;
  uint32_t pc;     // the next word, as an index into the code
  uint32_t word;   // the code word being run
  uint32_t n;      // its 24-bit operand
  const char* fault = nullptr;
  int32_t result = 0;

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
    lower[sp] = upper[sp] = 0;
  }
  // Pushes an address that may touch [lo, lo + size).
  VX_HANDLER void PushAddress(uint32_t address, uint32_t lo, uint32_t size) {
    stack[++sp] = address;
    lower[sp] = lo;
    upper[sp] = lo + size;
  }
  // Replaces the top with a value that is not an address.
  VX_HANDLER void SetTop(uint32_t v) {
    stack[sp] = v;
    lower[sp] = upper[sp] = 0;
  }
  // A non-null address in slot i must cover size bytes inside its block.
  VX_HANDLER bool Bounded(int32_t i, uint32_t address, uint64_t size) {
    if (Inside(address, size, lower[i], upper[i])) return true;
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
      if (stack[at] != 0 && !Inside(stack[at], type.GetSize(), lower[at], upper[at])) {
        fault = "an argument address lies outside its block";
        return false;
      }
    }
    if (withResult && decl->ReturnsValue()) {
      const int32_t at = top - count;
      if (stack[at] != 0 && !Inside(stack[at], ResultWidth(decl), lower[at], upper[at])) {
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
    const uint32_t resultLo = decl->ReturnsValue() ? lower[resultSlot] : 0;
    const uint32_t resultHi = decl->ReturnsValue() ? upper[resultSlot] : 0;
    Save();
    const int32_t goOn = CallScriptFunctionInExec(exec, object, implementation);
    if (ScriptFrame* callee = exec->GetTopFrame(); callee != frame && callee != nullptr && goOn == 0) {
      callee->resultLo = resultLo;
      callee->resultHi = resultHi;
    }
    if (!Reload() && goOn) return 0;
    return goOn;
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

  template <ScriptOp Op>
  VX_HANDLER Next Nothing() {
    return Next::kGoOn;
  }

  template <ScriptOp Op>
  VX_HANDLER Next Stack() {
    if constexpr (Op == ScriptOp::kPop) {
      --sp;
    } else if constexpr (Op == ScriptOp::kLit) {
      uint32_t literal;
      if (!InlineWord(&literal)) return Fail("an inline operand lies outside the code");
      Push(literal);
    } else if constexpr (Op == ScriptOp::kImm) {
      Push(static_cast<uint32_t>(static_cast<int32_t>(word << 8) >> 8));
    } else if constexpr (Op == ScriptOp::kByte) {
      Push(n & 0xFF);
    } else if constexpr (Op == ScriptOp::kShort) {
      Push(n & 0xFFFF);
    } else {
      static_assert(Op == ScriptOp::kSelf);
      Push(console::ToAddr(self));
    }
    return Next::kGoOn;
  }

  template <ScriptOp Op>
  VX_HANDLER Next Frame() {
    if constexpr (Op == ScriptOp::kLocalAddress) {
      if (n > frameSize) return Fail("a local offset lies outside the frame");
      if (locals != nullptr) {
        PushAddress(console::ToAddr(locals) + n, console::ToAddr(locals), frameSize);
      } else {
        Push(n);
      }
    } else {
      constexpr uint32_t width = Op == ScriptOp::kLoadLocal8 ? 1 : (Op == ScriptOp::kLoadLocal16 ? 2 : 4);
      if (n + width > frameSize) return Fail("a local offset lies outside the frame");
      Push(Load(locals + n, width));
      if constexpr (width == 4) {
        if (n == 0 && returnsValue) {
          // Word 0 is the result address: it may touch the result's block.
          lower[sp] = frame->resultLo;
          upper[sp] = frame->resultHi;
        }
      }
    }
    return Next::kGoOn;
  }

  template <ScriptOp Op>
  VX_HANDLER Next Instance() {
    if constexpr (Op == ScriptOp::kInstAddress) {
      if (n > instSize) return Fail("an instance offset lies outside the instance data");
      PushAddress(console::ToAddr(inst) + n, console::ToAddr(inst), instSize);
    } else {
      constexpr uint32_t width = Op == ScriptOp::kLoadInst8 ? 1 : (Op == ScriptOp::kLoadInst16 ? 2 : 4);
      if (n + width > instSize) return Fail("an instance offset lies outside the instance data");
      Push(Load(inst + n, width));
    }
    return Next::kGoOn;
  }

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
        lower[sp] = console::ToAddr(data);
        upper[sp] = lower[sp] + size;
      } else {
        stack[sp] = Load(data + n, width);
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
      const uint8_t* p = console::CheckedAddr<uint8_t>(element, width);
      SetTop(p == nullptr ? 0 : Load(p, width));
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
    } else if constexpr (Op == ScriptOp::kStoreString) {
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
    } else {
      constexpr uint32_t width = Op == ScriptOp::kStore8 ? 1 : 4;
      const uint32_t value = stack[sp--];
      const uint32_t address = stack[sp--];
      if (address != 0 && !Bounded(sp + 1, address, width)) return Next::kFault;
      uint8_t* p = console::CheckedAddr<uint8_t>(address, width);
      if (p == nullptr) return Next::kGoOn;
      if constexpr (width == 1) {
        *p = static_cast<uint8_t>(value);
      } else {
        Store32(p, value);
        if constexpr (Op == ScriptOp::kStoreObject) Barrier(value);
      }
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

  // A two-operand instruction: b on top, a below it; the result replaces a.
  template <class F>
  VX_HANDLER Next Binary(F f) {
    --sp;
    SetTop(f(stack[sp], stack[sp + 1]));
    return Next::kGoOn;
  }
  template <class F>
  VX_HANDLER Next Unary(F f) {
    SetTop(f(stack[sp]));
    return Next::kGoOn;
  }

  template <ScriptOp Op>
  VX_HANDLER Next Arith() {
    using O = ScriptOp;
    if constexpr (Op == O::kNeg) return Unary([](uint32_t a) { return 0u - a; });
    if constexpr (Op == O::kAdd) return Binary([](uint32_t a, uint32_t b) { return a + b; });
    if constexpr (Op == O::kSub) return Binary([](uint32_t a, uint32_t b) { return a - b; });
    if constexpr (Op == O::kMul) return Binary([](uint32_t a, uint32_t b) { return a * b; });
    if constexpr (Op == O::kDiv) {
      return Binary([](uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(Divide(static_cast<int32_t>(a), static_cast<int32_t>(b)));
      });
    }
    if constexpr (Op == O::kMod) {
      return Binary([](uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(Remainder(static_cast<int32_t>(a), static_cast<int32_t>(b)));
      });
    }
    if constexpr (Op == O::kFloatNeg) return Unary([](uint32_t a) { return FromFloat(-AsFloat(a)); });
    if constexpr (Op == O::kFloatAdd) {
      return Binary([](uint32_t a, uint32_t b) { return FromFloat(AsFloat(a) + AsFloat(b)); });
    }
    if constexpr (Op == O::kFloatSub) {
      return Binary([](uint32_t a, uint32_t b) { return FromFloat(AsFloat(a) - AsFloat(b)); });
    }
    if constexpr (Op == O::kFloatMul) {
      return Binary([](uint32_t a, uint32_t b) { return FromFloat(AsFloat(a) * AsFloat(b)); });
    }
    if constexpr (Op == O::kFloatDiv) {
      return Binary([](uint32_t a, uint32_t b) { return FromFloat(FloatDivide(AsFloat(a), AsFloat(b))); });
    }
  }

  template <ScriptOp Op>
  VX_HANDLER Next Compare() {
    using O = ScriptOp;
    auto i = [](uint32_t v) { return static_cast<int32_t>(v); };
    if constexpr (Op == O::kLess) return Binary([&](uint32_t a, uint32_t b) { return uint32_t{i(a) < i(b)}; });
    if constexpr (Op == O::kLessEqual) return Binary([&](uint32_t a, uint32_t b) { return uint32_t{i(a) <= i(b)}; });
    if constexpr (Op == O::kEqual) return Binary([](uint32_t a, uint32_t b) { return uint32_t{a == b}; });
    if constexpr (Op == O::kEqualByte) {
      return Binary([](uint32_t a, uint32_t b) { return uint32_t{(a & 0xFF) == (b & 0xFF)}; });
    }
    if constexpr (Op == O::kFloatLess) {
      return Binary([](uint32_t a, uint32_t b) { return uint32_t{AsFloat(a) < AsFloat(b)}; });
    }
    if constexpr (Op == O::kFloatLessEqual) {
      return Binary([](uint32_t a, uint32_t b) { return uint32_t{AsFloat(a) <= AsFloat(b)}; });
    }
    if constexpr (Op == O::kFloatEqual) {
      return Binary([](uint32_t a, uint32_t b) { return uint32_t{AsFloat(a) == AsFloat(b)}; });
    }
    if constexpr (Op == O::kStringEqual) {
      return Binary([](uint32_t a, uint32_t b) { return uint32_t{(a & 0xFFFF) == (b & 0xFFFF)}; });
    }
  }

  template <ScriptOp Op>
  VX_HANDLER Next Logic() {
    using O = ScriptOp;
    auto bit = [](uint32_t v) { return (v & 0xFF) != 0; };
    if constexpr (Op == O::kNot) return Unary([](uint32_t a) { return uint32_t{(a & 0xFF) == 0}; });
    if constexpr (Op == O::kAndBool) return Binary([&](uint32_t a, uint32_t b) { return uint32_t{bit(a) && bit(b)}; });
    if constexpr (Op == O::kOrBool) return Binary([&](uint32_t a, uint32_t b) { return uint32_t{bit(a) || bit(b)}; });
    if constexpr (Op == O::kXorBool) return Binary([&](uint32_t a, uint32_t b) { return uint32_t{bit(a) != bit(b)}; });
    if constexpr (Op == O::kAnd) return Binary([](uint32_t a, uint32_t b) { return a & b; });
    if constexpr (Op == O::kOr) return Binary([](uint32_t a, uint32_t b) { return a | b; });
    if constexpr (Op == O::kXor) return Binary([](uint32_t a, uint32_t b) { return a ^ b; });
    if constexpr (Op == O::kShiftLeft) return Binary([](uint32_t a, uint32_t b) { return a << (b & 31); });
    if constexpr (Op == O::kShiftRight) {
      return Binary([](uint32_t a, uint32_t b) { return static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31)); });
    }
    if constexpr (Op == O::kComplement) return Unary([](uint32_t a) { return ~a; });
  }

  template <ScriptOp Op>
  VX_HANDLER Next Convert() {
    using O = ScriptOp;
    if constexpr (Op == O::kFloatToInt) {
      return Unary([](uint32_t a) { return static_cast<uint32_t>(FloatToInt32(AsFloat(a))); });
    }
    if constexpr (Op == O::kFloatToBool) return Unary([](uint32_t a) { return uint32_t{AsFloat(a) != 0.0f}; });
    if constexpr (Op == O::kIntToFloat) {
      return Unary([](uint32_t a) { return FromFloat(static_cast<float>(static_cast<int32_t>(a))); });
    }
    if constexpr (Op == O::kIntToBool) return Unary([](uint32_t a) { return uint32_t{a != 0}; });
    if constexpr (Op == O::kCharToInt) {
      return Unary([](uint32_t a) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a & 0xFF))); });
    }
    if constexpr (Op == O::kCharToFloat) {
      return Unary([](uint32_t a) { return FromFloat(static_cast<float>(static_cast<int8_t>(a & 0xFF))); });
    }
    if constexpr (Op == O::kStringToInt) {
      return Unary([](uint32_t a) {
        const auto symbol = static_cast<uint16_t>(a);
        return symbol == 0 ? 0u : static_cast<uint32_t>(TextToInt(SymbolText(symbol)));
      });
    }
    if constexpr (Op == O::kStringToFloat) {
      return Unary([](uint32_t a) {
        const auto symbol = static_cast<uint16_t>(a);
        return FromFloat(symbol == 0 ? 0.0f : static_cast<float>(std::strtod(SymbolText(symbol), nullptr)));
      });
    }
    if constexpr (Op == O::kStringToBool) return Unary([](uint32_t a) { return uint32_t{(a & 0xFFFF) != 0}; });
  }

  template <ScriptOp Op>
  VX_HANDLER Next Jump() {
    if constexpr (Op == ScriptOp::kJumpIfZero) {
      if ((stack[sp--] & 0xFF) != 0) return Next::kGoOn;
    }
    const int64_t target = int64_t{pc} + (static_cast<int32_t>(word << 8) >> 8);
    if (target < 0 || target > codeWords) return Fail("a jump leaves the code");
    pc = static_cast<uint32_t>(target);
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
    } else if (!ValueTargetInBounds(decl, stack[sp], lower[sp], upper[sp])) {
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

  // Children, branches, waits and the end of the frame.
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
    } else if constexpr (Op == O::kReturn) {
      return End();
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

  // Runs opcode Op: the stack checks its entry in the list implies (calls
  // check their argument slots themselves), then its group's handler.
  template <uint8_t Number>
  VX_HANDLER Next Dispatch() {
    constexpr ScriptOpInfo info = kScriptOps[Number];
    constexpr ScriptOp Op = static_cast<ScriptOp>(Number);
    if constexpr (info.takes > 0 && !info.callArgs) {
      if (sp + 1 < info.takes) return Fail("value stack underflow");
    }
    if constexpr (info.leaves > info.takes) {
      if (sp + (info.leaves - info.takes) >= slots) return Fail("value stack overflow");
    }
    using G = ScriptGroupOf;
    if constexpr (info.group == G::kNothing) return Nothing<Op>();
    if constexpr (info.group == G::kStack) return Stack<Op>();
    if constexpr (info.group == G::kFrame) return Frame<Op>();
    if constexpr (info.group == G::kInstance) return Instance<Op>();
    if constexpr (info.group == G::kObject) return Object<Op>();
    if constexpr (info.group == G::kIndex) return Index<Op>();
    if constexpr (info.group == G::kStore) return Store<Op>();
    if constexpr (info.group == G::kCopy) return Copy<Op>();
    if constexpr (info.group == G::kArith) return Arith<Op>();
    if constexpr (info.group == G::kCompare) return Compare<Op>();
    if constexpr (info.group == G::kLogic) return Logic<Op>();
    if constexpr (info.group == G::kConvert) return Convert<Op>();
    if constexpr (info.group == G::kJump) return Jump<Op>();
    if constexpr (info.group == G::kCall) return Call<Op>();
    if constexpr (info.group == G::kExec) return Exec<Op>();
  }

  static uint32_t Load(const uint8_t* p, uint32_t width) {
    return width == 1 ? Load8(p) : (width == 2 ? Load16(p) : Load32(p));
  }
};

#undef VX_HANDLER

}  // namespace

int32_t ScriptExec::Run(ScriptExec* exec) {
  ScriptFrame* frame = exec->GetTopFrame();
  if (frame == nullptr) return 1;
  ScriptObject* const self = frame->object.get();
  ScriptFunction* const function = frame->function.get();
  uint8_t* inst = self ? self->GetInstanceData() : nullptr;
  if (inst == nullptr) return 0;  // the object is being destroyed
  if (function == nullptr || !function->code) return Fault(function, self, "the frame has no code");

  Machine m;
  m.exec = exec;
  m.frame = frame;
  m.self = self;
  m.function = function;
  m.inst = inst;
  m.code = function->code.get();
  m.codeAddr = function->code.raw();
  m.codeWords = function->codeWords;
  m.instSize = self->GetClass() ? self->GetClass()->GetInstanceSize() : 0;
  m.locals = frame->locals.get();
  m.frameSize = m.locals ? function->frameSize : 0;
  m.stack = frame->stack.get();
  m.slots = m.stack ? static_cast<int32_t>(frame->stackSlots) : 0;
  m.lower = m.stack + m.slots;
  m.upper = m.stack + 2 * m.slots;
  const ScriptFunctionDecl* const ownDecl = function->declaration.get();
  m.returnsValue = ownDecl != nullptr && ownDecl->ReturnsValue();
  m.sp = frame->stackIndex;

  const uint32_t pcAddr = frame->pc.raw();
  if (pcAddr < m.codeAddr || ((pcAddr - m.codeAddr) & 3) != 0 || (pcAddr - m.codeAddr) / 4 > m.codeWords) {
    return Fault(function, self, "the program counter is outside the code");
  }
  m.pc = (pcAddr - m.codeAddr) / 4;
  if (m.sp < -1 || m.sp >= m.slots) return Fault(function, self, "the stack index is outside the value stack");

  // Every instruction counts against the outermost update's budget; once it
  // has run out, everything still running in that update faults.
  uint32_t& instructions = InstructionsThisUpdate();
  uint32_t start = m.pc;  // the word of the instruction being run
  for (;;) {
    start = m.pc;
    if (++instructions > kMaxInstructionsPerUpdate) {
      instructions = kMaxInstructionsPerUpdate;
      m.Fail("the instruction budget of one update ran out (a loop that never waits?)");
      break;
    }
    if (m.pc >= m.codeWords) {
      m.Fail("the program counter ran off the end of the code");
      break;
    }
    m.word = m.code[m.pc++];
    m.n = m.word & 0x00FFFFFFu;
    Next next;
    switch (static_cast<uint8_t>(m.word >> 24)) {
#define VX_CASE(number, ...)     \
  case number:                   \
    next = m.Dispatch<number>(); \
    break;
      VX_SCRIPT_OPCODES(VX_CASE)
#undef VX_CASE
      default:  // 129-255 have no effect
        next = Next::kGoOn;
        break;
    }
    if (__builtin_expect(next == Next::kGoOn, 1)) continue;
    if (next == Next::kReturn) return m.result;
    break;
  }
  m.Save();
  return Fault(function, self, m.fault, start);
}

}  // namespace vrk
