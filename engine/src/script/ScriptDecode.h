// The decoded form of a function's code, which the interpreter runs instead
// of the code words themselves. It is made once per function, at its first
// run, and kept by the code's address until the class that owns the code
// frees it (ScriptDecodedCode::Forget).
//
// There is one entry per code word, at the word's own index, and one more
// past the last word that ends the run (the program counter ran off the
// end). So the program counter, the instruction count, fault reports and a
// saved frame's pc mean what they mean for the code words. An entry holds:
//   - a kind: the word's opcode (opcodes without an effect decode as nop),
//     or a fused form of a run of instructions starting at this word;
//   - the word itself (for a fused form over a local, the end of the
//     local's word instead: its offset + 4), and one pre-resolved operand:
//     a constant's value, a jump's target index (kNoTarget when it leaves
//     the code), an indexed form's bound, or the end of a second local's
//     word.
// Fused forms run the instructions of their run in one step where every
// check the instructions make passes where it starts; otherwise the first
// instruction runs alone, so a fault is reported where separate
// instructions report it. Words inside a run keep their own entries, for
// jumps that land there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/ScriptClass.h"
#include "script/ScriptOpcodes.h"

namespace vrk {

// The families of fused forms: the words each covers.
enum class ScriptFusedFamily : uint8_t {
  kNone,
  kStepLocal,       // lea.l n; ldl n; imm k; add|sub; st  (n += k)
  kSameLocal,       // lea.l n; ldl n  (n != 0: an update of the local follows)
  kLocalImm,        // ldl n; imm k; <op>
  kImm,             // imm k; <op>
  kBinaryStore,     // <op>; st
  kLocalImmBranch,  // ldl n; imm k; <compare>; [not]; jz
  kCompareBranch,   // <compare>; [not]; jz
  kNotBranch,       // not; jz
  kInstIndexLoad,   // lea.i a; ldl i; bound n; ldx[.b|.h|.w]  (a[i], 0 past the end)
  kInstIndex,       // lea.i a; ldl i; bound n; leax w  (&a[i], 0 past the end)
  kLocalIndexLoad,  // lea.l a; ldl i; bound n; ldx[.b|.h|.w]
  kLocalIndex,      // lea.l a; ldl i; bound n; leax w
  kAddressLocalImm,  // lea.l a; ldl n; imm k; add|sub  (&a and n + k: a call's result and argument)
  kAddressLocalImmCall,  // lea.l a; ldl n; imm k; add|sub; call f  (a = f(n + k))
  kReturnLocal,     // ldl 0; ldl n; st; ret  (return n)
  kBinaryStoreReturn,  // <op>; st; ret  (return the operation's result)
  kReturnLocals,    // ldl 0; ldl a; ldl b; <op>; st; ret  (return a <op> b)
};

// X(name, family, operation, with a not)
#define VX_SCRIPT_FUSED(X)                                  \
  X(StepLocal, kStepLocal, kNop, false)                     \
  X(SameLocal, kSameLocal, kNop, false)                     \
  X(LocalImmAdd, kLocalImm, kAdd, false)                    \
  X(LocalImmSub, kLocalImm, kSub, false)                    \
  X(LocalImmMul, kLocalImm, kMul, false)                    \
  X(LocalImmAnd, kLocalImm, kAnd, false)                    \
  X(LocalImmOr, kLocalImm, kOr, false)                      \
  X(LocalImmXor, kLocalImm, kXor, false)                    \
  X(LocalImmShl, kLocalImm, kShiftLeft, false)              \
  X(LocalImmSar, kLocalImm, kShiftRight, false)             \
  X(LocalImmEq, kLocalImm, kEqual, false)                   \
  X(LocalImmLt, kLocalImm, kLess, false)                    \
  X(LocalImmLe, kLocalImm, kLessEqual, false)               \
  X(ImmAdd, kImm, kAdd, false)                              \
  X(ImmSub, kImm, kSub, false)                              \
  X(ImmMul, kImm, kMul, false)                              \
  X(ImmAnd, kImm, kAnd, false)                              \
  X(ImmOr, kImm, kOr, false)                                \
  X(ImmXor, kImm, kXor, false)                              \
  X(ImmShl, kImm, kShiftLeft, false)                        \
  X(ImmSar, kImm, kShiftRight, false)                       \
  X(ImmEq, kImm, kEqual, false)                             \
  X(ImmLt, kImm, kLess, false)                              \
  X(ImmLe, kImm, kLessEqual, false)                         \
  X(AddStore, kBinaryStore, kAdd, false)                    \
  X(SubStore, kBinaryStore, kSub, false)                    \
  X(MulStore, kBinaryStore, kMul, false)                    \
  X(AndStore, kBinaryStore, kAnd, false)                    \
  X(OrStore, kBinaryStore, kOr, false)                      \
  X(XorStore, kBinaryStore, kXor, false)                    \
  X(ShlStore, kBinaryStore, kShiftLeft, false)              \
  X(SarStore, kBinaryStore, kShiftRight, false)             \
  X(FloatAddStore, kBinaryStore, kFloatAdd, false)          \
  X(FloatSubStore, kBinaryStore, kFloatSub, false)          \
  X(FloatMulStore, kBinaryStore, kFloatMul, false)          \
  X(LocalImmEqJump, kLocalImmBranch, kEqual, false)         \
  X(LocalImmLtJump, kLocalImmBranch, kLess, false)          \
  X(LocalImmLeJump, kLocalImmBranch, kLessEqual, false)     \
  X(LocalImmEqNotJump, kLocalImmBranch, kEqual, true)       \
  X(LocalImmLtNotJump, kLocalImmBranch, kLess, true)        \
  X(LocalImmLeNotJump, kLocalImmBranch, kLessEqual, true)   \
  X(EqJump, kCompareBranch, kEqual, false)                  \
  X(LtJump, kCompareBranch, kLess, false)                   \
  X(LeJump, kCompareBranch, kLessEqual, false)              \
  X(FloatEqJump, kCompareBranch, kFloatEqual, false)        \
  X(FloatLtJump, kCompareBranch, kFloatLess, false)         \
  X(FloatLeJump, kCompareBranch, kFloatLessEqual, false)    \
  X(EqNotJump, kCompareBranch, kEqual, true)                \
  X(LtNotJump, kCompareBranch, kLess, true)                 \
  X(LeNotJump, kCompareBranch, kLessEqual, true)            \
  X(FloatEqNotJump, kCompareBranch, kFloatEqual, true)      \
  X(FloatLtNotJump, kCompareBranch, kFloatLess, true)       \
  X(FloatLeNotJump, kCompareBranch, kFloatLessEqual, true)  \
  X(NotJump, kNotBranch, kNot, false)                       \
  X(InstIndexLoad8, kInstIndexLoad, kLoadIndexed8, false)   \
  X(InstIndexLoad16, kInstIndexLoad, kLoadIndexed16, false) \
  X(InstIndexLoad, kInstIndexLoad, kLoadIndexed, false)     \
  X(InstIndexLoadWord, kInstIndexLoad, kLoadIndexedWord, false) \
  X(InstIndex, kInstIndex, kIndexAddress, false)            \
  X(LocalIndexLoad8, kLocalIndexLoad, kLoadIndexed8, false) \
  X(LocalIndexLoad16, kLocalIndexLoad, kLoadIndexed16, false) \
  X(LocalIndexLoad, kLocalIndexLoad, kLoadIndexed, false)   \
  X(LocalIndexLoadWord, kLocalIndexLoad, kLoadIndexedWord, false) \
  X(LocalIndex, kLocalIndex, kIndexAddress, false)          \
  X(AddressLocalImmAdd, kAddressLocalImm, kAdd, false)      \
  X(AddressLocalImmSub, kAddressLocalImm, kSub, false)      \
  X(ReturnLocal, kReturnLocal, kNop, false)                 \
  X(AddStoreReturn, kBinaryStoreReturn, kAdd, false)        \
  X(SubStoreReturn, kBinaryStoreReturn, kSub, false)        \
  X(MulStoreReturn, kBinaryStoreReturn, kMul, false)        \
  X(AndStoreReturn, kBinaryStoreReturn, kAnd, false)        \
  X(OrStoreReturn, kBinaryStoreReturn, kOr, false)          \
  X(XorStoreReturn, kBinaryStoreReturn, kXor, false)        \
  X(FloatAddStoreReturn, kBinaryStoreReturn, kFloatAdd, false) \
  X(FloatSubStoreReturn, kBinaryStoreReturn, kFloatSub, false) \
  X(FloatMulStoreReturn, kBinaryStoreReturn, kFloatMul, false) \
  X(AddReturnLocals, kReturnLocals, kAdd, false)               \
  X(SubReturnLocals, kReturnLocals, kSub, false)               \
  X(MulReturnLocals, kReturnLocals, kMul, false)               \
  X(AndReturnLocals, kReturnLocals, kAnd, false)               \
  X(OrReturnLocals, kReturnLocals, kOr, false)                 \
  X(XorReturnLocals, kReturnLocals, kXor, false)               \
  X(FloatAddReturnLocals, kReturnLocals, kFloatAdd, false)     \
  X(FloatSubReturnLocals, kReturnLocals, kFloatSub, false)     \
  X(FloatMulReturnLocals, kReturnLocals, kFloatMul, false)    \
  X(AddressLocalImmAddCall, kAddressLocalImmCall, kAdd, false) \
  X(AddressLocalImmSubCall, kAddressLocalImmCall, kSub, false)

// Entry kinds: 0-128 the opcodes, then the end, then the fused forms.
constexpr uint16_t kScriptKindEnd = kScriptOpCount;
enum class ScriptFused : uint16_t {
  kFirst = kScriptKindEnd,  // (the end's own kind)
#define VX_FUSED_ENUM(name, family, op, withNot) k##name,
  VX_SCRIPT_FUSED(VX_FUSED_ENUM)
#undef VX_FUSED_ENUM
      kPastLast
};
constexpr uint16_t ToKind(ScriptFused f) { return static_cast<uint16_t>(f); }
constexpr uint32_t kScriptKindCount = ToKind(ScriptFused::kPastLast);

struct ScriptFusedInfo {
  ScriptFusedFamily family;
  ScriptOp op;
  bool withNot;
};
inline constexpr ScriptFusedInfo kScriptFused[kScriptKindCount - kScriptKindEnd - 1] = {
#define VX_FUSED_INFO(name, family, op, withNot) {ScriptFusedFamily::family, ScriptOp::op, withNot},
    VX_SCRIPT_FUSED(VX_FUSED_INFO)
#undef VX_FUSED_INFO
};

// The fused form of a kind; family kNone for an opcode or the end.
constexpr ScriptFusedInfo ScriptFusedOf(uint16_t kind) {
  if (kind <= kScriptKindEnd || kind >= kScriptKindCount) return {ScriptFusedFamily::kNone, ScriptOp::kNop, false};
  return kScriptFused[kind - kScriptKindEnd - 1];
}

// The code words a kind's run covers (1 for an opcode and the end).
constexpr uint32_t ScriptKindLength(uint16_t kind) {
  const ScriptFusedInfo f = ScriptFusedOf(kind);
  switch (f.family) {
    case ScriptFusedFamily::kStepLocal: return 5;
    case ScriptFusedFamily::kSameLocal: return 2;
    case ScriptFusedFamily::kLocalImm: return 3;
    case ScriptFusedFamily::kImm: return 2;
    case ScriptFusedFamily::kBinaryStore: return 2;
    case ScriptFusedFamily::kLocalImmBranch: return f.withNot ? 5 : 4;
    case ScriptFusedFamily::kCompareBranch: return f.withNot ? 3 : 2;
    case ScriptFusedFamily::kNotBranch: return 2;
    case ScriptFusedFamily::kInstIndexLoad: case ScriptFusedFamily::kInstIndex:
    case ScriptFusedFamily::kLocalIndexLoad: case ScriptFusedFamily::kLocalIndex:
    case ScriptFusedFamily::kReturnLocal: case ScriptFusedFamily::kAddressLocalImm:
      return 4;
    case ScriptFusedFamily::kBinaryStoreReturn: return 3;
    case ScriptFusedFamily::kAddressLocalImmCall: return 5;  // and the call's inline word
    case ScriptFusedFamily::kReturnLocals: return 6;
    default: return 1;
  }
}

// A jump's pre-resolved operand when its target lies outside the code.
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

// One entry: its handler's address (null until threaded), its word and its
// operand, side by side, so that a dispatch reads them through one pointer.
struct ScriptDecodedEntry {
  const void* handler;
  uint32_t word;
  uint32_t operand;
};

// What a frame of one function needs, worked out once with the function's
// decoded code, so that a call does not walk the function's types.
struct ScriptFramePlan {
  // A parameter's place in the frame data, as a direct frame copies it.
  struct Param {
    uint16_t offset;
    uint8_t width;   // 1 or 4
    uint8_t object;  // an object reference (shaded while a collection marks)
  };

