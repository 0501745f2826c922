// The texts of campaign's save flows: the string table "ui/savegame".
#pragma once
#include <cstdint>

#include "foundation/String.h"

namespace sp {

// The text of id from "ui/savegame", its escapes expanded; empty when the
// table or the key is missing.
vrk::String LookupSaveText(const char* id);
// The text with its first "%d" replaced by the number ("%%" gives "%");
// every other '%' stays as it is, so a text from the data can never ask
// for more arguments than one.
vrk::String FormatSaveCount(const vrk::String& text, int32_t number);

}  // namespace sp
