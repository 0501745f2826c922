// The script opcodes: one list that the interpreter, the loader's verifier
// and fix-ups, the disassembler and the assembler all expand.
//
// A code word is the opcode in its top 8 bits and an operand in the low 24.
// For each opcode the list gives:
//   - its number and an identifier (ScriptOp::k<Id>);
//   - its mnemonic in the assembler's text (null for the opcodes without an
//     effect, which the text writes as "op N");
//   - what the 24-bit operand holds (ScriptOperand);
//   - the inline words that follow the code word and the fix-up kind that
//     must write each (ScriptInline);
//   - its stack effect: the slots it takes and leaves; calls also take the
//     argument slots of the function they call (the "call args" column);
//   - the interpreter's handler group that runs it (ScriptGroupOf).
// Opcodes 129-255 have no effect.
#pragma once
#include <cstdint>

namespace vrk {

// What the 24-bit operand of a code word holds.
enum class ScriptOperand : uint8_t {
  kNone,      // nothing
  kImm,       // a signed 24-bit value
  kByte,      // an unsigned 8-bit value
  kShort,     // an unsigned 16-bit value (a symbol index after fix-up kind 0)
  kLocal,     // a byte offset into the frame data
  kInstance,  // a byte offset into self's instance data
  kMember,    // a byte offset into the instance data of the object on top
  kCount,     // an element or byte count
  kJump,      // a signed word offset from the next word
  kSkip,      // an unsigned word count skipped by the parent
  kFlag,      // 0: wait for the started child
  kSymbol,    // a symbol index (written by fix-up kind 1)
};

// The inline words after the code word, and what writes them.
enum class ScriptInline : uint8_t {
  kNone,            // none
  kLiteral,         // one literal word, no fix-up
  kNativeType,      // a native type, fix-up kind 3
  kFunction,        // a function entry, fix-up kind 5
  kFunctionOrNull,  // a function entry (fix-up kind 5), or 0 left unwritten
  kDeclaration,     // a function declaration, fix-up kind 4
  kClassDecl,       // a class, then a declaration: both by fix-up kind 7
};

// The interpreter's handler groups.
enum class ScriptGroupOf : uint8_t {
  kNothing,   // no effect
  kStack,     // stack and constants
  kFrame,     // loads from the frame data
  kInstance,  // loads from self's instance data
  kObject,    // members of other objects and class tests
  kIndex,     // indexed loads and bounds
  kStore,     // stores through addresses
  kCopy,      // copies of runs of values
  kArith,     // integer and float arithmetic
  kCompare,   // comparisons
  kLogic,     // logic and bits
  kConvert,   // conversions
  kJump,      // jumps
  kCall,      // calls of script functions and natives
  kExec,      // children, branches, waits and the end of the frame
};

// X(number, Id, mnemonic, operand, inline, takes, leaves, call args, group)
#define VX_SCRIPT_OPCODES(X)                                             \
  X(0, Nop, "nop", kNone, kNone, 0, 0, 0, kNothing)                      \
  X(1, Pop, "pop", kNone, kNone, 1, 0, 0, kStack)                        \
  X(2, Lit, "lit", kNone, kLiteral, 0, 1, 0, kStack)                     \
  X(3, Imm, "imm", kImm, kNone, 0, 1, 0, kStack)                         \
  X(4, Byte, "byte", kByte, kNone, 0, 1, 0, kStack)                      \
  X(5, Short, "short", kShort, kNone, 0, 1, 0, kStack)                   \
  X(6, LoadLocal8, "ldl.b", kLocal, kNone, 0, 1, 0, kFrame)              \
  X(7, LoadLocal16, "ldl.h", kLocal, kNone, 0, 1, 0, kFrame)             \
  X(8, LoadLocal, "ldl", kLocal, kNone, 0, 1, 0, kFrame)                 \
  X(9, LocalAddress, "lea.l", kLocal, kNone, 0, 1, 0, kFrame)            \
  X(10, LoadLocalWord, "ldl.w", kLocal, kNone, 0, 1, 0, kFrame)          \
  X(11, Self, "self", kNone, kNone, 0, 1, 0, kStack)                     \
  X(12, LoadInst8, "ldi.b", kInstance, kNone, 0, 1, 0, kInstance)        \
  X(13, LoadInst16, "ldi.h", kInstance, kNone, 0, 1, 0, kInstance)       \
  X(14, LoadInst, "ldi", kInstance, kNone, 0, 1, 0, kInstance)           \
  X(15, InstAddress, "lea.i", kInstance, kNone, 0, 1, 0, kInstance)      \
  X(16, LoadInstWord, "ldi.w", kInstance, kNone, 0, 1, 0, kInstance)     \
  X(17, LoadMember8, "ldm.b", kMember, kNone, 1, 1, 0, kObject)          \
  X(18, LoadMember16, "ldm.h", kMember, kNone, 1, 1, 0, kObject)         \
  X(19, LoadMember, "ldm", kMember, kNone, 1, 1, 0, kObject)             \
  X(20, MemberAddress, "lea.m", kMember, kNone, 1, 1, 0, kObject)        \
  X(21, LoadMemberWord, "ldm.w", kMember, kNone, 1, 1, 0, kObject)       \
  X(22, Unused22, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(23, Unused23, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(24, Unused24, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(25, Unused25, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(26, Unused26, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(27, LoadIndexed8, "ldx.b", kNone, kNone, 2, 1, 0, kIndex)            \
  X(28, LoadIndexed16, "ldx.h", kNone, kNone, 2, 1, 0, kIndex)           \
  X(29, LoadIndexed, "ldx", kNone, kNone, 2, 1, 0, kIndex)               \
  X(30, IndexAddress, "leax", kCount, kNone, 2, 1, 0, kIndex)            \
  X(31, LoadIndexedWord, "ldx.w", kNone, kNone, 2, 1, 0, kIndex)         \
  X(32, Unused32, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(33, Bound, "bound", kCount, kNone, 2, 2, 0, kIndex)                  \
  X(34, Unused34, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(35, Unused35, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(36, Unused36, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(37, Unused37, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(38, Unused38, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(39, Unused39, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(40, Unused40, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(41, Unused41, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(42, Unused42, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(43, Unused43, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(44, Unused44, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(45, Unused45, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(46, Store8, "st.b", kNone, kNone, 2, 0, 0, kStore)                   \
  X(47, Store, "st", kNone, kNone, 2, 0, 0, kStore)                      \
  X(48, StoreObject, "st.o", kNone, kNone, 2, 0, 0, kStore)              \
  X(49, StoreString, "st.s", kNone, kNone, 2, 0, 0, kStore)              \
  X(50, Unused50, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(51, Unused51, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(52, StoreNative, "st.n", kNone, kNativeType, 2, 0, 0, kStore)        \
  X(53, Unused53, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(54, Copy, "copy", kCount, kNone, 2, 0, 0, kCopy)                     \
  X(55, CopyObjects, "copy.o", kCount, kNone, 2, 0, 0, kCopy)            \
  X(56, CopyStrings, "copy.s", kCount, kNone, 2, 0, 0, kCopy)            \
  X(57, Unused57, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(58, Unused58, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(59, CopyNatives, "copy.n", kCount, kNativeType, 2, 0, 0, kCopy)      \
  X(60, Unused60, nullptr, kNone, kNone, 0, 0, 0, kNothing)              \
  X(61, Neg, "neg", kNone, kNone, 1, 1, 0, kArith)                       \
  X(62, Add, "add", kNone, kNone, 2, 1, 0, kArith)                       \
  X(63, Sub, "sub", kNone, kNone, 2, 1, 0, kArith)                       \
  X(64, Mul, "mul", kNone, kNone, 2, 1, 0, kArith)                       \
  X(65, Div, "div", kNone, kNone, 2, 1, 0, kArith)                       \
  X(66, Mod, "mod", kNone, kNone, 2, 1, 0, kArith)                       \
  X(67, Less, "lt", kNone, kNone, 2, 1, 0, kCompare)                     \
  X(68, LessEqual, "le", kNone, kNone, 2, 1, 0, kCompare)                \
  X(69, Equal, "eq", kNone, kNone, 2, 1, 0, kCompare)                    \
  X(70, EqualByte, "eq.b", kNone, kNone, 2, 1, 0, kCompare)              \
  X(71, FloatNeg, "fneg", kNone, kNone, 1, 1, 0, kArith)                 \
  X(72, FloatAdd, "fadd", kNone, kNone, 2, 1, 0, kArith)                 \
  X(73, FloatSub, "fsub", kNone, kNone, 2, 1, 0, kArith)                 \
  X(74, FloatMul, "fmul", kNone, kNone, 2, 1, 0, kArith)                 \
  X(75, FloatDiv, "fdiv", kNone, kNone, 2, 1, 0, kArith)                 \
  X(76, FloatLess, "flt", kNone, kNone, 2, 1, 0, kCompare)               \
  X(77, FloatLessEqual, "fle", kNone, kNone, 2, 1, 0, kCompare)          \
  X(78, FloatEqual, "feq", kNone, kNone, 2, 1, 0, kCompare)              \
  X(79, StringEqual, "seq", kNone, kNone, 2, 1, 0, kCompare)             \
  X(80, Not, "not", kNone, kNone, 1, 1, 0, kLogic)                       \
  X(81, AndBool, "and.b", kNone, kNone, 2, 1, 0, kLogic)                 \
  X(82, OrBool, "or.b", kNone, kNone, 2, 1, 0, kLogic)                   \
  X(83, XorBool, "xor.b", kNone, kNone, 2, 1, 0, kLogic)                 \
  X(84, And, "and", kNone, kNone, 2, 1, 0, kLogic)                       \
  X(85, Or, "or", kNone, kNone, 2, 1, 0, kLogic)                         \
  X(86, Xor, "xor", kNone, kNone, 2, 1, 0, kLogic)                       \
  X(87, ShiftLeft, "shl", kNone, kNone, 2, 1, 0, kLogic)                 \
  X(88, ShiftRight, "sar", kNone, kNone, 2, 1, 0, kLogic)                \
  X(89, Complement, "com", kNone, kNone, 1, 1, 0, kLogic)                \
  X(90, FloatToInt, "f2i", kNone, kNone, 1, 1, 0, kConvert)              \
  X(91, FloatToBool, "f2b", kNone, kNone, 1, 1, 0, kConvert)             \
  X(92, IntToFloat, "i2f", kNone, kNone, 1, 1, 0, kConvert)              \
  X(93, IntToBool, "i2b", kNone, kNone, 1, 1, 0, kConvert)               \
  X(94, CharToInt, "c2i", kNone, kNone, 1, 1, 0, kConvert)               \
  X(95, CharToFloat, "c2f", kNone, kNone, 1, 1, 0, kConvert)             \
  X(96, StringToInt, "s2i", kNone, kNone, 1, 1, 0, kConvert)             \
  X(97, StringToFloat, "s2f", kNone, kNone, 1, 1, 0, kConvert)           \
  X(98, StringToBool, "s2b", kNone, kNone, 1, 1, 0, kConvert)            \
  X(99, Jump, "jmp", kJump, kNone, 0, 0, 0, kJump)                       \
  X(100, JumpIfZero, "jz", kJump, kNone, 1, 0, 0, kJump)                 \
  X(101, CallNative, "ncall", kNone, kFunction, 1, 0, 1, kCall)          \
  X(102, Call, "call", kNone, kFunction, 0, 0, 1, kCall)                 \
  X(103, CallStatic, "scall", kNone, kClassDecl, 0, 0, 1, kCall)         \
  X(104, CallVirtual, "vcall", kNone, kDeclaration, 0, 0, 1, kCall)      \
  X(105, CallOn, "ocall", kNone, kFunction, 1, 0, 1, kCall)              \
  X(106, CallVirtualOn, "ovcall", kNone, kDeclaration, 1, 0, 1, kCall)   \
  X(107, CallLatent, "latent", kNone, kFunction, 1, 0, 1, kCall)         \
  X(108, Child, "ccall", kNone, kFunction, 0, 0, 1, kCall)               \
  X(109, ChildStatic, "cscall", kNone, kClassDecl, 0, 0, 1, kCall)       \
  X(110, ChildVirtual, "cvcall", kNone, kDeclaration, 0, 0, 1, kCall)    \
  X(111, ChildOn, "cocall", kNone, kFunction, 1, 0, 1, kCall)            \
  X(112, ChildVirtualOn, "covcall", kNone, kDeclaration, 1, 0, 1, kCall) \
  X(113, StartLatent, "platent", kNone, kFunction, 1, 0, 1, kCall)       \
  X(114, Start, "pcall", kNone, kFunction, 0, 0, 1, kCall)               \
  X(115, StartStatic, "pscall", kNone, kClassDecl, 0, 0, 1, kCall)       \
  X(116, StartVirtual, "pvcall", kNone, kDeclaration, 0, 0, 1, kCall)    \
  X(117, StartOn, "pocall", kNone, kFunction, 1, 0, 1, kCall)            \
  X(118, StartVirtualOn, "povcall", kNone, kDeclaration, 1, 0, 1, kCall) \
  X(119, StartSelf, "start", kFlag, kFunctionOrNull, 0, 0, 0, kExec)     \
  X(120, Branch, "branch", kSkip, kNone, 0, 0, 0, kExec)                 \
  X(121, BranchGo, "branchgo", kSkip, kNone, 0, 0, 0, kExec)             \
  X(122, Join, "join", kNone, kNone, 0, 0, 0, kExec)                     \
  X(123, Return, "ret", kNone, kNone, 0, 0, 0, kExec)                    \
  X(124, Yield, "yield", kNone, kNone, 0, 0, 0, kExec)                   \
  X(125, Goto, "goto", kNone, kNone, 1, 0, 0, kExec)                     \
  X(126, Cast, "cast", kSymbol, kNone, 1, 1, 0, kObject)                 \
  X(127, Unused127, nullptr, kNone, kNone, 0, 0, 0, kNothing)            \
  X(128, Sleep, "sleep", kNone, kNone, 1, 0, 0, kExec)

enum class ScriptOp : uint8_t {
#define VX_OP_ENUM(number, id, mnemonic, operand, inl, takes, leaves, args, group) k##id = number,
  VX_SCRIPT_OPCODES(VX_OP_ENUM)
#undef VX_OP_ENUM
};

// The number of opcodes with a place in the list (0-128).
constexpr uint32_t kScriptOpCount = 129;

struct ScriptOpInfo {
  const char* mnemonic;
  ScriptOperand operand;
  ScriptInline inlineWords;
  uint8_t takes;     // stack slots the instruction needs on entry
  uint8_t leaves;    // slots it leaves in their place
  bool callArgs;     // it also takes the callee's argument slots
  ScriptGroupOf group;
};

inline constexpr ScriptOpInfo kScriptOps[kScriptOpCount] = {
#define VX_OP_INFO(number, id, mnemonic, operand, inl, takes, leaves, args, group) \
  {mnemonic, ScriptOperand::operand, ScriptInline::inl, takes, leaves, args != 0, ScriptGroupOf::group},
    VX_SCRIPT_OPCODES(VX_OP_INFO)
#undef VX_OP_INFO
};

// Every entry sits at its own number.
constexpr bool ScriptOpsInOrder() {
  uint32_t expected = 0;
#define VX_OP_CHECK(number, id, mnemonic, operand, inl, takes, leaves, args, group) \
  if (number != expected++) return false;
  VX_SCRIPT_OPCODES(VX_OP_CHECK)
#undef VX_OP_CHECK
  return expected == kScriptOpCount;
}
static_assert(ScriptOpsInOrder(), "the opcode list is in order, one entry per opcode");

constexpr uint8_t ToByte(ScriptOp op) { return static_cast<uint8_t>(op); }
constexpr uint32_t OpWord(ScriptOp op, uint32_t operand = 0) {
  return (uint32_t{ToByte(op)} << 24) | (operand & 0x00FFFFFFu);
}

// The entry of an opcode byte; opcodes past the list have no effect.
constexpr const ScriptOpInfo& ScriptOpInfoOf(uint32_t op) {
  return op < kScriptOpCount ? kScriptOps[op] : kScriptOps[0];
}

// Inline words after the code word.
constexpr uint32_t InlineWordCount(ScriptInline kind) {
  switch (kind) {
    case ScriptInline::kNone: return 0;
    case ScriptInline::kClassDecl: return 2;
    default: return 1;
  }
}

// Fix-up kinds. Kinds 0 and 1 write a code word (a symbol index in the
// operand of the opcode the list gives them); the others write inline words.
constexpr uint16_t kFixupShortSymbol = 0;
constexpr uint16_t kFixupCastSymbol = 1;
constexpr uint16_t kFixupNativeType = 3;
constexpr uint16_t kFixupDeclaration = 4;
constexpr uint16_t kFixupFunction = 5;
constexpr uint16_t kFixupBuiltIn = 6;
constexpr uint16_t kFixupClassDecl = 7;

// The opcode whose code word a symbol fix-up (kind 0 or 1) writes.
constexpr ScriptOp SymbolFixupOp(uint16_t kind) { return kind == kFixupShortSymbol ? ScriptOp::kShort : ScriptOp::kCast; }

// The fix-up kind that writes the inline words of an instruction (kind 7
// writes both of its words); -1 for a literal word.
constexpr int InlineFixupKind(ScriptInline kind) {
  switch (kind) {
    case ScriptInline::kNativeType: return kFixupNativeType;
    case ScriptInline::kFunction: case ScriptInline::kFunctionOrNull: return kFixupFunction;
    case ScriptInline::kDeclaration: return kFixupDeclaration;
    case ScriptInline::kClassDecl: return kFixupClassDecl;
    default: return -1;
  }
}

}  // namespace vrk
