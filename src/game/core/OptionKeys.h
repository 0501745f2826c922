// Lists kept in the option store as families of keys made from one base key:
// the base itself for entry 0, the base followed by the decimal index for
// the others ("net/create/SessionName", "net/create/SessionName1", ...);
// the most-recently-used update of such a list; and the lookup through which
// game and UI code turn a text id into display text.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"

namespace vrk {
class StringTable;
}

vrk::Symbol MakeIndexedKey(int32_t index, const vrk::Symbol& base);
// keys becomes count entries, entry i MakeIndexedKey(i, base).
void MakeIndexedKeys(vrk::Array<vrk::Symbol>& keys, int32_t count, const vrk::Symbol& base);
void SetIndexedSymbolOption(int32_t index, const vrk::Symbol& base, const vrk::Symbol& value);
void SetIndexedIntOption(int32_t index, const vrk::Symbol& base, int32_t value);
// Moves value to the front of the count-entry list under base: a name
// already listed moves up, the entries before it move down one place; a new
// name enters at the front and the last entry is dropped.
void PushRecentName(int32_t count, const vrk::Symbol& base, const vrk::Symbol& value);
// The text of id in table; empty for a null table, the empty id or an id
// the table lacks.
vrk::UTF8String LookupText(const vrk::StringTable* table, const vrk::Symbol& id);
