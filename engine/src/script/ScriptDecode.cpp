// Decoding a function's code into the entries the interpreter runs: each
// word's own entry first, then the fused forms over the runs that compiled
// code is made of most (a loop's test, a local stepped by a constant, a
// local with a constant and an operation, an operation with the store of
// its result, an array's element indexed by a local, a local's address with
// another local and a constant (with the call they set up), a return of a local, of an operation's
// result or of an operation on two locals). Which words form a run is a matter of their opcodes and
// operands alone; what the run needs at run time (slots, frame data) its
// handler checks.
#include "script/ScriptDecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "script/ScriptFrameMemory.h"
#include "script/ScriptValue.h"

namespace vrk {

namespace {

// The opcode of word i, or none (0xFFFF) past the end.
struct OpAt {
  const uint32_t* code;
  uint32_t count;
  uint32_t operator()(uint32_t i) const { return i < count ? code[i] >> 24 : 0xFFFFu; }
  bool Is(uint32_t i, ScriptOp op) const { return (*this)(i) == ToByte(op); }
};

inline uint32_t SignedOperand(uint32_t word) { return static_cast<uint32_t>(static_cast<int32_t>(word << 8) >> 8); }

// The fused kind of family with opcode op (and a not), or 0 when there is none.
uint16_t FusedKind(ScriptFusedFamily family, uint32_t op, bool withNot) {
  for (uint16_t kind = kScriptKindEnd + 1; kind < kScriptKindCount; ++kind) {
    const ScriptFusedInfo f = ScriptFusedOf(kind);
    if (f.family == family && ToByte(f.op) == op && f.withNot == withNot) return kind;
  }
  return 0;
}

// The fused kind of a comparison at word i tested by a jz (after an
// optional not); 0 when no jz tests it.
uint16_t BranchKind(const OpAt& op, uint32_t i, ScriptFusedFamily family) {
  const bool withNot = op.Is(i + 1, ScriptOp::kNot);
  if (!op.Is(i + (withNot ? 2 : 1), ScriptOp::kJumpIfZero)) return 0;
  return FusedKind(family, op(i), withNot);
}

// The fused form that starts at word i, and its operand; 0 for none.
uint16_t FusedAt(const OpAt& op, uint32_t i, uint32_t* operand) {
  const uint32_t* code = op.code;
  using O = ScriptOp;
  // A return of a local's word or of an operation's result: the result
  // address (word 0), the value, the store through it and the return.
  if (op.Is(i, O::kLoadLocal) && (code[i] & 0x00FFFFFFu) == 0 && op.Is(i + 1, O::kLoadLocal) &&
      op.Is(i + 2, O::kStore) && op.Is(i + 3, O::kReturn)) {
    return ToKind(ScriptFused::kReturnLocal);
  }
  // The same with an operation on two locals; the operand is the end of
  // the second local's word.
  if (op.Is(i, O::kLoadLocal) && (code[i] & 0x00FFFFFFu) == 0 && op.Is(i + 1, O::kLoadLocal) &&
      op.Is(i + 2, O::kLoadLocal) && op.Is(i + 4, O::kStore) && op.Is(i + 5, O::kReturn)) {
    if (const uint16_t kind = FusedKind(ScriptFusedFamily::kReturnLocals, op(i + 3), false)) {
      *operand = (code[i + 2] & 0x00FFFFFFu) + 4;
      return kind;
    }
  }
  if (op.Is(i + 1, O::kStore) && op.Is(i + 2, O::kReturn)) {
    if (const uint16_t kind = FusedKind(ScriptFusedFamily::kBinaryStoreReturn, op(i), false)) return kind;
  }
  // An element of an array in the instance or frame data indexed by a
  // local, read or addressed; the operand is the bound.
  const bool inst = op.Is(i, O::kInstAddress);
  if ((inst || op.Is(i, O::kLocalAddress)) && op.Is(i + 1, O::kLoadLocal) && op.Is(i + 2, O::kBound)) {
    const bool address = op.Is(i + 3, O::kIndexAddress);
    const ScriptFusedFamily family = address ? (inst ? ScriptFusedFamily::kInstIndex : ScriptFusedFamily::kLocalIndex)
                                             : (inst ? ScriptFusedFamily::kInstIndexLoad
                                                     : ScriptFusedFamily::kLocalIndexLoad);
    if (const uint16_t kind = FusedKind(family, op(i + 3), false)) {
      *operand = code[i + 2] & 0x00FFFFFFu;
      return kind;
    }
  }
  if (op.Is(i, O::kLocalAddress) && i + 1 < op.count && code[i + 1] == OpWord(O::kLoadLocal, code[i])) {
    if (op.Is(i + 2, O::kImm) && (op.Is(i + 3, O::kAdd) || op.Is(i + 3, O::kSub)) && op.Is(i + 4, O::kStore)) {
      const uint32_t k = SignedOperand(code[i + 2]);
      *operand = op.Is(i + 3, O::kAdd) ? k : 0u - k;
      return ToKind(ScriptFused::kStepLocal);
    }
    // The local's slot at offset 0 carries the result's bounds: its load
    // runs alone.
    return (code[i] & 0x00FFFFFFu) != 0 ? ToKind(ScriptFused::kSameLocal) : 0;
  }
  if (op.Is(i, O::kLocalAddress) && op.Is(i + 1, O::kLoadLocal) && op.Is(i + 2, O::kImm)) {
    // With the call of a function it names (its inline word in the code).
    const bool call = op.Is(i + 4, O::kCall) && i + 5 < op.count;
    const ScriptFusedFamily family = call ? ScriptFusedFamily::kAddressLocalImmCall : ScriptFusedFamily::kAddressLocalImm;
    if (const uint16_t kind = FusedKind(family, op(i + 3), false)) {
      *operand = SignedOperand(code[i + 2]);
      return kind;
    }
  }
  if (op.Is(i, O::kLoadLocal) && op.Is(i + 1, O::kImm)) {
    *operand = SignedOperand(code[i + 1]);
    if (const uint16_t kind = BranchKind(op, i + 2, ScriptFusedFamily::kLocalImmBranch)) return kind;
    return FusedKind(ScriptFusedFamily::kLocalImm, op(i + 2), false);
  }
  if (op.Is(i, O::kImm)) {
    *operand = SignedOperand(code[i]);
    return FusedKind(ScriptFusedFamily::kImm, op(i + 1), false);
  }
  if (op.Is(i + 1, O::kStore)) {
    if (const uint16_t kind = FusedKind(ScriptFusedFamily::kBinaryStore, op(i), false)) return kind;
  }
  if (op.Is(i, O::kNot)) return op.Is(i + 1, O::kJumpIfZero) ? ToKind(ScriptFused::kNotJump) : 0;
  return BranchKind(op, i, ScriptFusedFamily::kCompareBranch);
}

// The word of the local a fused kind reads (its entry keeps the end of the
// local's word, which its handler checks and reads through): 0 for the
// word it starts at, 1 for the word after (the indexed forms' index); -1
// for a kind over no local.
int LocalWordOf(uint16_t kind) {
  switch (ScriptFusedOf(kind).family) {
    case ScriptFusedFamily::kStepLocal: case ScriptFusedFamily::kSameLocal: case ScriptFusedFamily::kLocalImm:
    case ScriptFusedFamily::kLocalImmBranch:
      return 0;
    case ScriptFusedFamily::kInstIndexLoad: case ScriptFusedFamily::kInstIndex:
    case ScriptFusedFamily::kLocalIndexLoad: case ScriptFusedFamily::kLocalIndex:
    case ScriptFusedFamily::kReturnLocal: case ScriptFusedFamily::kAddressLocalImm:
    case ScriptFusedFamily::kAddressLocalImmCall: case ScriptFusedFamily::kReturnLocals:
      return 1;
    default:
      return -1;
  }
}

}  // namespace

ScriptDecodedCode* ScriptDecodedCode::Decode(const uint32_t* code, uint32_t count) {
  const size_t entries = size_t{count} + 1;
  const size_t bytes = sizeof(ScriptDecodedCode) + entries * (sizeof(ScriptDecodedEntry) + 2);
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  auto* d = new (block) ScriptDecodedCode;
  auto* tail = reinterpret_cast<uint8_t*>(d + 1);
  d->code_ = code;
  d->count_ = count;
  d->entries_ = reinterpret_cast<ScriptDecodedEntry*>(tail);
  d->kinds_ = reinterpret_cast<uint16_t*>(tail + entries * sizeof(ScriptDecodedEntry));

  const OpAt op{code, count};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t word = code[i];
    const uint32_t number = word >> 24;
    uint32_t operand = 0;
    if (op.Is(i, ScriptOp::kImm)) operand = SignedOperand(word);
    if (op.Is(i, ScriptOp::kJump) || op.Is(i, ScriptOp::kJumpIfZero)) {
      const int64_t target = int64_t{i} + 1 + static_cast<int32_t>(SignedOperand(word));
      operand = target >= 0 && target <= count ? static_cast<uint32_t>(target) : kNoTarget;
    }
    d->kinds_[i] = static_cast<uint16_t>(number < kScriptOpCount ? number : ToByte(ScriptOp::kNop));
    d->entries_[i] = {nullptr, word, operand};
  }
  d->kinds_[count] = kScriptKindEnd;
  d->entries_[count] = {nullptr, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t operand = 0;
    if (const uint16_t kind = FusedAt(op, i, &operand)) {
      d->kinds_[i] = kind;
      d->entries_[i].operand = operand;
      if (const int local = LocalWordOf(kind); local >= 0) d->entries_[i].word = (code[i + local] & 0x00FFFFFFu) + 4;
    }
  }
  return d;
}

