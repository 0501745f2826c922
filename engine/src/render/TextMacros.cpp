#include "render/TextMacros.h"

#include <algorithm>
#include <new>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"

namespace vrk {
namespace {

struct TextMacro {
  Symbol name;
  int32_t code;
  int32_t kind;
};

bool Before(const TextMacro& a, const TextMacro& b) {
  if (a.name.GetIndex() != b.name.GetIndex()) return a.name.GetIndex() < b.name.GetIndex();
  return a.kind < b.kind;
}

// Never destroyed: the tables live as long as the program.
Array<TextMacro>& Table() {
  alignas(Array<TextMacro>) static unsigned char storage[sizeof(Array<TextMacro>)];
  static Array<TextMacro>* table = ::new (storage) Array<TextMacro>(kMemVrkRender);
  return *table;
}

// Entries added since the last sort sit after this many sorted ones.
int g_sorted = 0;

}  // namespace

void SetTextMacro(const Symbol& name, int32_t code, int32_t kind) {
  Array<TextMacro>& t = Table();
  for (int i = 0; i < t.GetCount(); ++i) {
    if (t[i].name == name && t[i].kind == kind) {
      t[i].code = code;
      return;
    }
  }
  t.Add(TextMacro{name, code, kind});
}

void SortTextMacros() {
  Array<TextMacro>& t = Table();
  std::stable_sort(t.Data(), t.Data() + t.GetCount(), Before);
  g_sorted = t.GetCount();
}

int32_t FindTextMacro(const Symbol& name, int32_t kind) {
  Array<TextMacro>& t = Table();
  const TextMacro key{name, 0, kind};
  const TextMacro* begin = t.Data();
  const TextMacro* end = begin + g_sorted;
  const TextMacro* it = std::lower_bound(begin, end, key, Before);
  if (it != end && it->name == name && it->kind == kind) return it->code;
  return -1;
}

int GetTextMacroTableSize() { return Table().GetCount(); }

void ClearTextMacros() {
  Table().Clear();
  g_sorted = 0;
}

}  // namespace vrk
