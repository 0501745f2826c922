// The interpreter's one-step forms (a local load, a constant and the
// operation on both; a comparison and the jump on it; an operation and the
// store of its result; a local stepped by a constant; a return of a local or
// of an operation's result), against the same
// code with nops keeping their instructions apart; code that ends in a return or a jump against code that does not;
// and calls from native code (exec reuse, frame set-up and end),
// with and without frame data, while a collection runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/GarbageCollector.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "ScriptTestSupport.h"
#include "scriptsupport/ScriptFixture.h"
#include "support/EeRunner.h"

namespace {

using namespace script_fixture;
using vrk::GarbageCollector;
using vrk::ScriptExec;
using vrk::ScriptObject;

class ScriptFastPathTest : public ScriptFixture {
 protected:
  void SetUp() override { OpenScripts(/*withStreamManager=*/true); }

  // Runs name on o in an exec of its own until it ends; the instructions it
  // ran, and what it reported.
  uint32_t RunOnce(ScriptObject* o, const std::string& name, std::string* report = nullptr) {
    ScriptExec* exec = Start(o, name.c_str());
    testing::internal::CaptureStderr();
    exec->Update(0.0f);
    const std::string out = testing::internal::GetCapturedStderr();
    if (report != nullptr) *report = out;
    const uint32_t count = vrk::InstructionsThisUpdate();
    EXPECT_FALSE(exec->IsRunning()) << name;
    exec->Kill();
    Unpin(exec);
    GarbageCollector::Get()->FreeObject(exec);
    vrk::DrainPendingReleases();
    return count;
  }