ScriptDecodedRun ScriptDecodedCache::s_recent[ScriptDecodedCache::kSize] = {};

namespace {

// Every decoded form by its code's address. Scripts run on one thread.
std::unordered_map<const uint32_t*, ScriptDecodedCode*>& Decoded() {
  static auto* decoded = new std::unordered_map<const uint32_t*, ScriptDecodedCode*>;
  return *decoded;
}

}  // namespace

const ScriptDecodedRun* ScriptDecodedCode::FindSlow(const ScriptFunction* function,
                                                    const void* const* handlerOfKind) {
  const uint32_t* code = function->code.get();
  const uint32_t count = function->codeWords;
  ScriptDecodedCode*& decoded = Decoded()[code];
  if (decoded != nullptr && !decoded->Matches(code, count)) {
    Free(decoded);
    decoded = nullptr;
  }
  if (decoded == nullptr) {
    decoded = Decode(code, count);
    if (decoded == nullptr) {
      Decoded().erase(code);
      return nullptr;
    }
    decoded->Thread(handlerOfKind);
  }
  if (decoded->planned_ != function) decoded->Plan(*function);
  ScriptDecodedRun& recent = ScriptDecodedCache::s_recent[ScriptDecodedCache::SlotOf(code)];
  recent = {code, count, function, decoded->entries_, &decoded->plan_};
  return &recent;
}

