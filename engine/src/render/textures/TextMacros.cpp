#include "render/textures/TextMacros.h"

#include <algorithm>
#include <cstring>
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

constexpr int32_t kBuckets = 3;

// Never destroyed: the table lives as long as the program.
Array<TextMacro>& Table() {
  alignas(Array<TextMacro>) static unsigned char storage[sizeof(Array<TextMacro>)];
  static Array<TextMacro>* table = ::new (storage) Array<TextMacro>(kMemStlList);
  return *table;
}

struct BuiltIn {
  const char* code;
  int32_t codePoint;
  int32_t bucket;
};

constexpr BuiltIn kBuiltIns[] = {
    {"n", 0x0A, 0},    {"N", 0x0A, 0},    {"\\", 0x5C, 0},   {" ", 0x20, 0},    {"%", 0x181D, 0},
    {"a", 0x1808, 1},  {"A", 0x1808, 1},  {"v", 0x1809, 1},  {"V", 0x1809, 1},  {"z", 0x180A, 1},
    {"Z", 0x180A, 1},  {"y", 0x180B, 1},  {"Y", 0x180B, 1},  {"w", 0x180C, 1},  {"W", 0x180C, 1},
    {"k", 0x180D, 1},  {"K", 0x180D, 1},  {"{", 0x180E, 1},  {"}", 0x180F, 1},  {"@", 0x1810, 1},
    {"q", 0x1800, 1},  {"Q", 0x1800, 1},  {"g", 0x1801, 1},  {"G", 0x1801, 1},  {"b", 0x1801, 1},
    {"B", 0x1801, 1},  {"c", 0x1802, 1},  {"C", 0x1802, 1},  {"x", 0x1803, 1},  {"X", 0x1803, 1},
    {"1", 0x1804, 1},  {"2", 0x1805, 1},  {"3", 0x1806, 1},  {"4", 0x1807, 1},  {"u", 0x1811, 1},
    {"U", 0x1811, 1},  {"d", 0x1812, 1},  {"D", 0x1812, 1},  {"h", 0x1813, 1},  {"H", 0x1813, 1},
    {"l", 0x1814, 1},  {"L", 0x1814, 1},  {"(", 0x1817, 1},  {")", 0x1818, 1},  {"*", 0x1819, 1},
    {"#", 0x181A, 1},  {"=", 0x181B, 1},  {"^", 0x181C, 1},  {"[", 0x1815, 2},  {"]", 0x1816, 2},
};
static_assert(sizeof kBuiltIns / sizeof kBuiltIns[0] == 50);

// UTF-8 of a code point into out (at least 4 bytes); gives the byte count.
uint32_t Utf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18 & 0x07));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The first entry, buckets 0-2 in order, whose code string starts text.
const TextMacro* MatchEscape(const char* text, uint32_t available) {
  const Array<TextMacro>& t = Table();
  for (int32_t bucket = 0; bucket < kBuckets; ++bucket) {
    for (int i = 0; i < t.GetCount(); ++i) {
      const TextMacro& m = t[i];
      if (m.kind != bucket || m.code < 0) continue;
      const char* code = m.name.GetText();
      const size_t n = code ? std::strlen(code) : 0;
      if (n > 0 && n <= available && std::memcmp(text, code, n) == 0) return &m;
    }
  }
  return nullptr;
}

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
  std::stable_sort(t.Data(), t.Data() + t.GetCount(), [](const TextMacro& a, const TextMacro& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return std::strlen(a.name.GetText()) > std::strlen(b.name.GetText());
  });
}

int32_t FindTextMacro(const Symbol& name, int32_t kind) {
  const Array<TextMacro>& t = Table();
  for (int i = 0; i < t.GetCount(); ++i)
    if (t[i].name == name && t[i].kind == kind) return t[i].code;
  return -1;
}

int GetTextMacroTableSize() { return Table().GetCount(); }

void ClearTextMacros() { Table().Clear(); }

void RegisterEscapes() {
  for (const BuiltIn& e : kBuiltIns) SetTextMacro(Symbol(e.code), e.codePoint, e.bucket);
  SortTextMacros();
}

}  // namespace vrk

vrk::String ExpandTextEscapes(const vrk::String& text) {
  const char* s = text.CStr();
  const uint32_t length = static_cast<uint32_t>(text.Length());
  vrk::String out;
  char utf8[4];
  uint32_t copied = 0;  // start of the plain run not yet appended
  for (uint32_t i = 0; i < length;) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    const auto* m = vrk::MatchEscape(s + i + 1, length - i - 1);
    if (!m) {
      ++i;  // the backslash stays
      continue;
    }
    out.Append(s + copied, i - copied);
    out.Append(utf8, vrk::Utf8(static_cast<uint32_t>(m->code), utf8));
    i += 1 + static_cast<uint32_t>(std::strlen(m->name.GetText()));
    copied = i;
  }
  if (copied == 0) return text;
  out.Append(s + copied, length - copied);
  return out;
}