  // Runs name on o from a "result" of 0 and expects `value` in it after;
  // the instructions it ran.
  uint32_t RunForResult(ScriptObject* o, const std::string& name, int32_t value) {
    SetVar(o, "result", 0);
    const uint32_t count = RunOnce(o, name);
    EXPECT_EQ(Var(o, "result"), value) << name;
    return count;
  }
};

// Each body sets the local i, then stores into `result` through one or more
// load-constant-operation runs; `value` is worked out by hand.
struct Triple {
  const char* name;
  const char* body;
  int32_t value;
};
const Triple kTriples[] = {
    {"add", "lea.l i\nimm 5\nst\nlea.i result\nldl i\nimm 7\nadd\nst\n", 12},
    {"sub", "lea.l i\nimm 5\nst\nlea.i result\nldl i\nimm 9\nsub\nst\n", -4},
    {"mul", "lea.l i\nimm -6\nst\nlea.i result\nldl i\nimm 3\nmul\nst\n", -18},
    {"sar", "lea.l i\nimm -20\nst\nlea.i result\nldl i\nimm 2\nsar\nst\n", -5},
    // A comparison and the jump on it: taken and not taken.
    {"eq_jump", "lea.l i\nimm 4\nst\nlea.i result\nldl i\nimm 4\neq\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"lt_jump", "lea.l i\nimm 9\nst\nlea.i result\nldl i\nimm 3\nlt\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 2},
    // An operation the one-step form leaves to its own handler, and a second
    // run whose local is the first one's result.
    {"div_after", "lea.l i\nimm 40\nst\nlea.l i\nldl i\nimm 2\ndiv\nst\nlea.i result\nldl i\nimm 1\nsub\nst\n", 19},
    // A count-down whose test, product and decrement each run in one step:
    // 5*3 + 4*3 + ... + 1*3.
    {"loop",
     "lea.l i\nimm 5\nst\ntop:\nldl i\nimm 0\neq\nnot\njz done\nlea.i result\nldi result\nldl i\nimm 3\nmul\n"
     "add\nst\nlea.l i\nldl i\nimm 1\nsub\nst\njmp top\ndone:\n",
     45},
};

// The body with a nop after every local load and constant.
std::string Apart(const char* body, uint32_t* nops) { return script_test::WithNopsAfter(body, {"ldl", "imm"}, nops); }

TEST_F(ScriptFastPathTest, LoadConstantOperationRunsGiveTheResultsAndCountsOfSeparateOnes) {
  std::string source = "package fast_triples\nclass Triples\n  var int result\n";
  for (const Triple& t : kTriples) {
    uint32_t nops = 0;
    source += std::string("  func ") + t.name + "()\n    local int i\n" + t.body + "    ret\n  end\n";
    source += std::string("  func ") + t.name + "_apart()\n    local int i\n" + Apart(t.body, &nops) + "    ret\n  end\n";
  }
  source += "end\n";
  Load(source);
  ScriptObject* o = Make(Class("fast_triples", "Triples"));
  ASSERT_NE(o, nullptr);
  for (const Triple& t : kTriples) {
    const uint32_t together = RunForResult(o, t.name, t.value);
    const uint32_t apart = RunForResult(o, std::string(t.name) + "_apart", t.value);
    // The loop runs its straight code several times: count its nops by hand.
    if (std::string(t.name) == "loop") {
      EXPECT_EQ(apart - together, 1u + 2u * 6 + 4u * 5) << t.name;  // set-up, six tests, five bodies
    } else {
      uint32_t nops = 0;
      Apart(t.body, &nops);
      // The branch not taken holds one constant: its nop is not run.
      const std::string name = t.name;
      const uint32_t skipped = name == "eq_jump" || name == "lt_jump" ? 1 : 0;
      EXPECT_EQ(apart - together, nops - skipped) << t.name;
    }
  }
}

// The other one-step forms: a comparison with the not and the jz that test
// it, an operation with the st that stores its result, a local stepped by a
// constant ("lea.l i; ldl i; imm k; add|sub; st"), and a local's address
// with its load ("lea.l j; ldl j"). Each body sets the
// locals i (5) and j (12) first; the same body with a nop after every
// instruction of the forms runs them one by one, and must give the same
// result and count the nops on top.
const Triple kForms[] = {
    {"eq_not_jump", "lea.i result\nldl i\nimm 5\neq\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 2},
    {"lt_not_fall", "lea.i result\nldl i\nldl j\nlt\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 2},
    {"gt_not_taken", "lea.i result\nldl j\nldl i\nlt\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"not_stored", "lea.i result\nldl i\nimm 5\neq\nnot\nst\n", 0},
    {"op_stored", "lea.i result\nldl i\nldl j\nxor\nst\n", 5 ^ 12},
    {"op_stored_local", "lea.l j\nldl i\nimm 3\nmul\nldl j\nadd\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", 27},
    {"step_down", "lea.l i\nldl i\nimm 3\nsub\nst\nlea.i result\nldl i\nimm 0\nadd\nst\n", 2},
    {"step_up_negative", "lea.l j\nldl j\nimm -20\nadd\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", -8},
    // A local loaded right after its address (j = j + i), and the same with
    // a constant after the load (j = j * 3), which its load takes up.
    {"same_local", "lea.l j\nldl j\nldl i\nadd\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", 17},
    {"same_local_const", "lea.l j\nldl j\nimm 3\nmul\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", 36},
    // A step whose load names another local is no step: j = i - 1.
    {"step_other", "lea.l j\nldl i\nimm 1\nsub\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", 4},
    {"address_add", "lea.l j\nldl i\nimm 7\nadd\nst\nlea.i result\nldl j\nimm 0\nadd\nst\n", 12},
    // Constants with the bit operations, on a computed value: ((17 & 6) | 9) ^ 3 << 2.
    {"imm_bits", "lea.i result\nldl j\nldl i\nadd\nimm 6\nand\nimm 9\nor\nimm 3\nxor\nimm 2\nshl\nst\n", 40},
    // A local with a constant and a bit operation or a comparison:
    // (12 & 10) | (5 << 2) | (5 ^ 7), plus (5 <= 5) + (5 < 5) + (5 == 5).
    {"local_bits",
     "lea.i result\nldl j\nimm 10\nand\nldl i\nimm 2\nshl\nor\nldl i\nimm 7\nxor\nor\nldl i\nimm 5\nle\nadd\n"
     "ldl i\nimm 5\nlt\nadd\nldl i\nimm 5\neq\nadd\nldl i\nimm 1\nor\nadd\nst\n",
     ((12 & 10) | (5 << 2) | (5 ^ 7)) + 1 + 0 + 1 + 5},
    // Operations whose result is stored at once: 12 - 5, 12 << (5 - 1), 60.0f's bits.
    {"sub_stored", "lea.i result\nldl j\nldl i\nsub\nst\n", 7},
    {"shl_stored", "lea.i result\nldl j\nldl i\nimm 1\nsub\nshl\nst\n", 192},
    {"fmul_stored", "lea.i result\nldl i\ni2f\nldl j\ni2f\nfmul\nst\n", 0x42700000},
    // Float comparisons and <= tested by a jz, with and without a not.
    {"flt_jump", "lea.i result\nldl i\ni2f\nldl j\ni2f\nflt\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"fle_not_jump", "lea.i result\nldl i\ni2f\nldl j\ni2f\nfle\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 2},
    {"feq_jump", "lea.i result\nldl i\ni2f\nldl i\ni2f\nfeq\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"le_jump", "lea.i result\nldl i\nimm 5\nle\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"le_not_jump", "lea.i result\nldl i\nimm 4\nle\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
    {"lt_not_jump", "lea.i result\nldl i\nimm 9\nlt\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 2},
    // A not tested by a jz on its own: i - 5 is 0.
    {"not_jump", "lea.i result\nldl i\nimm 5\nsub\nnot\njz no\nimm 1\nst\nret\nno:\nimm 2\nst\n", 1},
};

std::string FormsApart(const char* body, uint32_t* nops) {
  return script_test::WithNopsAfter(body,
                                    {"lea.l", "ldl", "imm", "eq", "lt", "le", "not", "xor", "mul", "add", "sub", "shl",
                                     "fmul", "flt", "fle", "feq"},
                                    nops);
}

TEST_F(ScriptFastPathTest, CompareJumpStoreAndStepFormsGiveTheResultsAndCountsOfSeparateOnes) {
  const char* const setUp = "lea.l i\nimm 5\nst\nlea.l j\nimm 12\nst\n";
  std::string source = "package fast_forms\nclass Forms\n  var int result\n";
  for (const Triple& t : kForms) {
    uint32_t nops = 0;
    const std::string head = std::string("    local int i\n    local int j\n") + setUp;
    source += std::string("  func ") + t.name + "()\n" + head + t.body + "    ret\n  end\n";
    source += std::string("  func ") + t.name + "_apart()\n" + head + FormsApart(t.body, &nops) + "    ret\n  end\n";
  }
  source += "end\n";
  Load(source);
  ScriptObject* o = Make(Class("fast_forms", "Forms"));
  ASSERT_NE(o, nullptr);
  for (const Triple& t : kForms) {
    const uint32_t together = RunForResult(o, t.name, t.value);
    const uint32_t apart = RunForResult(o, std::string(t.name) + "_apart", t.value);
    uint32_t nops = 0;
    FormsApart(t.body, &nops);
    // Either way a jz goes, the other branch's constant and its nop are not run.
    const uint32_t skipped = std::string(t.body).find("jz") != std::string::npos ? 1 : 0;
    EXPECT_EQ(apart - together, nops - skipped) << t.name;
  }
}

// Where a step has no room for the three slots it takes, a local's address
// and its load no room for the two, or the address below an operation's
// result leaves its block, the one-step forms fault where separate
// instructions do, at the same word.
TEST_F(ScriptFastPathTest, CompareJumpStoreAndStepFormsFaultWhereSeparateOnesDo) {
  Load(R"(
package fast_form_faults
class FormFaults
  var int result
  func cramped() stack 2
    local int i
    lea.l i
    ldl i
    imm 1
    add
    st
    ret
  end
  func cramped_load() stack 1
    local int i
    local int j
    lea.l j
    ldl j
    ldl i
    add
    st
    ret
  end
  func stray()
    imm 4096
    imm 1
    imm 2
    add
    st
    ret
  end
  func cramped_test() stack 1
    local int i
    ldl i
    imm 0
    eq
    jz done
  done:
    ret
  end
  func cramped_address() stack 2
    local int i
    local int j
    lea.l j
    ldl i
    imm 1
    sub
    st
    ret
  end
  func bare_not()
    not
    jz done
  done:
    ret
  end
end
)");
  ScriptObject* o = Make(Class("fast_form_faults", "FormFaults"));
  ASSERT_NE(o, nullptr);
  std::string report;
  RunOnce(o, "cramped", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 2: imm"), std::string::npos) << report;
  RunOnce(o, "cramped_load", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 1: ldl"), std::string::npos) << report;
  RunOnce(o, "stray", &report);
  EXPECT_NE(report.find("an address lies outside its block"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 4: st"), std::string::npos) << report;
  RunOnce(o, "cramped_test", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 1: imm"), std::string::npos) << report;
  RunOnce(o, "cramped_address", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 2: imm"), std::string::npos) << report;
  RunOnce(o, "bare_not", &report);
  EXPECT_NE(report.find("value stack underflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 0: not"), std::string::npos) << report;
}

// Returns of a local and of an operation's result, which run in one step
// where the frame has room, against the same code with nops between their
// instructions: called from script and from native code they give the same
// results, and count the same instructions but for the nops.
TEST_F(ScriptFastPathTest, ReturnFormsGiveTheResultsAndCountsOfSeparateOnes) {
  const char* const twice = "lea.l t\nldl n\nimm 2\nmul\nst\nldl 0\nldl t\nst\nret\n";
  const char* const sum = "ldl 0\nldl n\nldl n\nadd\nst\nret\n";
  // result = twice(5) + sum(7), the sum's store and return in one step too.
  const char* const both = "lea.l a\nimm 5\ncall twice%s\nlea.l b\nimm 7\ncall sum%s\nlea.i result\nldl a\nldl b\n"
                           "add\nst\nret\n";
  uint32_t nops[3] = {};
  std::string source = "package fast_returns\nclass Returns\n  var int result\n";
  for (const char* suffix : {"", "_apart"}) {
    const bool apart = suffix[0] != '\0';
    const auto body = [&](const char* b, uint32_t* n) {
      return apart ? script_test::WithNopsAfter(b, {"ldl", "add", "st"}, n) : std::string(b);
    };
    char caller[256];
    std::snprintf(caller, sizeof caller, both, suffix, suffix);
    source += std::string("  func twice") + suffix + "(int n) -> int\n    local int t\n" + body(twice, &nops[0]) + "  end\n";
    source += std::string("  func sum") + suffix + "(int n) -> int\n" + body(sum, &nops[1]) + "  end\n";
    source += std::string("  func both") + suffix + "()\n    local int a\n    local int b\n" + body(caller, &nops[2]) +
              "  end\n";
  }
  source += "end\n";
  Load(source);
  ScriptObject* o = Make(Class("fast_returns", "Returns"));
  ASSERT_NE(o, nullptr);
  const uint32_t together = RunForResult(o, "both", 24);
  const uint32_t apart = RunForResult(o, "both_apart", 24);
  EXPECT_EQ(apart - together, nops[0] + nops[1] + nops[2]);
  for (const char* name : {"twice", "twice_apart", "sum", "sum_apart"}) {
    EeBlock argument(16, 0);
    EeBlock result(16, 0xEE);
    *argument.p = 9;
    vrk::CallScriptFunction(o, Function(o, name), 1, argument.p, result.p);
    EXPECT_EQ(*result.p, 18) << name;
  }
}

// Where the result address was overwritten with one outside its block, or
// the value stack has no room for the address and the value, the one-step
// returns fault where separate instructions do, at the same word.
TEST_F(ScriptFastPathTest, ReturnFormsFaultWhereSeparateOnesDo) {
  Load(R"(
package fast_return_faults
class ReturnFaults
  func stray() -> int
    local int v
    lea.l 0
    imm 4096
    st
    ldl 0
    ldl v
    st
    ret
  end
  func stray_sum() -> int
    local int v
    lea.l 0
    imm 4096
    st
    ldl 0
    ldl v
    ldl v
    xor
    st
    ret
  end
  func cramped() -> int stack 1
    local int v
    ldl 0
    ldl v
    st
    ret
  end
  func cramped_sum() -> int stack 2
    local int v
    ldl 0
    ldl v
    ldl v
    add
    st
    ret
  end
end
)");
  ScriptObject* o = Make(Class("fast_return_faults", "ReturnFaults"));
  ASSERT_NE(o, nullptr);
  const struct {
    const char* function;
    const char* fault;
    const char* at;
  } cases[] = {
      {"stray", "an address lies outside its block", "  at word 5: st"},
      {"stray_sum", "an address lies outside its block", "  at word 7: st"},
      {"cramped", "value stack overflow", "  at word 1: ldl"},
      {"cramped_sum", "value stack overflow", "  at word 2: ldl"},
  };
  for (const auto& c : cases) {
    EeBlock result(16, 0xEE);
    testing::internal::CaptureStderr();
    vrk::CallScriptFunction(o, Function(o, c.function), 0, nullptr, result.p);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(c.fault), std::string::npos) << c.function << ": " << report;
    EXPECT_NE(report.find(c.at), std::string::npos) << c.function << ": " << report;
    EXPECT_EQ(static_cast<uint32_t>(*result.p), 0xEEEEEEEEu) << c.function;  // nothing stored
  }
}

// Where the constant has no slot left, or an operation's result lost the
// bounds its local carried, the one-step form faults where separate
// instructions do; a runaway loop of such runs still faults at its jump once
// the update's budget has run out.
TEST_F(ScriptFastPathTest, LoadConstantOperationRunsFaultWhereSeparateOnesDo) {
  Load(R"(
package fast_faults
class Faults
  func full() stack 1
    local int i
    ldl i
    imm 1
    add
    ret
  end
  func unbounded() -> int
    ldl 0
    imm 0
    add
    imm 5
    st
    ret
  end
  func runaway()
    local int i
  top:
    ldl i
    imm 1
    add
    pop
    jmp top
  end
end
)");
  ScriptObject* o = Make(Class("fast_faults", "Faults"));
  ASSERT_NE(o, nullptr);

  std::string report;
  RunOnce(o, "full", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 1: imm"), std::string::npos) << report;

  // Word 0 is the result address; the sum of it and 0 is a plain value, and a
  // store through it leaves its (empty) block.
  EeBlock result(16, 0xEE);
  testing::internal::CaptureStderr();
  vrk::CallScriptFunction(o, Function(o, "unbounded"), 0, nullptr, result.p);
  report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("an address lies outside its block"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 4: st"), std::string::npos) << report;
  EXPECT_EQ(*result.p, static_cast<int32_t>(0xEEEEEEEE)) << "nothing was stored";

  const uint32_t count = RunOnce(o, "runaway", &report);
  EXPECT_NE(report.find("instruction budget"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 4: jmp"), std::string::npos) << report;
  EXPECT_EQ(count, vrk::kMaxInstructionsPerUpdate);
}

// Code whose last word is a return or a jump fetches its words unchecked:
// the same bodies with an unreached constant after their return (which the
// loop checks at every fetch) give the same results and counts. A jump to
// the end, and a literal whose inline word is the last one (holding a
// return's opcode), still run off the end; a runaway loop in either form
// faults at its jump once the budget has run out.
TEST_F(ScriptFastPathTest, CodeEndingInAReturnOrAJumpRunsAsCodeThatDoesNot) {
  std::string source = "package fast_sealed\nclass Sealed\n  var int result\n";
  for (const Triple& t : kTriples) {
    source += std::string("  func ") + t.name + "()\n    local int i\n" + t.body + "    ret\n  end\n";
    source += std::string("  func ") + t.name + "_open()\n    local int i\n" + t.body + "    ret\n    imm 0\n  end\n";
  }
  source += R"(
  func jump_end()
    lea.i result
    imm 3
    st
    jmp end
  end:
  end
  func jump_end_open()
    lea.i result
    imm 3
    st
    jmp end
    imm 0
  end:
  end
  func literal_last()
    lea.i result
    imm 4
    st
    lit 0x7B000000
  end
  func runaway()
  top:
    imm 1
    pop
    jmp top
  end
  func runaway_open()
  top:
    imm 1
    pop
    jmp top
    imm 0
  end
end
)";
  Load(source);
  ScriptObject* o = Make(Class("fast_sealed", "Sealed"));
  ASSERT_NE(o, nullptr);
  for (const Triple& t : kTriples) {
    const uint32_t sealed = RunForResult(o, t.name, t.value);
    const uint32_t open = RunForResult(o, std::string(t.name) + "_open", t.value);
    EXPECT_EQ(sealed, open) << t.name;
  }

  const struct {
    const char* function;
    int32_t result;
    uint32_t instructions;
    const char* fault;
  } ends[] = {
      {"jump_end", 3, 4, "the program counter ran off the end of the code"},
      {"jump_end_open", 3, 4, "the program counter ran off the end of the code"},
      {"literal_last", 4, 4, "the program counter ran off the end of the code"},
      {"runaway", 0, vrk::kMaxInstructionsPerUpdate, "instruction budget"},
      {"runaway_open", 0, vrk::kMaxInstructionsPerUpdate, "instruction budget"},
  };
  for (const auto& e : ends) {
    SetVar(o, "result", 0);
    std::string report;
    EXPECT_EQ(RunOnce(o, e.function, &report), e.instructions) << e.function;
    EXPECT_EQ(Var(o, "result"), e.result) << e.function;
    EXPECT_NE(report.find(e.fault), std::string::npos) << e.function << ": " << report;
  }
}

// Calls from script to script that the loop makes itself count every
// instruction of caller and callee (a call's inline word is none), across
// returns into callers it keeps and past the ones it keeps (recursion
// deeper than it keeps callers); a loop of calls that never waits still
// runs out the update's budget.
TEST_F(ScriptFastPathTest, ScriptToScriptCallsCountEveryInstruction) {
  Load(R"(
package fast_recursion
class Recursion
  var int result
  func fib(int n) -> int
    local int a
    local int b
    ldl n
    imm 2
    lt
    jz recurse
    ldl 0
    ldl n
    st
    ret
  recurse:
    lea.l a
    ldl n
    imm 1
    sub
    call fib
    lea.l b
    ldl n
    imm 2
    sub
    call fib
    ldl 0
    ldl a
    ldl b
    add
    st
    ret
  end
  func depth(int n) -> int
    local int r
    ldl n
    imm 0
    eq
    jz deeper
    ldl 0
    imm 0
    st
    ret
  deeper:
    lea.l r
    ldl n
    imm 1
    sub
    call depth
    ldl 0
    ldl n
    ldl r
    add
    st
    ret
  end
  func add2(int a, int b) -> int
    ldl 0
    ldl a
    ldl b
    add
    st
    ret
  end
  func add3(int a, int b, int c) -> int
    local int s
    lea.l s
    ldl a
    ldl b
    call add2
    ldl 0
    ldl s
    ldl c
    add
    st
    ret
  end
  func run_fib()
    lea.i result
    imm 10
    call fib
    ret
  end
  func run_depth()
    lea.i result
    imm 40
    call depth
    ret
  end
  func run_add3()
    lea.i result
    imm 3
    imm 4
    imm -9
    call add3
    ret
  end
  func nothing()
    ret
  end
  func spin()
  top:
    call nothing
    jmp top
  end
end
)");
  ScriptObject* o = Make(Class("fast_recursion", "Recursion"));
  ASSERT_NE(o, nullptr);
  // fib(10): 89 leaves of 8 instructions and 88 inner calls of 20, under a
  // caller of 4. depth(40): 40 calls of 15 and the last of 8, its sum
  // 40 * 41 / 2. add3 (three parameters) of 10 and add2 (two) of 6, under 6.
  EXPECT_EQ(RunForResult(o, "run_fib", 55), 4u + 89u * 8u + 88u * 20u);
  EXPECT_EQ(RunForResult(o, "run_depth", 820), 4u + 40u * 15u + 8u);
  EXPECT_EQ(RunForResult(o, "run_add3", -2), 6u + 10u + 6u);

  std::string report;
  EXPECT_EQ(RunOnce(o, "spin", &report), vrk::kMaxInstructionsPerUpdate);
  EXPECT_NE(report.find("instruction budget"), std::string::npos) << report;
}

// A call whose result address is a local and whose one argument is a local
// with a constant ("lea.l a; ldl n; imm k; add|sub; call f") runs as one
// step where its checks pass, against the same code with nops after each
// load: the same results, and the same counts but for the nops. A callee
// with no result runs its words one by one; so does the step where the
// stack has no room (which faults where separate words do) and where the
// budget runs out at the call.
TEST_F(ScriptFastPathTest, CallsOfALocalWithAConstantGiveTheResultsCountsAndFaultsOfSeparateOnes) {
  // result = twice(5 + 3) + twice(5 - 1)
  const char* const both = "lea.l n\nimm 5\nst\nlea.l a\nldl n\nimm 3\nadd\ncall twice\nlea.l b\nldl n\nimm 1\n"
                           "sub\ncall twice\nlea.i result\nldl a\nldl b\nadd\nst\nret\n";
  // no result: the address stays on the stack
  const char* const unanswered = "lea.l a\nldl n\nimm 1\nadd\ncall none\npop\nlea.i result\nimm 7\nst\nret\n";
  uint32_t nops[2] = {};
  std::string source = R"(package fast_calls
class Calls
  var int result
  func twice(int n) -> int
    ldl 0
    ldl n
    ldl n
    add
    st
    ret
  end
  func none(int n)
    ret
  end
  func cramped() stack 2
    local int a
    local int n
    lea.l a
    ldl n
    imm 1
    sub
    call twice
    ret
  end
  func spin()
    local int a
    local int n
  top:
    lea.l a
    ldl n
    imm 1
    add
    call twice
    jmp top
  end
)";
  for (const char* suffix : {"", "_apart"}) {
    const bool apart = suffix[0] != '\0';
    const auto body = [&](const char* b, uint32_t* n) {
      return apart ? script_test::WithNopsAfter(b, {"ldl"}, n) : std::string(b);
    };
    source += std::string("  func both") + suffix + "()\n    local int a\n    local int b\n    local int n\n" +
              body(both, &nops[0]) + "  end\n";
    source += std::string("  func unanswered") + suffix + "()\n    local int a\n    local int n\n" +
              body(unanswered, &nops[1]) + "  end\n";
  }
  source += "end\n";
  Load(source);
  ScriptObject* o = Make(Class("fast_calls", "Calls"));
  ASSERT_NE(o, nullptr);
  const uint32_t together = RunForResult(o, "both", 24);
  EXPECT_EQ(RunForResult(o, "both_apart", 24) - together, nops[0]);
  EXPECT_EQ(together, 19u + 2u * 6u);
  const uint32_t alone = RunForResult(o, "unanswered", 7);
  EXPECT_EQ(RunForResult(o, "unanswered_apart", 7) - alone, nops[1]);

  std::string report;
  RunOnce(o, "cramped", &report);
  EXPECT_NE(report.find("value stack overflow"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 2: imm"), std::string::npos) << report;
  // 12 instructions a turn leave 4 of the budget for the last: the call faults.
  EXPECT_EQ(RunOnce(o, "spin", &report), vrk::kMaxInstructionsPerUpdate);
  EXPECT_NE(report.find("instruction budget"), std::string::npos) << report;
  EXPECT_NE(report.find("  at word 4: call"), std::string::npos) << report;
}

// Calls from native code of a function without frame data and of one with
// parameters, locals and a result, many times over and while a collection
// steps through its phases: each gives its result, the scratch area and
// the active-exec stack are left as they were, and once the collection has
// ended no exec is left behind.
TEST_F(ScriptFastPathTest, CallsFromNativeCodeReuseTheirExecsSafelyDuringACollection) {
  Load(R"(
package fast_calls
class Calls
  var int calls
  func nothing()
    ret
  end
  func count()
    lea.i calls
    ldi calls
    imm 1
    add
    st
    ret
  end
  func madd(int a, int b) -> int
    local int c = 5
    ldl 0
    ldl a
    ldl b
    mul
    ldl c
    add
    st
    ret
  end
end
)");
  ScriptObject* o = Make(Class("fast_calls", "Calls"));
  ASSERT_NE(o, nullptr);
  GarbageCollector* collector = GarbageCollector::Get();
  collector->Collect();
  const uint32_t objects = collector->GetCount();
  const uint32_t scratchTop = vrk::ScriptScratch::GetTop();

  EeBlock slots(16, 0);
  int32_t calls = 0;
  const auto callAll = [&](int32_t i) {
    EXPECT_EQ(vrk::CallScriptFunction(o, Function(o, "nothing"), 0, nullptr, nullptr), 1);
    EXPECT_EQ(vrk::CallScriptFunction(o, Function(o, "count"), 0, nullptr, nullptr), 1);
    ++calls;
    slots.p[0] = i;
    slots.p[1] = -3;
    slots.p[2] = 0;
    EXPECT_EQ(vrk::CallScriptFunction(o, Function(o, "madd"), 2, slots.p, slots.p + 2), 1);
    EXPECT_EQ(slots.p[2], i * -3 + 5) << i;
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop);
    EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
  };
  for (int32_t i = 0; i < 20; ++i) callAll(i);
  collector->StartCycle();
  int32_t steps = 0;
  for (; steps < 10000 && GarbageCollector::s_phase != GarbageCollector::kPhaseIdle; ++steps) {
    callAll(steps);
    // The collector's step measures its time budget with the EE's counter.
    console::test::RunOnEe([&] { collector->Step(1); });
  }
  EXPECT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseIdle) << "the cycle ends";
  EXPECT_GT(steps, 1) << "calls ran in the middle of the cycle";
  for (int32_t i = 0; i < 20; ++i) callAll(i);
  EXPECT_EQ(Var(o, "calls"), calls);

  collector->Collect();
  EXPECT_EQ(collector->GetCount(), objects) << "the execs kept for calls go with an idle collector's cycle";
}

}  // namespace
