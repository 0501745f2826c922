#include "game/core/OptionKeys.h"

#include <cstdio>

#include "foundation/CommandLine.h"
#include "platform/StringTable.h"

vrk::Symbol MakeIndexedKey(int32_t index, const vrk::Symbol& base) {
  if (index == 0) return base;
  char text[256];
  std::snprintf(text, sizeof text, "%s%d", base.GetText(), static_cast<int>(index));
  return vrk::Symbol(text);
}

void MakeIndexedKeys(vrk::Array<vrk::Symbol>& keys, int32_t count, const vrk::Symbol& base) {
  if (count < 0) count = 0;
  keys.Resize(count);
  for (int32_t i = 0; i < keys.GetCount(); ++i) keys[i] = MakeIndexedKey(i, base);
}

void SetIndexedSymbolOption(int32_t index, const vrk::Symbol& base, const vrk::Symbol& value) {
  if (vrk::CommandLine* options = vrk::CommandLine::s_instance) options->SetSymbol(MakeIndexedKey(index, base), value);
}

void SetIndexedIntOption(int32_t index, const vrk::Symbol& base, int32_t value) {
  if (vrk::CommandLine* options = vrk::CommandLine::s_instance) options->SetInt(MakeIndexedKey(index, base), value);
}

void PushRecentName(int32_t count, const vrk::Symbol& base, const vrk::Symbol& value) {
  vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (!options || count <= 0) return;
  vrk::Array<vrk::Symbol> keys;
  MakeIndexedKeys(keys, count, base);
  count = keys.GetCount();
  int32_t found = count;
  for (int32_t i = 0; i < count && found == count; ++i)
    if (options->GetSymbol(keys[i], vrk::Symbol()) == value) found = i;
  const int32_t last = found < count - 1 ? found : count - 1;
  for (int32_t j = last - 1; j >= 0; --j) options->SetSymbol(keys[j + 1], options->GetSymbol(keys[j], vrk::Symbol()));
  options->SetSymbol(keys[0], value);
}

vrk::UTF8String LookupText(const vrk::StringTable* table, const vrk::Symbol& id) {
  vrk::UTF8String text;
  if (table && !id.IsEmpty()) table->Lookup(id, text);
  return text;
}
