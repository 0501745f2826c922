// The disassembler against the assembler: every opcode of the list, written
// as text, assembled, loaded and disassembled, gives its text back; and a
// fault report shows the faulting instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExecutionSupport.h"
#include "ScriptTestSupport.h"
#include "script/ScriptDisassembler.h"
#include "script/ScriptOpcodes.h"

namespace {

using vrk::ScriptInline;
using vrk::ScriptOperand;

// The text of one instruction of each opcode, with operands the loader
// accepts; opcodes without an effect as raw opcodes.
std::string SampleText(uint32_t op) {
  const vrk::ScriptOpInfo& info = vrk::kScriptOps[op];
  if (info.mnemonic == nullptr) return "op " + std::to_string(op);
  std::string text = info.mnemonic;
  if (info.operand == ScriptOperand::kCount) text += " 3";
  switch (info.inlineWords) {
    case ScriptInline::kNone: break;
    case ScriptInline::kLiteral: text += " -7"; break;
    case ScriptInline::kNativeType: text += " DaVal"; break;
    case ScriptInline::kFunction: case ScriptInline::kFunctionOrNull: case ScriptInline::kDeclaration:
      text += " DaCode.helper";
      break;
    case ScriptInline::kClassDecl: text += " DaCode DaCode.helper"; break;
  }
  switch (info.operand) {
    case ScriptOperand::kNone: case ScriptOperand::kCount: break;
    case ScriptOperand::kImm: text += " -5"; break;
    case ScriptOperand::kByte: text += " 200"; break;
    case ScriptOperand::kShort: text += " 300"; break;
    case ScriptOperand::kLocal: text += " 4"; break;
    case ScriptOperand::kInstance: text += " 8"; break;
    case ScriptOperand::kMember: text += " 12"; break;
    case ScriptOperand::kJump: case ScriptOperand::kSkip: text += " 0"; break;  // the next instruction
    case ScriptOperand::kFlag: text += " 1"; break;
    case ScriptOperand::kSymbol: text += " DaCode"; break;
  }
  return text;
}

class ScriptDisassemblerTest : public script_fixture::ScriptFixture {
 protected:
  script_test::ValueLog log_;
};

TEST_F(ScriptDisassemblerTest, EveryOpcodeRoundTripsThroughTheAssembler) {
  vrk::RefPtr<script_test::RecordingValueType> type(new script_test::RecordingValueType("da", "DaVal", &log_));
  vm_->AddNativeType(type.Get());
  // Every opcode, then the forms that keep bits the mnemonics cannot show.
  std::vector<std::string> lines;
  std::vector<uint32_t> ops;
  for (uint32_t op = 0; op < vrk::kScriptOpCount; ++op) {
    lines.push_back(SampleText(op));
    ops.push_back(op);
  }
  lines.push_back("start null 0");
  ops.push_back(vrk::ToByte(vrk::ScriptOp::kStartSelf));
  lines.push_back("op 62 7");  // an operand on an opcode that has none
  ops.push_back(vrk::ToByte(vrk::ScriptOp::kAdd));
  lines.push_back("op 200 5");  // past the list
  ops.push_back(200);
  std::string source = "package da\nclass DaVal native 4 8\nend\nclass DaCode\n  func helper()\n    ret\n  end\n"
                       "  func all()\n";
  for (const std::string& line : lines) source += "    " + line + "\n";
  source += "  end\nend\n";
  Load(source.c_str());
  vrk::ScriptObject* o = Make(Class("da", "DaCode"));
  ASSERT_NE(o, nullptr);
  const vrk::ScriptFunction* f = Function(o, "all");
  ASSERT_NE(f, nullptr);

  char text[160];
  uint32_t pc = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_LT(pc, f->codeWords) << lines[i];
    EXPECT_EQ(f->code.get()[pc] >> 24, ops[i]) << lines[i];
    const uint32_t taken = vrk::DisassembleInstruction(f->code.get(), f->codeWords, pc, text, sizeof(text));
    EXPECT_EQ(text, lines[i]);
    ASSERT_GT(taken, 0u);
    pc += taken;
  }
  EXPECT_EQ(pc, f->codeWords);

  // A range lists the same texts with their word indexes.
  const std::string range = vrk::DisassembleRange(f->code.get(), f->codeWords, 0, 4);
  EXPECT_EQ(range, "    0: nop\n    1: pop\n    2: lit -7\n");
}

TEST_F(ScriptDisassemblerTest, CutOffAndEmptyCode) {
  const uint32_t code[] = {vrk::OpWord(vrk::ScriptOp::kCallStatic), 0};
  char text[160];
  // The class word is there, the declaration word is not.
  EXPECT_EQ(vrk::DisassembleInstruction(code, 2, 0, text, sizeof(text)), 2u);
  EXPECT_EQ(std::string(text), "scall (cut off: the code ends before its inline words)");
  EXPECT_EQ(vrk::DisassembleInstruction(code, 2, 2, text, sizeof(text)), 0u);
  EXPECT_EQ(std::string(text), "");
  // A buffer too small keeps a terminated prefix.
  char small[4];
  EXPECT_EQ(vrk::DisassembleInstruction(code, 2, 0, small, sizeof(small)), 2u);
  EXPECT_EQ(std::string(small), "sca");
}

TEST_F(ScriptDisassemblerTest, FaultReportsShowTheInstruction) {
  Load(R"(
package da_fault
class DaFault
  func runaway()
    imm 1
    pop
  top:
    jmp top
  end
  func underflow()
    imm 2
    add
    ret
  end
end
)");
  vrk::ScriptObject* o = Make(Class("da_fault", "DaFault"));
  ASSERT_NE(o, nullptr);
  struct Case {
    const char* function;
    const char* instruction;
  } const cases[] = {
      {"runaway", "  at word 2: jmp -1\n"},
      {"underflow", "  at word 1: add\n"},
  };
  for (const Case& c : cases) {
    vrk::ScriptExec* exec = Start(o, c.function);
    testing::internal::CaptureStderr();
    exec->Update(0.0f);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Script fault in class 'DaFault'"), std::string::npos) << out;
    EXPECT_NE(out.find(c.instruction), std::string::npos) << c.function << ": " << out;
    EXPECT_FALSE(exec->IsRunning());
  }
}

}  // namespace