  // The frame data is made by a copy of the start image (zeros and the
  // locals' constants), the result address and the parameter copies alone:
  // every parameter is a value or a reference, every local is made without
  // a call, nothing lies outside the frame data or over another value, and
  // nothing is attached.
  bool direct = false;
  bool returns = false;    // word 0 holds the result address
  bool byAddress = false;  // a parameter is passed by address (calls check its block)
  bool releases = false;   // a parameter or local holds something to release at the end
  bool plainParams = false;  // words side by side from param[0].offset, no reference among them
  bool storesResult = false;  // returns, and the frame data holds word 0 for the result address
  uint16_t params = 0;
  uint32_t resultSize = 0;  // bytes of the result type
  // A kind-2 frame's area: the value stack with its bounds (stackBytes),
  // then the frame data; in all areaBytes, a multiple of 16.
  uint32_t stackBytes = 0;
  uint32_t areaBytes = 0;
  uint32_t imageWords = 0;  // 8-byte words of the image
  uint8_t imageBlocks = 0;  // 1 or 2: the image copied as that many 16-byte blocks (0: by words)
  const Param* param = nullptr;    // params entries, for a direct frame
  const uint8_t* image = nullptr;  // the frame data's start, for a direct frame
  // A direct frame's record (ScriptFrame) with its area in the scratchpad,
  // as far as the function fixes it (kind, pc, function, slots); a call
  // copies it and writes the rest (script/ScriptFrameMemory.h).
  static constexpr uint32_t kFrameRecordBytes = 64;
  alignas(16) uint8_t frameRecord[kFrameRecordBytes] = {};
};

// What the interpreter runs of one function's decoded code.
struct ScriptDecodedRun {
  const uint32_t* code = nullptr;  // the code it was decoded from
  uint32_t count = 0;
  const ScriptFunction* function = nullptr;  // the function whose frames the plan describes
  const ScriptDecodedEntry* entries = nullptr;
  const ScriptFramePlan* plan = nullptr;
};

class ScriptDecodedCode {
 public:
  // Decodes words [0, count) of code; null when there is no memory for it.
  static ScriptDecodedCode* Decode(const uint32_t* code, uint32_t count);
  static void Free(ScriptDecodedCode* decoded);