void ScriptDecodedCode::Forget(const uint32_t* code) {
  const auto found = Decoded().find(code);
  if (found == Decoded().end()) return;
  ScriptDecodedRun& recent = ScriptDecodedCache::s_recent[ScriptDecodedCache::SlotOf(code)];
  if (recent.code == code) recent = ScriptDecodedRun{};
  Free(found->second);
  Decoded().erase(found);
}

void ScriptDecodedCode::Free(ScriptDecodedCode* decoded) {
  if (decoded == nullptr) return;
  decoded->~ScriptDecodedCode();
  std::free(decoded);
}

void ScriptDecodedCode::Thread(const void* const* handlerOfKind) {
  for (uint32_t i = 0; i <= count_; ++i) entries_[i].handler = handlerOfKind[kinds_[i]];
}

namespace {

// The bytes [offset, offset + size) of a value, for the overlap test.
struct Range {
  uint32_t from;
  uint32_t to;
  bool Meets(const Range& other) const { return from < other.to && other.from < to; }
};

// Whether a parameter of this type is copied from its slot (a value or an
// object reference) rather than from an address.
bool CopiedFromSlot(uint32_t kind) {
  return kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 11 || kind == 13;
}

// Whether a local of this type is made without a call: the value its
// initial word gives (ConstructFrom) is all zeros or a plain constant.
bool MadeWithoutCall(const ScriptVariable& local) {
  const ScriptType& type = local.GetType();
  switch (type.GetKindNumber()) {
    case 4: case 11: return local.GetInitialWord() == 0;  // no symbol held, no object made
    case 6: return type.GetInnermostArrayKind() != 10;   // all zeros
    case 10: return false;
    default: return true;
  }
}

}  // namespace

