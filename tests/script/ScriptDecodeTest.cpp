// The decoded form of code: which runs of instructions decode as one fused
// entry, with what operand, and what every other word decodes as.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "script/ScriptDecode.h"
#include "script/ScriptOpcodes.h"

namespace {

using vrk::OpWord;
using vrk::ScriptDecodedCode;
using vrk::ScriptFused;
using vrk::ScriptOp;
using vrk::ToByte;
using vrk::ToKind;

struct Freed {
  void operator()(ScriptDecodedCode* d) const { ScriptDecodedCode::Free(d); }
};
using Decoded = std::unique_ptr<ScriptDecodedCode, Freed>;

Decoded Decode(const std::vector<uint32_t>& code) {
  return Decoded(ScriptDecodedCode::Decode(code.data(), static_cast<uint32_t>(code.size())));
}

uint16_t Op(ScriptOp op) { return ToByte(op); }

// A count-down loop as compiled code writes it: each run of its body
// decodes as one entry, and each word inside a run keeps its own.
TEST(ScriptDecodeTest, ALoopsRunsDecodeAsOneEntryEach) {
  using O = ScriptOp;
  const std::vector<uint32_t> code = {
      OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 0), OpWord(O::kEqual), OpWord(O::kNot), OpWord(O::kJumpIfZero, 15),
      OpWord(O::kLocalAddress, 8), OpWord(O::kLoadLocal, 8),                                   // 5
      OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 3), OpWord(O::kMul),                           // 7
      OpWord(O::kAdd), OpWord(O::kStore),                                                      // 10
      OpWord(O::kLocalAddress, 4), OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 1), OpWord(O::kSub),
      OpWord(O::kStore),                                                                       // 12
      OpWord(O::kJump, 0x00FFFFFFu & static_cast<uint32_t>(-18)),                              // 17
      OpWord(O::kReturn),                                                                      // 18
      0xFF000000u,                                                                             // 19
  };
  const Decoded d = Decode(code);
  ASSERT_NE(d, nullptr);
  const struct {
    uint32_t at;
    uint16_t kind;
    uint32_t word;
    uint32_t operand;
  } expected[] = {
      {0, ToKind(ScriptFused::kLocalImmEqNotJump), 8, 0},
      {1, ToKind(ScriptFused::kImmEq), code[1], 0},
      {2, ToKind(ScriptFused::kEqNotJump), code[2], 0},
      {3, ToKind(ScriptFused::kNotJump), code[3], 0},
      {4, Op(O::kJumpIfZero), code[4], 20},  // its target: the word past the last
      {5, ToKind(ScriptFused::kSameLocal), 12, 0},
      {6, Op(O::kLoadLocal), code[6], 0},
      {7, ToKind(ScriptFused::kLocalImmMul), 8, 3},
      {10, ToKind(ScriptFused::kAddStore), code[10], 0},
      {12, ToKind(ScriptFused::kStepLocal), 8, static_cast<uint32_t>(-1)},
      {13, ToKind(ScriptFused::kLocalImmSub), 8, 1},
      {14, ToKind(ScriptFused::kImmSub), code[14], 1},
      {15, ToKind(ScriptFused::kSubStore), code[15], 0},
      {17, Op(O::kJump), code[17], 0},
      {18, Op(O::kReturn), code[18], 0},
      {19, Op(O::kNop), code[19], 0},  // no effect
      {20, vrk::kScriptKindEnd, 0, 0},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(d->KindAt(e.at), e.kind) << "word " << e.at;
    EXPECT_EQ(d->Words()[e.at].word, e.word) << "word " << e.at;
    EXPECT_EQ(d->Words()[e.at].operand, e.operand) << "word " << e.at;
  }
}

