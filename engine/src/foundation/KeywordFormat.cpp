// The two external forms of keyword sets: binary keyword chunks (read
// through a ResourceInput) and keyword text.
#include "foundation/KeywordFormat.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/KeywordSet.h"
#include "foundation/ResourceInput.h"

namespace vrk {

// ---- keyword text ----

int ParseHexDigits(const char* begin, const char* end) {
  uint32_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    const int c = std::tolower(static_cast<unsigned char>(*p));
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value += static_cast<uint32_t>(c - 'a' + 10);
    } else {
      break;
    }
  }
  return static_cast<int>(value);
}

KeywordScanner::KeywordScanner(const char* text) : token_(kKeywordCategory) {
  if (text == nullptr) text = "";
  end_ = text + std::strlen(text);
  const char* brace = std::strchr(text, '{');
  if (brace == nullptr) {
    cursor_ = end_;
    ended_ = true;
    return;
  }
  cursor_ = brace + 1;
  NextStatement();
}

const char* KeywordScanner::Token() const {
  return length_ > 0 ? token_.Data() : "";
}

bool KeywordScanner::Finish() {
  length_ = token_.GetCount();
  token_.Add('\0');
  // Without room for the terminator the token cannot be handed out whole.
  if (token_.GetCount() != length_ + 1) return EndText();
  return true;
}

bool KeywordScanner::EndText() {
  token_.Clear();
  length_ = 0;
  stopped_ = true;
  ended_ = true;
  return false;
}

namespace {

bool IsSeparator(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '=';
}

bool EndsBareWord(unsigned char c) {
  return c == ',' || c == ';' || c == '=' || c == '"' || c >= 0x80 || !std::isgraph(c);
}

char Lower(unsigned char c) { return static_cast<char>(std::tolower(c)); }

}  // namespace

bool KeywordScanner::ScanToken() {
  if (stopped_) return false;
  token_.Clear();
  length_ = 0;
  enum { kBetween, kBare, kDoubleQuoted, kEscape, kSingleQuoted } state = kBetween;
  while (cursor_ < end_) {
    const auto c = static_cast<unsigned char>(*cursor_++);
    switch (state) {
      case kBetween:
        if (IsSeparator(c)) break;
        if (c == '"') {
          state = kDoubleQuoted;
        } else if (c == '\'') {
          state = kSingleQuoted;
        } else if (c == ';') {
          stopped_ = true;
          return false;
        } else if (c == '}') {
          stopped_ = true;
          ended_ = true;
          return false;
        } else {
          Store(Lower(c));
          state = kBare;
        }
        break;

      case kBare:
        if (EndsBareWord(c)) {
          --cursor_;  // the next call reads it again
          return Finish();
        }
        Store(Lower(c));
        break;

      case kDoubleQuoted:
        if (c == '"') return Finish();
        if (c == '\\') {
          state = kEscape;
        } else {
          Store(static_cast<char>(c));
        }
        break;

      case kEscape:
        state = kDoubleQuoted;
        if (c == 'n') {
          Store('\n');
        } else if (c == 't') {
          Store('\t');
        } else if (c == 'r') {
          Store('\r');
        } else if (c == '0') {
          Store('\0');
        } else if (c == 'x' || c == 'X') {
          // The digits count only when at least one more character follows
          // them; otherwise a zero byte is stored and the digits are read as
          // ordinary characters.
          const long digits = c == 'x' ? 2 : 4;
          if (end_ - cursor_ > digits) {
            Store(static_cast<char>(ParseHexDigits(cursor_, cursor_ + digits) & 0xFF));
            cursor_ += digits;
          } else {
            Store('\0');
          }
        } else {
          Store(static_cast<char>(c));
        }
        break;

      case kSingleQuoted: {
        if (c != '\'') {
          Store(static_cast<char>(c));
          break;
        }
        if (cursor_ < end_ && *cursor_ == '\'') {  // '' stores one quote
          Store('\'');
          ++cursor_;
          break;
        }
        // A closing quote; blanks and another quote continue the token.
        const char* p = cursor_;
        while (p < end_ && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p > cursor_ && p < end_ && *p == '\'') {
          cursor_ = p + 1;
          break;
        }
        return Finish();
      }
    }
  }
  return EndText();
}

bool KeywordScanner::NextStatement() {
  while (!stopped_) ScanToken();
  while (!ended_) {
    stopped_ = false;
    if (ScanToken()) return true;
  }
  return false;
}

