// The pixmap font's text macros: named glyph codes that UI texts refer to
// (the glyph of the control assigned to a logical button or stick). A macro
// is known by its name and kind (1 a button, 2 a stick; other kinds are the
// game's own); setting one replaces the macro of the same name and kind.
// Lookups binary-search the tables as they were last sorted.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {

// Replaces the code of the macro of that name and kind, or adds it (unsorted
// until SortTextMacros).
void SetTextMacro(const Symbol& name, int32_t code, int32_t kind);
// Orders the tables by name, then kind.
void SortTextMacros();
// The code of the macro of that name and kind, or -1.
int32_t FindTextMacro(const Symbol& name, int32_t kind);
int GetTextMacroTableSize();
// Empties the tables.
void ClearTextMacros();

}  // namespace vrk
