// Decoding a function's code into the entries the interpreter runs: each
// word's own entry first, then the fused forms over the runs that compiled
// code is made of most (a loop's test, a local stepped by a constant, a
// local with a constant and an operation, an operation with the store of
// its result). Which words form a run is a matter of their opcodes and
// operands alone; what the run needs at run time (slots, frame data) its
// handler checks.
#include "script/ScriptDecode.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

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

// Whether a fused kind starts at a local's address or load: its entry keeps
// the end of the local's word, which its handler checks and reads through.
bool OverLocal(uint16_t kind) {
  switch (ScriptFusedOf(kind).family) {
    case ScriptFusedFamily::kStepLocal: case ScriptFusedFamily::kSameLocal: case ScriptFusedFamily::kLocalImm:
    case ScriptFusedFamily::kLocalImmBranch:
      return true;
    default:
      return false;
  }
}

}  // namespace

ScriptDecodedCode* ScriptDecodedCode::Decode(const uint32_t* code, uint32_t count) {
  const size_t entries = size_t{count} + 1;
  const size_t bytes = sizeof(ScriptDecodedCode) + entries * (sizeof(void*) + sizeof(ScriptDecodedWord) + 2);
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  auto* d = new (block) ScriptDecodedCode;
  auto* tail = reinterpret_cast<uint8_t*>(d + 1);
  d->code_ = code;
  d->count_ = count;
  d->handlers_ = reinterpret_cast<const void**>(tail);
  d->words_ = reinterpret_cast<ScriptDecodedWord*>(tail + entries * sizeof(void*));
  d->kinds_ = reinterpret_cast<uint16_t*>(tail + entries * (sizeof(void*) + sizeof(ScriptDecodedWord)));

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
    d->words_[i] = {word, operand};
  }
  d->kinds_[count] = kScriptKindEnd;
  d->words_[count] = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t operand = 0;
    if (const uint16_t kind = FusedAt(op, i, &operand)) {
      d->kinds_[i] = kind;
      d->words_[i].operand = operand;
      if (OverLocal(kind)) d->words_[i].word = (code[i] & 0x00FFFFFFu) + 4;
    }
  }
  for (size_t i = 0; i < entries; ++i) d->handlers_[i] = nullptr;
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

const ScriptDecodedRun* ScriptDecodedCode::FindSlow(const uint32_t* code, uint32_t count,
                                                    const void* const* handlerOfKind) {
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
  ScriptDecodedRun& recent = ScriptDecodedCache::s_recent[ScriptDecodedCache::SlotOf(code)];
  recent = {code, count, decoded->handlers_, decoded->words_};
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
  for (uint32_t i = 0; i <= count_; ++i) handlers_[i] = handlerOfKind[kinds_[i]];
}

}  // namespace vrk