namespace {

enum class ValueKind { kInt8, kInt16, kInt32, kFloat, kSymbol, kNone };

ValueKind KindOf(const char* word) {
  if (std::strcmp(word, "int8") == 0) return ValueKind::kInt8;
  if (std::strcmp(word, "int16") == 0) return ValueKind::kInt16;
  if (std::strcmp(word, "int32") == 0) return ValueKind::kInt32;
  if (std::strcmp(word, "float") == 0) return ValueKind::kFloat;
  if (std::strcmp(word, "string") == 0 || std::strcmp(word, "symbol") == 0) return ValueKind::kSymbol;
  return ValueKind::kNone;  // "wstring" and unknown words store nothing
}

// The C library's decimal conversion with a 32-bit long: out-of-range text
// saturates instead of wrapping.
int32_t TextToInt(const char* s) {
  const long long v = std::strtoll(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The values of one statement, collected as the type word says.
struct StatementValues {
  Array<int8_t> int8s{kKeywordCategory};
  Array<int16_t> int16s{kKeywordCategory};
  Array<int32_t> int32s{kKeywordCategory};
  Array<float> floats{kKeywordCategory};
  Array<Symbol> symbols{kKeywordCategory};

  void Add(ValueKind kind, const char* token) {
    switch (kind) {
      case ValueKind::kInt8: int8s.Add(static_cast<int8_t>(TextToInt(token))); break;
      case ValueKind::kInt16: int16s.Add(static_cast<int16_t>(TextToInt(token))); break;
      case ValueKind::kInt32: int32s.Add(TextToInt(token)); break;
      case ValueKind::kFloat: floats.Add(static_cast<float>(std::strtod(token, nullptr))); break;
      case ValueKind::kSymbol: symbols.Add(Symbol(token, true)); break;
      case ValueKind::kNone: break;
    }
  }

  bool Store(ValueKind kind, KeywordEntry& e, const Symbol& key) const {
    switch (kind) {
      case ValueKind::kInt8: return e.SetInt8s(key, int8s.begin(), int8s.end());
      case ValueKind::kInt16: return e.SetInt16s(key, int16s.begin(), int16s.end());
      case ValueKind::kInt32: return e.SetInt32s(key, int32s.begin(), int32s.end());
      case ValueKind::kFloat: return e.SetFloats(key, floats.begin(), floats.end());
      case ValueKind::kSymbol: return e.SetSymbols(key, symbols.begin(), symbols.end());
      case ValueKind::kNone: break;
    }
    return false;
  }
};

// One statement whose type word is the scanner's current token; false when
// it is not one the text may hold (an unknown type word, no key or no value).
// An empty statement and a "wstring" one store nothing and are no fault.
bool ParseStatement(KeywordScanner& scanner, KeywordSetData& data) {
  const String typeWord(scanner.Token());
  const ValueKind kind = KindOf(typeWord.CStr());
  if (typeWord.IsEmpty()) return true;
  if (kind == ValueKind::kNone && std::strcmp(typeWord.CStr(), "wstring") != 0) return false;
  if (!scanner.ScanToken()) return false;
  const String keyText(scanner.Token());
  if (!scanner.ScanToken()) return false;
  if (kind == ValueKind::kNone) return true;
  StatementValues values;
  do {
    values.Add(kind, scanner.Token());
  } while (scanner.ScanToken());
  const Symbol key(keyText);
  KeywordEntry* e = data.FindOrAdd(key);
  if (e == nullptr) return true;
  if (!values.Store(kind, *e, key)) data.DropEmpty();
  return true;
}

// Whether the text holds anything but blanks.
bool HasText(const char* text) {
  for (; text != nullptr && *text != 0; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return true;
  return false;
}

}  // namespace

bool KeywordSet::ParseText(const char* text, int32_t* rejected) {
  int32_t bad = 0;
  if (Unshare()) {
    if (text == nullptr || std::strchr(text, '{') == nullptr) bad = HasText(text) ? 1 : 0;
    KeywordScanner scanner(text);
    while (!scanner.AtEnd()) {
      if (!ParseStatement(scanner, *data_)) ++bad;
      scanner.NextStatement();
    }
    data_->Shrink();
  }
  if (rejected != nullptr) *rejected = bad;
  return true;
}

// ---- binary keyword chunks ----

namespace {

constexpr int32_t kEntryFormat = 2;

bool Corrupt(const char* what) {
  ReportError("Keyword chunk: %s\n", what);
  return false;
}

// Reads count two-byte strings into the constructed (empty) strings at out.
bool ReadWStrings(ResourceInput& input, WString* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    input.Align(4);
    if (input.GetLimitRemaining() < 4) return Corrupt("two-byte string cut short");
    const int32_t n = input.ReadI32();
    if (n <= 0) continue;  // the slot keeps its empty string
    const uint64_t bytes = static_cast<uint64_t>(n) * 2;
    if (bytes > input.GetLimitRemaining()) return Corrupt("two-byte string runs past the chunk");
    // The characters pass through the scratch stack, so only the final
    // string is allocated.
    Alloc::EnsureInit();
    Stack* scratch = Alloc::s_scratchStack;
    const bool marked = scratch->PushMark();
    MemCategory category = kMemMisc;
    void* buffer = scratch->Alloc(static_cast<uint32_t>(bytes), category);
    bool ok = buffer != nullptr;
    if (ok) {
      input.Read(buffer, static_cast<uint32_t>(bytes));
      out[i].~WString();
      ::new (out + i) WString(static_cast<const unsigned short*>(buffer), n);
      ok = out[i].Length() == n;
    }
    if (marked) scratch->PopMark();
    if (!ok) return Corrupt("no memory for a two-byte string");
  }
  return true;
}

}  // namespace

bool KeywordEntry::Read(ResourceInput& input, int32_t format) {
  if (!IsEmpty() || format != kEntryFormat) return false;
  if (input.GetLimitRemaining() < 4) return Corrupt("entry header cut short");
  const uint8_t type = input.ReadU8();
  const uint8_t flags = input.ReadU8();
  const Symbol key(input.ReadSymbolRaw());
  int32_t count = 1;
  if (flags & 1) {
    if (input.GetLimitRemaining() < 4) return Corrupt("entry count cut short");
    count = input.ReadI32();
  }
  if (count < 0) return Corrupt("negative element count");

  const uint32_t size = KeywordElementSize(type);
  if (size == 0) {
    ReportError("Keyword chunk: unknown value type %u\n", type);
    return false;
  }
  // Every element takes at least its size in the data (a two-byte string
  // at least its length word), so a count that the chunk cannot hold is
  // refused before anything is allocated.
  const uint64_t least = static_cast<uint64_t>(count) * (type == kKeywordWString ? 4 : size);
  if (least > input.GetLimitRemaining()) return Corrupt("element count runs past the chunk");

  void* storage = SetType(key, count, type);
  if (storage == nullptr) return Corrupt("no memory for the elements");
  if (type == kKeywordSymbol) {
    auto* symbols = static_cast<Symbol*>(storage);
    for (int32_t i = 0; i < count; ++i) ::new (symbols + i) Symbol(input.ReadSymbolRaw());
  } else if (type == kKeywordWString) {
    auto* strings = static_cast<WString*>(storage);
    for (int32_t i = 0; i < count; ++i) ::new (strings + i) WString();
    if (!ReadWStrings(input, strings, count)) {
      Clear();
      return false;
    }
  } else {
    input.Read(storage, static_cast<uint32_t>(least));
  }
  input.Align(4);
  return true;
}

bool KeywordSet::Read(ResourceInput& input) {
  ChunkHeader header;
  const bool headerRead = header.Read(input);
  input.PushLimit(header.GetBodySize());
  // A chunk that claims more bytes than its container holds is cut short:
  // whole entries are kept, but the read fails.
  const bool cutShort = input.GetLimitRemaining() < header.GetBodySize();
  bool ok = Unshare();
  if (!ok) {
    Corrupt("no memory for the set");
  } else if (!headerRead) {
    ok = Corrupt("chunk header cut short");
  } else if (header.version > 1) {
    ReportError("Keyword chunk: unknown version %u\n", header.version);
    ok = false;
  } else {
    int32_t format = 0;
    if (header.version == 1) {
      if (input.GetLimitRemaining() < 4) {
        ok = Corrupt("format word cut short");
      } else {
        format = input.ReadI32();
      }
    }
    while (ok && input.GetLimitRemaining() > 0) {
      KeywordEntry entry;
      if (!entry.Read(input, format)) {
        if (format != kEntryFormat) ReportError("Keyword chunk: entries of format %d cannot be read\n", format);
        ok = false;
        break;
      }
      KeywordEntry* slot = data_->FindOrAdd(entry.GetKey());
      if (slot == nullptr) {
        ok = Corrupt("no memory for an entry");
        break;
      }
      slot->Swap(entry);  // `entry` now holds the key's former value, if any
    }
    if (ok && cutShort) ok = Corrupt("chunk runs past the end of its data");
    data_->Shrink();
  }
  input.EndChunk();
  return ok;
}

}  // namespace vrk
