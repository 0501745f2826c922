#include "script/ScriptDisassembler.h"

#include <cstdarg>
#include <cstdio>

#include "console/core/Address.h"
#include "foundation/SymbolManager.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptOpcodes.h"

namespace vrk {

namespace {

// Appends to a fixed buffer; what does not fit is cut off.
class Text {
 public:
  Text(char* out, size_t size) : out_(out), size_(size) {
    if (size_ != 0) out_[0] = '\0';
  }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used_ + 1 >= size_) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out_ + used_, size_ - used_, format, args);
    va_end(args);
    if (n > 0) used_ = used_ + static_cast<size_t>(n) < size_ ? used_ + static_cast<size_t>(n) : size_ - 1;
  }

 private:
  char* out_;
  size_t size_;
  size_t used_ = 0;
};

const char* NameOf(const SymbolPair& name) {
  const char* text = name.GetKey().GetText();
  return text != nullptr && text[0] != '\0' ? text : "?";
}

const char* ClassNameOf(const ScriptClass* cls) { return cls ? NameOf(cls->GetName()) : "?"; }

void AddDeclaration(Text& text, const ScriptFunctionDecl* decl) {
  if (decl == nullptr) {
    text.Add(" ?");
    return;
  }
  text.Add(" %s.%s", ClassNameOf(decl->cls.get()), NameOf(decl->name));
}

// The class a native type stands for: the class it is bound to, else its
// own name.
void AddNativeType(Text& text, uint32_t word) {
  const NativeType* type = console::CheckedAddr<NativeType>(word, sizeof(NativeType));
  if (type == nullptr) {
    text.Add(" ?");
  } else if (const ScriptClass* cls = type->GetBoundClass()) {
    text.Add(" %s", ClassNameOf(cls));
  } else {
    text.Add(" %s", NameOf(type->GetTypeName()));
  }
}

void AddFunction(Text& text, uint32_t word, bool nullAllowed) {
  const ScriptFunction* f = console::CheckedAddr<ScriptFunction>(word, sizeof(ScriptFunction));
  if (f == nullptr && nullAllowed) {
    text.Add(" null");
    return;
  }
  AddDeclaration(text, f ? f->declaration.get() : nullptr);
}

// The operand, for an opcode that uses it.
void AddOperand(Text& text, ScriptOperand operand, uint32_t n) {
  const int32_t signedN = static_cast<int32_t>(n << 8) >> 8;
  switch (operand) {
    case ScriptOperand::kNone: case ScriptOperand::kFlag: break;
    case ScriptOperand::kImm: case ScriptOperand::kJump: text.Add(" %d", signedN); break;
    case ScriptOperand::kSymbol: {
      const char* name =
          SymbolManager::s_instance ? SymbolManager::s_instance->GetName(static_cast<uint16_t>(n)) : nullptr;
      text.Add(" %s", name != nullptr && name[0] != '\0' ? name : "?");
      break;
    }
    default: text.Add(" %u", n); break;
  }
}

// True when the operand field holds bits the opcode does not use (the text
// then falls back to "op N OPERAND", which keeps every bit).
bool UnusedOperandBits(ScriptOperand operand, uint32_t n) {
  switch (operand) {
    case ScriptOperand::kNone: return n != 0;
    case ScriptOperand::kByte: return n > 0xFF;
    case ScriptOperand::kShort: case ScriptOperand::kSymbol: return n > 0xFFFF;
    default: return false;
  }
}

}  // namespace

uint32_t DisassembleInstruction(const uint32_t* code, uint32_t words, uint32_t pc, char* out, size_t size) {
  Text text(out, size);
  if (code == nullptr || pc >= words) return 0;
  const uint32_t word = code[pc];
  const uint32_t op = word >> 24;
  const uint32_t n = word & 0x00FFFFFFu;
  const ScriptOpInfo& info = ScriptOpInfoOf(op);
  if (op >= kScriptOpCount || info.mnemonic == nullptr || UnusedOperandBits(info.operand, n)) {
    text.Add("op %u", op);
    if (n != 0) text.Add(" %u", n);
    return 1;
  }
  const uint32_t inlineWords = InlineWordCount(info.inlineWords);
  text.Add("%s", info.mnemonic);
  if (inlineWords > words - pc - 1) {
    text.Add(" (cut off: the code ends before its inline words)");
    return words - pc;
  }
  const uint32_t* inl = code + pc + 1;
  // An element count comes before the type it counts.
  if (info.operand == ScriptOperand::kCount) AddOperand(text, info.operand, n);
  switch (info.inlineWords) {
    case ScriptInline::kNone: break;
    case ScriptInline::kLiteral: text.Add(" %d", static_cast<int32_t>(inl[0])); break;
    case ScriptInline::kNativeType: AddNativeType(text, inl[0]); break;
    case ScriptInline::kFunction: AddFunction(text, inl[0], false); break;
    case ScriptInline::kFunctionOrNull: AddFunction(text, inl[0], true); break;
    case ScriptInline::kDeclaration:
      AddDeclaration(text, console::CheckedAddr<ScriptFunctionDecl>(inl[0], sizeof(ScriptFunctionDecl)));
      break;
    case ScriptInline::kClassDecl:
      text.Add(" %s", ClassNameOf(console::CheckedAddr<ScriptClass>(inl[0], sizeof(ScriptClass))));
      AddDeclaration(text, console::CheckedAddr<ScriptFunctionDecl>(inl[1], sizeof(ScriptFunctionDecl)));
      break;
  }
  // A start's flag comes after the function it starts.
  if (info.operand == ScriptOperand::kFlag) text.Add(" %u", n);
  if (info.operand != ScriptOperand::kCount) AddOperand(text, info.operand, n);
  return 1 + inlineWords;
}

std::string DisassembleRange(const uint32_t* code, uint32_t words, uint32_t from, uint32_t to) {
  std::string lines;
  if (to > words) to = words;
  char text[160];
  for (uint32_t pc = from; pc < to;) {
    const uint32_t taken = DisassembleInstruction(code, words, pc, text, sizeof(text));
    if (taken == 0) break;
    char line[180];
    std::snprintf(line, sizeof(line), "%5u: %s\n", pc, text);
    lines += line;
    pc += taken;
  }
  return lines;
}

}  // namespace vrk