  // The decoded form of function's code, decoded at the first ask, threaded
  // with the interpreter's handler of each kind and kept by the code's
  // address, with the plan of the function's frames; null when there is no
  // memory for it. What it points to holds until the next call.
  static const ScriptDecodedRun* Find(const ScriptFunction* function, const void* const* handlerOfKind);
  // Drops the decoded form of code (the code is about to be freed).
  static void Forget(const uint32_t* code);

  // Whether this was decoded from that code.
  bool Matches(const uint32_t* code, uint32_t count) const { return code_ == code && count_ == count; }
  uint32_t WordCount() const { return count_; }
  // Entries 0..WordCount() (the last one ends the run).
  uint16_t KindAt(uint32_t i) const { return kinds_[i]; }
  const ScriptDecodedEntry* Words() const { return entries_; }

  // The handler addresses the interpreter runs, one per entry: written
  // from its table of one address per kind.
  void Thread(const void* const* handlerOfKind);

  // Works out the plan of function's frames (function runs this code).
  void Plan(const ScriptFunction& function);
  const ScriptFramePlan& GetPlan() const { return plan_; }
  const ScriptFunction* PlannedFor() const { return planned_; }

 private:
  ScriptDecodedCode() = default;
  static const ScriptDecodedRun* FindSlow(const ScriptFunction* function, const void* const* handlerOfKind);

