// The pixmap fonts' text escapes: a backslash followed by a code string
// stands for a code point (a special glyph such as a pad button, or a plain
// character). Entries are kept in three buckets by kind: 0 the built-in
// characters, 1 buttons, 2 sticks (other kinds are kept but never expand).
// Setting an entry whose code string is already in its bucket gives that
// entry the new code point. Expansion searches buckets 0, 1, 2 in order,
// each front to back; a sort puts longer code strings first in each bucket,
// so the game's named button escapes win over the one-letter ones.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {

// Registers an escape: replaces the code point of the entry of that code
// string and kind, or appends one (in place until the next sort).
void SetTextMacro(const Symbol& name, int32_t code, int32_t kind);
// Orders every bucket by code-string length, longest first (stable).
void SortTextMacros();
// The code point of the entry of that code string and kind, or -1.
int32_t FindTextMacro(const Symbol& name, int32_t kind);
int GetTextMacroTableSize();
// Empties the table.
void ClearTextMacros();
// Registers the 50 built-in escapes and sorts.
void RegisterEscapes();

}  // namespace vrk

// The text with every escape replaced by its code point in UTF-8; a
// backslash that starts no known escape stays as it is.
vrk::String ExpandTextEscapes(const vrk::String& text);