// A return of a local (its entry keeps the end of the local's word), of an
// operation on two locals, of an operation's result, and a call's result address with its argument worked
// out from a local, alone and with the call, each one entry; the words inside keep their own.
TEST(ScriptDecodeTest, ReturnsAndACallsResultAndArgumentDecodeAsOneEntryEach) {
  using O = ScriptOp;
  const std::vector<uint32_t> code = {
      OpWord(O::kLoadLocal, 0), OpWord(O::kLoadLocal, 4), OpWord(O::kStore), OpWord(O::kReturn),
      OpWord(O::kLoadLocal, 0), OpWord(O::kLoadLocal, 4), OpWord(O::kLoadLocal, 8), OpWord(O::kSub),  // 4
      OpWord(O::kStore), OpWord(O::kReturn),                                                          // 8
      OpWord(O::kLocalAddress, 8), OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 1), OpWord(O::kSub),     // 10
      OpWord(O::kReturn),
      OpWord(O::kLocalAddress, 8), OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 2), OpWord(O::kAdd),     // 15
      OpWord(O::kCall), 0x00100000u,                                                                  // 19
  };
  const Decoded d = Decode(code);
  ASSERT_NE(d, nullptr);
  const struct {
    uint32_t at;
    uint16_t kind;
    uint32_t word;
    uint32_t operand;
  } expected[] = {
      {0, ToKind(ScriptFused::kReturnLocal), 8, 0},  {1, Op(O::kLoadLocal), code[1], 0},
      {2, Op(O::kStore), code[2], 0},                {3, Op(O::kReturn), code[3], 0},
      {4, ToKind(ScriptFused::kSubReturnLocals), 8, 12},  // the ends of both locals' words
      {5, Op(O::kLoadLocal), code[5], 0},            {6, Op(O::kLoadLocal), code[6], 0},
      {7, ToKind(ScriptFused::kSubStoreReturn), code[7], 0}, {8, Op(O::kStore), code[8], 0},
      {10, ToKind(ScriptFused::kAddressLocalImmSub), 8, 1},  {11, ToKind(ScriptFused::kLocalImmSub), 8, 1},
      // the same with the call it sets up, the call's inline word after it
      {15, ToKind(ScriptFused::kAddressLocalImmAddCall), 8, 2}, {16, ToKind(ScriptFused::kLocalImmAdd), 8, 2},
      {19, Op(O::kCall), code[19], 0},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(d->KindAt(e.at), e.kind) << "word " << e.at;
    EXPECT_EQ(d->Words()[e.at].word, e.word) << "word " << e.at;
    EXPECT_EQ(d->Words()[e.at].operand, e.operand) << "word " << e.at;
  }
}

// Runs cut short by the end of the code, the result address's load, and
// jumps out of the code decode as plain words; a step of another local is
// no step.
TEST(ScriptDecodeTest, IncompleteRunsAndStrayJumpsDecodeAsPlainWords) {
  using O = ScriptOp;
  const struct {
    const char* what;
    std::vector<uint32_t> code;
    uint16_t kind;     // of word 0
    uint32_t operand;  // of word 0
  } cases[] = {
      {"a test without its jz", {OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 2), OpWord(O::kEqual), OpWord(O::kNot)},
       ToKind(ScriptFused::kLocalImmEq), 2},
      {"a constant at the end", {OpWord(O::kLoadLocal, 4), OpWord(O::kImm, 2)}, Op(O::kLoadLocal), 0},
      {"an operation without a store", {OpWord(O::kAdd), OpWord(O::kPop)}, Op(O::kAdd), 0},
      {"a division by a constant", {OpWord(O::kImm, 7), OpWord(O::kDiv)}, Op(O::kImm), 7},
      {"a step of another local: an address and a sum, no step",
       {OpWord(O::kLocalAddress, 4), OpWord(O::kLoadLocal, 8), OpWord(O::kImm, 1), OpWord(O::kAdd), OpWord(O::kStore)},
       ToKind(ScriptFused::kAddressLocalImmAdd), 1},
      {"a call's result and argument with the call but not its inline word",
       {OpWord(O::kLocalAddress, 4), OpWord(O::kLoadLocal, 8), OpWord(O::kImm, 1), OpWord(O::kSub), OpWord(O::kCall)},
       ToKind(ScriptFused::kAddressLocalImmSub), 1},
      {"the result address", {OpWord(O::kLocalAddress, 0), OpWord(O::kLoadLocal, 0)}, Op(O::kLocalAddress), 0},
      {"a jump before the code", {OpWord(O::kJump, 0x00FFFFFEu)}, Op(O::kJump), vrk::kNoTarget},
      {"a jump past the end", {OpWord(O::kJumpIfZero, 1)}, Op(O::kJumpIfZero), vrk::kNoTarget},
      {"a jump to the end", {OpWord(O::kJumpIfZero, 0)}, Op(O::kJumpIfZero), 1},
      {"a result's store without the return", {OpWord(O::kLoadLocal, 0), OpWord(O::kLoadLocal, 4), OpWord(O::kStore)},
       Op(O::kLoadLocal), 0},
      {"a local's store and return through another local",
       {OpWord(O::kLoadLocal, 8), OpWord(O::kLoadLocal, 4), OpWord(O::kStore), OpWord(O::kReturn)},
       Op(O::kLoadLocal), 0},
      {"a quotient returned", {OpWord(O::kDiv), OpWord(O::kStore), OpWord(O::kReturn)}, Op(O::kDiv), 0},
      {"a quotient of two locals returned",
       {OpWord(O::kLoadLocal, 0), OpWord(O::kLoadLocal, 4), OpWord(O::kLoadLocal, 8), OpWord(O::kDiv),
        OpWord(O::kStore), OpWord(O::kReturn)},
       Op(O::kLoadLocal), 0},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.code);
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->KindAt(0), c.kind) << c.what;
    EXPECT_EQ(d->Words()[0].operand, c.operand) << c.what;
    EXPECT_EQ(d->KindAt(static_cast<uint32_t>(c.code.size())), vrk::kScriptKindEnd) << c.what;
  }
}

}  // namespace