  const uint32_t* code_ = nullptr;
  uint32_t count_ = 0;
  ScriptDecodedEntry* entries_ = nullptr;
  uint16_t* kinds_ = nullptr;
  const ScriptFunction* planned_ = nullptr;
  ScriptFramePlan plan_;
  std::vector<ScriptFramePlan::Param> params_;
  std::vector<uint8_t> image_;
};

// The recently run decoded forms by the code's address (blocks of code are
// 16-byte aligned), so that a call finds its function's in a few
// instructions.
struct ScriptDecodedCache {
  static constexpr uint32_t kSize = 256;
  static ScriptDecodedRun s_recent[kSize];
  static uint32_t SlotOf(const uint32_t* code) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code) >> 4) & (kSize - 1);
  }
};

// Always inline: every call looks its callee up, and the interpreter's
// loop is too large for the compiler to inline it there by itself.
[[gnu::always_inline]] inline const ScriptDecodedRun* ScriptDecodedCode::Find(const ScriptFunction* function,
                                                                            const void* const* handlerOfKind) {
  const uint32_t* code = function->code.get();
  const ScriptDecodedRun* recent = &ScriptDecodedCache::s_recent[ScriptDecodedCache::SlotOf(code)];
  if (__builtin_expect(recent->code == code && recent->count == function->codeWords && recent->function == function, 1)) {
    return recent;
  }
  return FindSlow(function, handlerOfKind);
}

}  // namespace vrk
