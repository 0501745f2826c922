// The script interpreter: ScriptExec::Run executes the top frame's code, one
// dispatch per instruction word, until the frame ends, calls a script
// function, or has to wait.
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
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"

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

int32_t Fault(const ScriptFunction* function, const ScriptObject* self, const char* what) {
  const char* className;
  int32_t index;
  DescribeFunction(function, self, &className, &index);
  ReportError("Script fault in class '%s' function %d: %s\n", className, index, what);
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

}  // namespace

int32_t ScriptExec::Run(ScriptExec* exec) {
  ScriptFrame* frame = exec->GetTopFrame();
  if (frame == nullptr) return 1;
  ScriptObject* const self = frame->object.get();
  ScriptFunction* const function = frame->function.get();
  uint8_t* inst = self ? self->GetInstanceData() : nullptr;
  if (inst == nullptr) return 0;  // the object is being destroyed
  if (function == nullptr || !function->code) return Fault(function, self, "the frame has no code");

  const uint32_t* const code = function->code.get();
  const uint32_t codeAddr = function->code.raw();
  const uint32_t codeWords = function->codeWords;
  const uint32_t instSize = self->GetClass() ? self->GetClass()->GetInstanceSize() : 0;
  uint8_t* const locals = frame->locals.get();
  const uint32_t frameSize = locals ? function->frameSize : 0;
  uint32_t* const stack = frame->stack.get();
  const int32_t slots = stack ? static_cast<int32_t>(frame->stackSlots) : 0;
  // Each slot's bounds record: the block an address taken from it may touch.
  uint32_t* const lower = stack + slots;
  uint32_t* const upper = stack + 2 * slots;
  const ScriptFunctionDecl* const ownDecl = function->declaration.get();
  const bool returnsValue = ownDecl != nullptr && ownDecl->ReturnsValue();
  int32_t sp = frame->stackIndex;

  // The program counter as a word index into the code.
  const uint32_t pcAddr = frame->pc.raw();
  if (pcAddr < codeAddr || ((pcAddr - codeAddr) & 3) != 0 || (pcAddr - codeAddr) / 4 > codeWords) {
    return Fault(function, self, "the program counter is outside the code");
  }
  uint32_t pc = (pcAddr - codeAddr) / 4;
  if (sp < -1 || sp >= slots) return Fault(function, self, "the stack index is outside the value stack");

  const char* fault = nullptr;
  uint32_t word = 0;
  uint32_t n = 0;

  // Writes the running state back into the frame (before anything that may
  // look at it, and on every return).
  auto save = [&] {
    frame->pc.set_raw(codeAddr + pc * 4);
    frame->stackIndex = sp;
  };
  // Yields: 1 when the frame was stopped meanwhile, else 0.
  auto yield = [&]() -> int32_t {
    save();
    return frame->stopped ? 1 : 0;
  };
  // Reloads what a call out may have changed: the stack index, and self's
  // instance data (a native may have freed it).
  auto reload = [&]() -> bool {
    sp = frame->stackIndex;
    inst = self->GetInstanceData();
    return inst != nullptr && sp >= -1 && sp < slots;
  };

  // Reads the inline word at pc and moves past it.
  auto inlineWord = [&](uint32_t* out) -> bool {
    if (pc >= codeWords) return false;
    *out = code[pc++];
    return true;
  };

  // Pops the arguments (and result address) of a call that is not made.
  auto dropCall = [&](const ScriptFunctionDecl* decl) -> bool {
    const int32_t count = CallSlots(decl);
    if (sp + 1 < count) return false;
    sp -= count;
    return true;
  };

  // Checks the address arguments of a call whose last argument is in slot
  // top, and with withResult its result address below them: each non-null
  // one must cover its type inside its slot's block. Sets fault when not.
  auto addressesInBounds = [&](const ScriptFunctionDecl* decl, int32_t top, bool withResult) -> bool {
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
  };

  // A call of implementation on object: a native runs at once and the code
  // goes on (1); a script function gets a frame and Run returns (0).
  // -1 after a fault (fault is set).
  auto call = [&](ScriptObject* object, ScriptFunction* implementation) -> int32_t {
    const ScriptFunctionDecl* decl = implementation->declaration.get();
    if (sp + 1 < CallSlots(decl)) {
      fault = "value stack underflow";
      return -1;
    }
    if (!addressesInBounds(decl, sp, true)) return -1;
    // The callee's result address may touch the block of the caller's slot.
    const int32_t resultSlot = sp - decl->GetParameterCount();
    const uint32_t resultLo = decl->ReturnsValue() ? lower[resultSlot] : 0;
    const uint32_t resultHi = decl->ReturnsValue() ? upper[resultSlot] : 0;
    save();
    const int32_t goOn = CallScriptFunctionInExec(exec, object, implementation);
    if (ScriptFrame* callee = exec->GetTopFrame(); callee != frame && callee != nullptr && goOn == 0) {
      callee->resultLo = resultLo;
      callee->resultHi = resultHi;
    }
    if (!reload() && goOn) return 0;
    return goOn;
  };

  // A child call of implementation on object (no result is delivered: the
  // result address is dropped with the arguments). 1 to go on; 0 when the
  // frame must end (self lost its data meanwhile); -1 after a fault.
  auto child = [&](ScriptObject* object, ScriptFunction* implementation) -> int32_t {
    const ScriptFunctionDecl* decl = implementation->declaration.get();
    if (sp + 1 < CallSlots(decl)) {
      fault = "value stack underflow";
      return -1;
    }
    if (GetActiveExecDepth() >= kMaxChildNesting) {
      fault = "child calls nested too deeply";
      return -1;
    }
    if (!addressesInBounds(decl, sp, false)) return -1;
    if (exec->CountChildren() >= kMaxChildrenPerExec) {
      fault = "too many children";
      return -1;
    }
    save();
    StartChildCall(exec, object, implementation);
    if (!reload()) return 0;
    if (decl->ReturnsValue()) {
      if (sp < 0) return 0;
      --sp;
    }
    frame->stackIndex = sp;
    return 1;
  };

#define VX_FAULT(text) \
  do {                 \
    fault = (text);    \
    goto failed;       \
  } while (0)
#define VX_NEED(k) \
  if (sp + 1 < (k)) VX_FAULT("value stack underflow")
#define VX_ROOM(k) \
  if (sp + (k) >= slots) VX_FAULT("value stack overflow")
#define VX_LOCAL(width) \
  if (n + (width) > frameSize) VX_FAULT("a local offset lies outside the frame")
#define VX_INSTANCE(width) \
  if (n + (width) > instSize) VX_FAULT("an instance offset lies outside the instance data")
#define VX_INLINE(out) \
  if (!inlineWord(&(out))) VX_FAULT("an inline operand lies outside the code")
#define VX_NONNULL(p) \
  if ((p) == nullptr) VX_FAULT("an inline pointer is null (unresolved)")
// Pushes a value that is not an address; a result that replaces the top
// drops its bounds with VX_VALUE.
#define VX_PUSH(v)             \
  do {                         \
    stack[++sp] = (v);         \
    lower[sp] = upper[sp] = 0; \
  } while (0)
#define VX_VALUE(i) lower[i] = upper[i] = 0
// A non-null address in slot i must cover size bytes inside its block.
#define VX_BOUNDED(i, address, size) \
  if (!Inside((address), (size), lower[i], upper[i])) VX_FAULT("an address lies outside its block")

  // Every instruction counts against the outermost update's budget; once it
  // has run out, everything still running in that update faults.
  uint32_t& instructions = InstructionsThisUpdate();
  for (;;) {
    if (++instructions > kMaxInstructionsPerUpdate) {
      instructions = kMaxInstructionsPerUpdate;
      VX_FAULT("the instruction budget of one update ran out (a loop that never waits?)");
    }
    if (pc >= codeWords) VX_FAULT("the program counter ran off the end of the code");
    word = code[pc++];
    n = word & 0x00FFFFFFu;
    switch (static_cast<uint8_t>(word >> 24)) {
      // Stack and literals.
      case 1:
        VX_NEED(1);
        --sp;
        break;
      case 2: {
        uint32_t literal;
        VX_INLINE(literal);
        VX_ROOM(1);
        VX_PUSH(literal);
        break;
      }
      case 3:
        VX_ROOM(1);
        VX_PUSH(static_cast<uint32_t>(static_cast<int32_t>(word << 8) >> 8));
        break;
      case 4:
        VX_ROOM(1);
        VX_PUSH(n & 0xFF);
        break;
      case 5:
        VX_ROOM(1);
        VX_PUSH(n & 0xFFFF);
        break;

      // Locals.
      case 6:
        VX_LOCAL(1);
        VX_ROOM(1);
        VX_PUSH(Load8(locals + n));
        break;
      case 7:
        VX_LOCAL(2);
        VX_ROOM(1);
        VX_PUSH(Load16(locals + n));
        break;
      case 8:
      case 10:
        VX_LOCAL(4);
        VX_ROOM(1);
        VX_PUSH(Load32(locals + n));
        if (n == 0 && returnsValue) {
          // Word 0 is the result address: it may touch the result's block.
          lower[sp] = frame->resultLo;
          upper[sp] = frame->resultHi;
        }
        break;
      case 9:
        if (n > frameSize) VX_FAULT("a local offset lies outside the frame");
        VX_ROOM(1);
        VX_PUSH(console::ToAddr(locals) + n);
        if (locals != nullptr) {
          lower[sp] = console::ToAddr(locals);
          upper[sp] = lower[sp] + frameSize;
        }
        break;

      // Self and its instance data.
      case 11:
        VX_ROOM(1);
        VX_PUSH(console::ToAddr(self));
        break;
      case 12:
        VX_INSTANCE(1);
        VX_ROOM(1);
        VX_PUSH(Load8(inst + n));
        break;
      case 13:
        VX_INSTANCE(2);
        VX_ROOM(1);
        VX_PUSH(Load16(inst + n));
        break;
      case 14:
      case 16:
        VX_INSTANCE(4);
        VX_ROOM(1);
        VX_PUSH(Load32(inst + n));
        break;
      case 15:
        if (n > instSize) VX_FAULT("an instance offset lies outside the instance data");
        VX_ROOM(1);
        VX_PUSH(console::ToAddr(inst) + n);
        lower[sp] = console::ToAddr(inst);
        upper[sp] = lower[sp] + instSize;
        break;

      // Members of the object on top.
      case 17:
      case 18:
      case 19:
      case 20:
      case 21: {
        VX_NEED(1);
        const uint32_t op = word >> 24;
        const uint32_t width = op == 17 ? 1 : (op == 18 ? 2 : (op == 20 ? 0 : 4));
        ScriptObject* object = stack[sp] ? AsObject(stack[sp]) : nullptr;
        uint8_t* data = object ? object->GetInstanceData() : nullptr;
        VX_VALUE(sp);
        if (data == nullptr) {
          stack[sp] = 0;
          break;
        }
        const uint32_t size = object->GetClass() ? object->GetClass()->GetInstanceSize() : 0;
        if (n + width > size) VX_FAULT("a member offset lies outside the object's instance data");
        stack[sp] = width == 0 ? console::ToAddr(data) + n
                               : (width == 1 ? Load8(data + n) : (width == 2 ? Load16(data + n) : Load32(data + n)));
        if (width == 0) {
          lower[sp] = console::ToAddr(data);
          upper[sp] = lower[sp] + size;
        }
        break;
      }

      // Indexed loads: a is the base address, b the index.
      case 27:
      case 28:
      case 29:
      case 31: {
        VX_NEED(2);
        const uint32_t op = word >> 24;
        const uint32_t width = op == 27 ? 1 : (op == 28 ? 2 : 4);
        const uint32_t index = stack[sp--];
        const uint32_t base = stack[sp];
        if (base == 0) {
          VX_VALUE(sp);
          break;
        }
        const uint32_t element = base + index * width;
        VX_BOUNDED(sp, element, width);
        const uint8_t* p = console::CheckedAddr<uint8_t>(element, width);
        stack[sp] = p == nullptr ? 0 : (width == 1 ? Load8(p) : (width == 2 ? Load16(p) : Load32(p)));
        VX_VALUE(sp);
        break;
      }
      case 30: {
        VX_NEED(2);
        const uint32_t index = stack[sp--];
        if (stack[sp] != 0) stack[sp] += n * index;
        break;
      }
      case 33:
        VX_NEED(2);
        if (stack[sp] >= n) stack[sp - 1] = 0;
        break;

      // Stores: the value on top, the address below it.
      case 46:
      case 47:
      case 48: {
        VX_NEED(2);
        const uint32_t value = stack[sp--];
        const uint32_t address = stack[sp--];
        if (address != 0) VX_BOUNDED(sp + 1, address, word >> 24 == 46 ? 1 : 4);
        if (word >> 24 == 46) {
          if (uint8_t* p = console::CheckedAddr<uint8_t>(address, 1)) *p = static_cast<uint8_t>(value);
        } else if (uint8_t* p = console::CheckedAddr<uint8_t>(address, 4)) {
          Store32(p, value);
          if (word >> 24 == 48) Barrier(value);
        }
        break;
      }
      case 49: {
        VX_NEED(2);
        const auto symbol = static_cast<uint16_t>(stack[sp--]);
        const uint32_t address = stack[sp--];
        if (address != 0) VX_BOUNDED(sp + 1, address, 2);
        uint8_t* p = console::CheckedAddr<uint8_t>(address, 2);
        if (p == nullptr) break;
        const auto old = static_cast<uint16_t>(Load16(p));
        if (old == symbol) break;
        ReleaseSymbol(old);
        Store16(p, symbol);
        HoldSymbol(symbol);
        break;
      }
      case 52: {
        uint32_t typeWord;
        VX_INLINE(typeWord);
        NativeType* type = console::FromAddr<NativeType>(typeWord);
        VX_NONNULL(type);
        VX_NEED(2);
        const uint32_t source = stack[sp--];
        const uint32_t destination = stack[sp--];
        const uint32_t size = type->GetValueSize() > 0 ? static_cast<uint32_t>(type->GetValueSize()) : 1;
        if (source == 0 || destination == 0) break;
        VX_BOUNDED(sp + 1, destination, size);
        VX_BOUNDED(sp + 2, source, size);
        void* d = console::CheckedAddr(destination, size);
        void* s = console::CheckedAddr(source, size);
        if (d != nullptr && s != nullptr) type->CopyValue(d, s);
        break;
      }
      case 54:
      case 55:
      case 56: {
        VX_NEED(2);
        const uint32_t op = word >> 24;
        const uint32_t width = op == 54 ? 1 : (op == 55 ? 4 : 2);
        const uint32_t source = stack[sp--];
        const uint32_t destination = stack[sp--];
        if (n == 0 || source == 0 || destination == 0) break;
        VX_BOUNDED(sp + 1, destination, n * width);
        VX_BOUNDED(sp + 2, source, n * width);
        uint8_t* d = console::CheckedAddr<uint8_t>(destination, n * width);
        uint8_t* s = console::CheckedAddr<uint8_t>(source, n * width);
        if (d == nullptr || s == nullptr) break;
        if (op == 54) {
          std::memmove(d, s, n);
        } else if (d != s && op == 55) {
          for (uint32_t i = 0; i < n; ++i) {
            const uint32_t reference = Load32(s + i * 4);
            Store32(d + i * 4, reference);
            Barrier(reference);
          }
        } else if (d != s) {
          for (uint32_t i = 0; i < n; ++i) {
            const auto symbol = static_cast<uint16_t>(Load16(s + i * 2));
            const auto old = static_cast<uint16_t>(Load16(d + i * 2));
            if (symbol == old) continue;
            ReleaseSymbol(old);
            Store16(d + i * 2, symbol);
            HoldSymbol(symbol);
          }
        }
        break;
      }
      case 59: {
        uint32_t typeWord;
        VX_INLINE(typeWord);
        NativeType* type = console::FromAddr<NativeType>(typeWord);
        VX_NONNULL(type);
        VX_NEED(2);
        const uint32_t source = stack[sp--];
        const uint32_t destination = stack[sp--];
        const uint32_t size = type->GetValueSize() > 0 ? static_cast<uint32_t>(type->GetValueSize()) : 0;
        const uint64_t total = uint64_t{size} * n;
        if (n == 0 || source == 0 || destination == 0) break;
        VX_BOUNDED(sp + 1, destination, total);
        VX_BOUNDED(sp + 2, source, total);
        if (total > 0xFFFFFFFFu || source == destination) break;
        auto* d = console::CheckedAddr<uint8_t>(destination, static_cast<uint32_t>(total ? total : 1));
        auto* s = console::CheckedAddr<uint8_t>(source, static_cast<uint32_t>(total ? total : 1));
        if (d == nullptr || s == nullptr) break;
        for (uint32_t i = 0; i < n; ++i) type->CopyValue(d + i * size, s + i * size);
        break;
      }

      // Integer arithmetic.
      case 61:
        VX_NEED(1);
        stack[sp] = 0u - stack[sp];
        VX_VALUE(sp);
        break;
      case 62:
        VX_NEED(2);
        --sp;
        stack[sp] += stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 63:
        VX_NEED(2);
        --sp;
        stack[sp] -= stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 64:
        VX_NEED(2);
        --sp;
        stack[sp] *= stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 65:
        VX_NEED(2);
        --sp;
        stack[sp] = static_cast<uint32_t>(
            Divide(static_cast<int32_t>(stack[sp]), static_cast<int32_t>(stack[sp + 1])));
        VX_VALUE(sp);
        break;
      case 66:
        VX_NEED(2);
        --sp;
        stack[sp] = static_cast<uint32_t>(
            Remainder(static_cast<int32_t>(stack[sp]), static_cast<int32_t>(stack[sp + 1])));
        VX_VALUE(sp);
        break;
      case 67:
        VX_NEED(2);
        --sp;
        stack[sp] = static_cast<int32_t>(stack[sp]) < static_cast<int32_t>(stack[sp + 1]);
        VX_VALUE(sp);
        break;
      case 68:
        VX_NEED(2);
        --sp;
        stack[sp] = static_cast<int32_t>(stack[sp]) <= static_cast<int32_t>(stack[sp + 1]);
        VX_VALUE(sp);
        break;
      case 69:
        VX_NEED(2);
        --sp;
        stack[sp] = stack[sp] == stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 70:
        VX_NEED(2);
        --sp;
        stack[sp] = (stack[sp] & 0xFF) == (stack[sp + 1] & 0xFF);
        VX_VALUE(sp);
        break;

      // Float arithmetic.
      case 71:
        VX_NEED(1);
        stack[sp] = FromFloat(-AsFloat(stack[sp]));
        VX_VALUE(sp);
        break;
      case 72:
        VX_NEED(2);
        --sp;
        stack[sp] = FromFloat(AsFloat(stack[sp]) + AsFloat(stack[sp + 1]));
        VX_VALUE(sp);
        break;
      case 73:
        VX_NEED(2);
        --sp;
        stack[sp] = FromFloat(AsFloat(stack[sp]) - AsFloat(stack[sp + 1]));
        VX_VALUE(sp);
        break;
      case 74:
        VX_NEED(2);
        --sp;
        stack[sp] = FromFloat(AsFloat(stack[sp]) * AsFloat(stack[sp + 1]));
        VX_VALUE(sp);
        break;
      case 75:
        VX_NEED(2);
        --sp;
        stack[sp] = FromFloat(FloatDivide(AsFloat(stack[sp]), AsFloat(stack[sp + 1])));
        VX_VALUE(sp);
        break;
      case 76:
        VX_NEED(2);
        --sp;
        stack[sp] = AsFloat(stack[sp]) < AsFloat(stack[sp + 1]);
        VX_VALUE(sp);
        break;
      case 77:
        VX_NEED(2);
        --sp;
        stack[sp] = AsFloat(stack[sp]) <= AsFloat(stack[sp + 1]);
        VX_VALUE(sp);
        break;
      case 78:
        VX_NEED(2);
        --sp;
        stack[sp] = AsFloat(stack[sp]) == AsFloat(stack[sp + 1]);
        VX_VALUE(sp);
        break;
      case 79:
        VX_NEED(2);
        --sp;
        stack[sp] = (stack[sp] & 0xFFFF) == (stack[sp + 1] & 0xFFFF);
        VX_VALUE(sp);
        break;

      // Logic and bits.
      case 80:
        VX_NEED(1);
        stack[sp] = (stack[sp] & 0xFF) == 0;
        VX_VALUE(sp);
        break;
      case 81:
        VX_NEED(2);
        --sp;
        stack[sp] = (stack[sp] & 0xFF) != 0 && (stack[sp + 1] & 0xFF) != 0;
        VX_VALUE(sp);
        break;
      case 82:
        VX_NEED(2);
        --sp;
        stack[sp] = (stack[sp] & 0xFF) != 0 || (stack[sp + 1] & 0xFF) != 0;
        VX_VALUE(sp);
        break;
      case 83:
        VX_NEED(2);
        --sp;
        stack[sp] = ((stack[sp] & 0xFF) != 0) != ((stack[sp + 1] & 0xFF) != 0);
        VX_VALUE(sp);
        break;
      case 84:
        VX_NEED(2);
        --sp;
        stack[sp] &= stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 85:
        VX_NEED(2);
        --sp;
        stack[sp] |= stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 86:
        VX_NEED(2);
        --sp;
        stack[sp] ^= stack[sp + 1];
        VX_VALUE(sp);
        break;
      case 87:
        VX_NEED(2);
        --sp;
        stack[sp] <<= (stack[sp + 1] & 31);
        VX_VALUE(sp);
        break;
      case 88:
        VX_NEED(2);
        --sp;
        stack[sp] = static_cast<uint32_t>(static_cast<int32_t>(stack[sp]) >> (stack[sp + 1] & 31));
        VX_VALUE(sp);
        break;
      case 89:
        VX_NEED(1);
        stack[sp] = ~stack[sp];
        VX_VALUE(sp);
        break;

      // Conversions.
      case 90:
        VX_NEED(1);
        stack[sp] = static_cast<uint32_t>(FloatToInt32(AsFloat(stack[sp])));
        VX_VALUE(sp);
        break;
      case 91:
        VX_NEED(1);
        stack[sp] = AsFloat(stack[sp]) != 0.0f;
        VX_VALUE(sp);
        break;
      case 92:
        VX_NEED(1);
        stack[sp] = FromFloat(static_cast<float>(static_cast<int32_t>(stack[sp])));
        VX_VALUE(sp);
        break;
      case 93:
        VX_NEED(1);
        stack[sp] = stack[sp] != 0;
        VX_VALUE(sp);
        break;
      case 94:
        VX_NEED(1);
        stack[sp] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(stack[sp] & 0xFF)));
        VX_VALUE(sp);
        break;
      case 95:
        VX_NEED(1);
        stack[sp] = FromFloat(static_cast<float>(static_cast<int8_t>(stack[sp] & 0xFF)));
        VX_VALUE(sp);
        break;
      case 96: {
        VX_NEED(1);
        const auto symbol = static_cast<uint16_t>(stack[sp]);
        stack[sp] = symbol == 0 ? 0 : static_cast<uint32_t>(TextToInt(SymbolText(symbol)));
        VX_VALUE(sp);
        break;
      }
      case 97: {
        VX_NEED(1);
        const auto symbol = static_cast<uint16_t>(stack[sp]);
        stack[sp] = FromFloat(symbol == 0 ? 0.0f : static_cast<float>(std::strtod(SymbolText(symbol), nullptr)));
        VX_VALUE(sp);
        break;
      }
      case 98:
        VX_NEED(1);
        stack[sp] = (stack[sp] & 0xFFFF) != 0;
        VX_VALUE(sp);
        break;

      // Jumps.
      case 99:
      case 100: {
        if (word >> 24 == 100) {
          VX_NEED(1);
          if ((stack[sp--] & 0xFF) != 0) break;
        }
        const int64_t target = int64_t{pc} + (static_cast<int32_t>(word << 8) >> 8);
        if (target < 0 || target > codeWords) VX_FAULT("a jump leaves the code");
        pc = static_cast<uint32_t>(target);
        break;
      }

      // Native call on the object on top.
      case 101: {
        uint32_t fnWord;
        VX_INLINE(fnWord);
        ScriptFunction* f = console::FromAddr<ScriptFunction>(fnWord);
        VX_NONNULL(f);
        const ScriptFunctionDecl* decl = f->declaration.get();
        VX_NONNULL(decl);
        VX_NEED(1 + CallSlots(decl));
        if (!addressesInBounds(decl, sp - 1, true)) goto failed;
        if (!ValueTargetInBounds(decl, stack[sp], lower[sp], upper[sp])) {
          VX_FAULT("a value address lies outside its block");
        }
        if (f->IsLatent()) VX_FAULT("a latent native called as an ordinary one");
        void* object = NativeTarget(decl, stack[sp--]);
        sp -= decl->GetParameterCount();
        int32_t* arguments = reinterpret_cast<int32_t*>(stack + sp + 1);
        void* result = nullptr;
        bool callIt = object != nullptr && f->nativeCallback != nullptr;
        if (decl->ReturnsValue()) {
          result = console::CheckedAddr(stack[sp--], ResultWidth(decl));
          if (result == nullptr) callIt = false;
        }
        if (!callIt) break;
        save();
        f->nativeCallback(static_cast<ScriptObject*>(object), decl->GetParameterCount(), arguments, result);
        if (frame->stopped) return 1;
        if (!reload()) return 1;
        break;
      }

      // Calls: the implementation and the target object, then the call.
      case 102:
      case 103:
      case 104:
      case 105:
      case 106:
      case 108:
      case 109:
      case 110:
      case 111:
      case 112:
      case 114:
      case 115:
      case 116:
      case 117:
      case 118: {
        const uint32_t op = word >> 24;
        const uint32_t form = op < 108 ? op - 102 : (op < 114 ? op - 108 : op - 114);  // 0..4 as 102..106
        ScriptFunction* implementation = nullptr;
        const ScriptFunctionDecl* decl = nullptr;
        ScriptObject* target = self;
        if (form == 0 || form == 3) {
          uint32_t fnWord;
          VX_INLINE(fnWord);
          implementation = console::FromAddr<ScriptFunction>(fnWord);
          VX_NONNULL(implementation);
          decl = implementation->declaration.get();
          VX_NONNULL(decl);
        } else {
          uint32_t classWord = 0;
          if (form == 1) VX_INLINE(classWord);
          uint32_t declWord;
          VX_INLINE(declWord);
          decl = console::FromAddr<ScriptFunctionDecl>(declWord);
          VX_NONNULL(decl);
          const ScriptClass* cls = self->GetClass();
          if (form == 1) {
            cls = console::FromAddr<ScriptClass>(classWord);
            VX_NONNULL(cls);
          }
          if (form != 4) implementation = cls ? cls->GetImplementation(decl->slot, self->GetState()) : nullptr;
        }
        if (form >= 3) {
          VX_NEED(1);
          target = AsObject(stack[sp--]);
          if (target != nullptr && target->GetInstanceData() == nullptr) target = nullptr;
          if (target != nullptr && form == 4 && target->GetClass() != nullptr) {
            implementation = target->GetClass()->GetImplementation(decl->slot, target->GetState());
          }
        }
        if (implementation != nullptr && !implementation->declaration) implementation = nullptr;
        if (implementation == nullptr || target == nullptr) {
          if (!dropCall(decl)) VX_FAULT("value stack underflow");
        } else if (op < 108) {
          const int32_t goOn = call(target, implementation);
          if (goOn < 0) goto failed;
          if (goOn == 0) return 1;
          break;
        } else if (const int32_t started = child(target, implementation); started <= 0) {
          if (started < 0) goto failed;
          return 1;
        }
        if (op < 108) break;
        if (op < 114) return yield();
        if (frame->stopped) return yield();
        break;
      }

      // Latent native calls on the object on top.
      case 107:
      case 113: {
        uint32_t fnWord;
        VX_INLINE(fnWord);
        ScriptFunction* f = console::FromAddr<ScriptFunction>(fnWord);
        VX_NONNULL(f);
        const ScriptFunctionDecl* decl = f->declaration.get();
        VX_NONNULL(decl);
        VX_NEED(1 + CallSlots(decl));
        if (!addressesInBounds(decl, sp - 1, false)) goto failed;
        if (!ValueTargetInBounds(decl, stack[sp], lower[sp], upper[sp])) {
          VX_FAULT("a value address lies outside its block");
        }
        if (f->nativeCallback != nullptr && !f->IsLatent()) VX_FAULT("an ordinary native called as a latent one");
        void* object = NativeTarget(decl, stack[sp--]);
        sp -= decl->GetParameterCount();
        int32_t* arguments = reinterpret_cast<int32_t*>(stack + sp + 1);
        if (decl->ReturnsValue()) --sp;  // a latent native delivers no result
        if (object != nullptr && f->nativeCallback != nullptr) {
          if (exec->CountChildren() >= kMaxChildrenPerExec) VX_FAULT("too many children");
          save();
          ScriptTask* task = AsLatent(f->nativeCallback)(static_cast<ScriptObject*>(object),
                                                         decl->GetParameterCount(), arguments);
          if (task != nullptr) {
            task->Update(0.0f);
            exec->AddChild(task);
          }
          if (!reload()) return 1;
        }
        if (word >> 24 == 107) return yield();
        if (frame->stopped) return yield();
        break;
      }

      // Start a function on self as a child; wait for it when n is 0.
      case 119: {
        uint32_t fnWord;
        VX_INLINE(fnWord);
        ScriptFunction* f = console::FromAddr<ScriptFunction>(fnWord);
        if (f != nullptr && f->declaration) {
          const int32_t started = child(self, f);
          if (started < 0) goto failed;
          if (started == 0) return 1;
        }
        if (n == 0) return yield();
        if (frame->stopped) return yield();
        break;
      }

      // Branch into a child that continues here; the parent skips n words.
      case 120:
      case 121: {
        if (uint64_t{pc} + n > codeWords) VX_FAULT("a branch skips past the end of the code");
        if (GetActiveExecDepth() >= kMaxChildNesting) VX_FAULT("child calls nested too deeply");
        if (exec->CountChildren() >= kMaxChildrenPerExec) VX_FAULT("too many children");
        save();
        ScriptExec* branch = new ScriptExec(frame);
        if (branch == nullptr) VX_FAULT("no memory for a branch");
        exec->AddChild(branch);
        branch->Update(0.0f);
        if (!reload()) return 1;
        pc += n;
        if (word >> 24 == 120) return yield();
        if (frame->stopped) return yield();
        break;
      }

      case 122:  // join: wait here until every child has ended
        if (!exec->HasChildren()) {
          save();
          return 1;
        }
        --pc;
        return yield();
      case 123:
        save();
        return 1;
      case 124:
        return yield();
      case 125: {
        VX_NEED(1);
        const uint8_t state = static_cast<uint8_t>(stack[sp--]);
        save();
        self->SetState(state);
        return 1;
      }
      case 126: {
        VX_NEED(1);
        if (stack[sp] == 0) break;
        const auto name = static_cast<uint16_t>(n);
        ScriptObject* object = AsObject(stack[sp]);
        const ScriptClass* cls = object ? object->GetClass() : nullptr;
        bool found = false;
        for (int depth = 0; name != 0 && cls != nullptr && depth < ScriptClass::kMaxChainDepth;
             ++depth, cls = cls->GetParent()) {
          if (cls->GetName().GetKey().GetIndex() == name) {
            found = true;
            break;
          }
        }
        if (!found) stack[sp] = 0;
        break;
      }
      case 128: {
        VX_NEED(1);
        exec->AddSleep(AsFloat(stack[sp--]));
        if (exec->GetSleepTime() > 0.0f) return yield();
        break;
      }

      default:  // 0, the opcodes without an effect, and 129-255
        break;
    }
  }

failed:
  save();
  return Fault(function, self, fault);

#undef VX_FAULT
#undef VX_NEED
#undef VX_ROOM
#undef VX_LOCAL
#undef VX_INSTANCE
#undef VX_INLINE
#undef VX_NONNULL
#undef VX_PUSH
#undef VX_VALUE
#undef VX_BOUNDED
}

}  // namespace vrk