void ScriptDecodedCode::Plan(const ScriptFunction& function) {
  planned_ = &function;
  plan_ = ScriptFramePlan{};
  params_.clear();
  image_.clear();
  const ScriptFunctionDecl* decl = function.declaration.get();
  if (decl == nullptr) return;
  const uint32_t size = function.frameSize;
  plan_.returns = decl->ReturnsValue();
  plan_.resultSize = decl->result.GetSize();
  plan_.params = static_cast<uint16_t>(decl->GetParameterCount());
  bool direct = function.localAttachList.IsEmpty() && decl->GetParameterCount() <= 0xFFFF && size != 0;
  // The values a direct frame writes after its image: they must not meet
  // a local, which the full build writes after them.
  std::vector<Range> written;
  if (plan_.returns && size >= 4) written.push_back({0, 4});
  for (const ScriptVariable& parameter : decl->parameters) {
    const ScriptType& type = parameter.GetType();
    const uint32_t kind = type.GetKindNumber();
    if (kind == 6 || kind == 10 || kind == 12) plan_.byAddress = true;
    const bool fits = parameter.FitsIn(size);
    if (fits && ScriptValue::NeedsDestroy(type)) plan_.releases = true;
    if (!fits || !CopiedFromSlot(kind)) {
      direct = false;
      continue;
    }
    const uint8_t width = kind == 1 || kind == 5 ? 1 : 4;
    params_.push_back({parameter.GetOffset(), width, static_cast<uint8_t>(kind == 11)});
    written.push_back({parameter.GetOffset(), uint32_t{parameter.GetOffset()} + width});
  }
  image_.assign(size, 0);
  for (const ScriptVariable& local : function.locals) {
    const bool fits = local.FitsIn(size);
    if (fits && ScriptValue::NeedsDestroy(local.GetType())) plan_.releases = true;
    if (!fits || !MadeWithoutCall(local)) {
      direct = false;
      continue;
    }
    const Range range{local.GetOffset(), local.GetOffset() + local.GetType().GetSize()};
    for (const Range& other : written) {
      if (range.Meets(other)) direct = false;
    }
    if (!direct) continue;
    const uint32_t initial = local.GetInitialWord();
    uint8_t* place = image_.data() + local.GetOffset();
    switch (local.GetType().GetKindNumber()) {
      case 1: case 5: *place = static_cast<uint8_t>(initial); break;
      case 2: case 3: case 13: std::memcpy(place, &initial, 4); break;
      default: break;  // zeros
    }
  }
  plan_.direct = direct;
  if (!direct) {
    params_.clear();
    image_.clear();
    return;
  }
  plan_.stackBytes = frame_memory::StackPartBytes(&function);
  plan_.areaBytes = frame_memory::RoundUp(plan_.stackBytes + size, 16);
  plan_.imageWords = (size + 7) / 8;
  // A small image goes as one or two 16-byte blocks where the area has the
  // room past the data (zeros past the frame data change nothing).
  const uint32_t blocks = (size + 15) / 16;
  const bool whole = plan_.stackBytes % 8 == 0 && plan_.areaBytes - plan_.stackBytes >= blocks * 16;
  plan_.imageBlocks = whole && blocks <= 2 ? static_cast<uint8_t>(blocks) : 0;
  image_.resize(std::max<size_t>(plan_.imageWords * 8, size_t{plan_.imageBlocks} * 16), 0);
  plan_.param = params_.data();
  plan_.image = image_.data();
  // Words side by side, none a reference: copied as they lie in the slots.
  bool plain = !params_.empty();
  for (size_t i = 0; i < params_.size() && plain; ++i) {
    const ScriptFramePlan::Param& param = params_[i];
    plain = param.width == 4 && param.object == 0 && param.offset == params_[0].offset + 4 * i;
  }
  plan_.plainParams = plain;
  plan_.storesResult = plan_.returns && size >= 4;
  // The record a call in the scratchpad starts its frame from.
  ScriptFrame record;
  record.kind = 2;
  record.scratch = 1;
  record.pc = function.code;
  record.stackIndex = -1;
  record.function.set_raw(frame_memory::KnownAddr(&function));
  record.stackSlots = function.stackDepth;
  std::memcpy(plan_.frameRecord, &record, sizeof record);
}

}  // namespace vrk
