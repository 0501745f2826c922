// The script disassembler: code words back to the assembler's text, driven by
// the opcode list. Fault reports show the faulting instruction with it.
//
// Inline words that the loader's fix-ups wrote are named by what they point
// at ("call Actor.walk", "st.n Vector"), so the code must be loaded (its
// fix-ups applied and verified) before it is disassembled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vrk {

// Writes the text of the instruction at word pc of code (words long) to out
// (size bytes, always terminated): "add", "ldl 8", "jmp -4",
// "call Actor.walk"; an opcode without an effect, or an operand the opcode
// does not use, is written "op N [OPERAND]". Returns the words the
// instruction takes (at least 1), or 0 when pc lies past the code.
uint32_t DisassembleInstruction(const uint32_t* code, uint32_t words, uint32_t pc, char* out, size_t size);

// The instructions that start in [from, to), one line each: "   12: add".
std::string DisassembleRange(const uint32_t* code, uint32_t words, uint32_t from, uint32_t to);

}  // namespace vrk
