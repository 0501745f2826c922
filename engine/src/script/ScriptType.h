// Script types: the descriptor every script variable, parameter, local and
// function result carries (vrk::ScriptType), the variable record that places
// a typed value at an offset (vrk::ScriptVariable), enum records, the six
// basic descriptors and the keyword symbols of the script language.
//
// A descriptor is two 32-bit words, so that records holding one keep the
// console's layout:
//   word 0: bits 0-3 kind, bit 4 complete, bits 5-15 element count (arrays),
//           bits 16-31 type-name symbol (held)
//   word 1: 32-bit address of the owned element type (kinds 6, 7, 8), of the
//           resolved ScriptClass (10, 11) or of the enum record (13)
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

namespace vrk {

class ScriptClass;
class NativeType;

// Memory categories of the script VM.
inline constexpr MemCategory kVrkScriptCategory = kMemVrkScript;
inline constexpr MemCategory kScriptTypeCategory = kMemScriptType;
inline constexpr MemCategory kScriptInstCategory = kMemScriptInst;
inline constexpr MemCategory kStlMiscCategory = kMemStlMisc;

enum class ScriptKind : uint32_t {
  kVoid = 0,
  kBool = 1,
  kInt = 2,
  kFloat = 3,
  kString = 4,
  kChar = 5,
  kArray = 6,
  kPointer7 = 7,  // collected object with an element type
  kPointer8 = 8,
  kByte9 = 9,
  kNative = 10,   // native value of the resolved class's native type
  kObject = 11,   // ScriptObject reference or null
  kByte12 = 12,   // passed to functions by address
  kEnum = 13,
};

// An enum's values, in order.
struct EnumRecord {
  console::Ptr32<ScriptClass> owner;
  Array<int32_t> values{kScriptTypeCategory};
};

class ScriptType {
 public:
  static constexpr uint32_t kKindMask = 0xF;
  static constexpr uint32_t kComplete = 1u << 4;
  static constexpr uint32_t kCountShift = 5;
  static constexpr uint32_t kMaxCount = 0x7FF;  // 11 bits
  static constexpr uint32_t kNameShift = 16;

  constexpr ScriptType() = default;
  // A complete basic descriptor of kind 0..5 (or any kind with no parts).
  explicit constexpr ScriptType(ScriptKind kind)
      : word0_(static_cast<uint32_t>(kind) | (static_cast<uint32_t>(kind) <= 5 ? kComplete : 0u)) {}
  ScriptType(const ScriptType& other) { Copy(other); }
  ScriptType& operator=(const ScriptType& other);
  ~ScriptType() { Clear(); }

  uint32_t GetKindNumber() const { return word0_ & kKindMask; }
  ScriptKind GetKind() const { return static_cast<ScriptKind>(word0_ & kKindMask); }
  bool IsComplete() const { return (word0_ & kComplete) != 0; }
  void SetComplete(bool complete);
  uint32_t GetCount() const { return (word0_ >> kCountShift) & kMaxCount; }
  // Keeps the low 11 bits, as the type reader does.
  void SetCount(uint32_t count);
  uint16_t GetNameIndex() const { return static_cast<uint16_t>(word0_ >> kNameShift); }
  // Holds the new name and releases the old one.
  void SetName(const Symbol& name);

  // Kinds 6, 7, 8: the owned element type (null while there is none).
  ScriptType* GetElement() const;
  // Takes ownership of element, a block from NewElement; frees the old one.
  // Other kinds own no element: it is freed at once.
  void SetElement(ScriptType* element);
  // A new descriptor block (memory category Script Type); null on failure.
  static ScriptType* NewElement();
  static void FreeElement(ScriptType* element);

  // Kinds 10, 11: the resolved class; kind 13: the enum record.
  ScriptClass* GetClass() const;
  void SetClass(ScriptClass* cls);
  EnumRecord* GetEnum() const;
  void SetEnum(EnumRecord* record);
  // Kind 10: the resolved class's native type, or null while unresolved.
  NativeType* GetNativeType() const;

  // Stores the kind and resets what belongs to it: the name is released,
  // an owned element freed; kinds 0..5 become complete, others incomplete.
  void SetKind(ScriptKind kind);
  void SetKindNumber(uint32_t kind);

  // Bytes a value takes. Unresolved native values and unknown kinds take 0;
  // a size beyond 32 bits reads as 0xFFFFFFFF (callers check it against the
  // room they have).
  uint32_t GetSize() const;
  uint32_t GetAlignment() const;
  // The innermost kind, stepping through arrays only.
  uint32_t GetInnermostArrayKind() const;
  // The product of the counts of nested arrays down to the innermost kind.
  uint64_t GetFlatCount() const;

  static bool Equals(const ScriptType& a, const ScriptType& b);
  // This descriptor becomes a copy of other (element types deep-copied,
  // the name held).
  void Copy(const ScriptType& other);
  // Releases the name, frees an owned element and zeroes both words.
  void Clear();

  uint32_t GetWord0() const { return word0_; }
  uint32_t GetWord1() const { return word1_; }

 private:
  bool OwnsElement() const;
  void ReleaseParts();

  uint32_t word0_ = 0;
  uint32_t word1_ = 0;
};

static_assert(sizeof(ScriptType) == 8, "a script type is two 32-bit words");

// A typed value at a byte offset of instance or frame data.
class ScriptVariable {
 public:
  ScriptVariable() = default;
  ScriptVariable(const ScriptVariable& other);
  ScriptVariable& operator=(const ScriptVariable& other);
  ~ScriptVariable();

  ScriptType& GetType() { return type_; }
  const ScriptType& GetType() const { return type_; }
  uint16_t GetOffset() const { return offset_; }
  void SetOffset(uint16_t offset) { offset_ = offset; }
  uint16_t GetNameIndex() const { return name_; }
  void SetName(const Symbol& name);

  // The initial value word, read by kind: a byte or 16-bit or 32-bit
  // constant, a string symbol (held by the class, not by the variable), a
  // native constant (kind 10) or the class to instantiate (kind 11).
  uint32_t GetInitialWord() const { return initial_; }
  void SetInitialWord(uint32_t word) { initial_ = word; }
  void* GetInitialConstant() const;
  void SetInitialConstant(void* constant);
  ScriptClass* GetInitialClass() const;
  void SetInitialClass(ScriptClass* cls);
  // Kinds 6, 7, 8, 12: an owned initial-value block (memory category Script
  // Type), freed with the variable.
  void SetInitialBlock(void* block);

  // True when the value lies inside size bytes of data.
  bool FitsIn(uint32_t size) const;

 private:
  bool HasOwnedBlock() const;
  void FreeBlock();

  ScriptType type_;
  uint16_t offset_ = 0;
  uint16_t name_ = 0;
  uint32_t initial_ = 0;
};

static_assert(sizeof(ScriptVariable) == 16, "type, offset, name, initial value");

// The six descriptors the VM owns from the start.
struct BasicTypes {
  static const ScriptType kVoid;
  static const ScriptType kBool;
  static const ScriptType kInt;
  static const ScriptType kFloat;
  static const ScriptType kChar;
  static const ScriptType kString;
};

// The words of the script language, interned once and held for the life of
// the program, in this order.
enum class ScriptKeyword : uint32_t {
  kVoid, kAnd, kOr, kXor, kNot, kBool, kChar, kInt, kFloat, kString, kTrue, kFalse, kEnum, kStruct,
  kStatic, kNative, kScript, kState, kData, kFunction, kEvent, kSequence, kArray, kMap, kWhile,
  kForeach, kIf, kElse, kSwitch, kCase, kDefault, kReturn, kParallel, kSerial, kBranch, kSuper,
  kStart, kBreak, kContinue, kSleep, kPrivate, kProtected, kPersistent, kFinal, kConst, kGroup,
  kNew, kNull, kSelf, kDebug, kAssert, kWait, kAt, kEvery, kPost, kSend, kCast, kNocreate,
  kNoedit, kNodelete, kExtends, kOverride, kEdit, kDefaultUpper, kStartUpper, kType, kSet, kSize,
  kCount
};

class ScriptKeywords {
 public:
  static constexpr uint32_t kCount = static_cast<uint32_t>(ScriptKeyword::kCount);
  // The keyword's symbol (interned on first use of any keyword).
  static const Symbol& Get(ScriptKeyword word);
  static const char* GetText(ScriptKeyword word);
};

}  // namespace vrk
