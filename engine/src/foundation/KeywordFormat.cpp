// The two external forms of keyword sets: binary keyword chunks (read
// through a ResourceInput) and keyword text.
#include "foundation/KeywordFormat.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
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
  begin_ = linePos_ = tokenStart_ = text;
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

int32_t KeywordScanner::LineAt(const char* p) const {
  if (p < linePos_) {
    linePos_ = begin_;
    line_ = 1;
  }
  for (; linePos_ < p; ++linePos_)
    if (*linePos_ == '\n') ++line_;
  return line_;
}

int32_t KeywordScanner::LastLine() const {
  const char* p = end_;
  while (p > begin_ && std::isspace(static_cast<unsigned char>(p[-1]))) --p;
  return LineAt(p > begin_ ? p - 1 : p);
}

int32_t KeywordScanner::TextAfterCloseLine() const {
  if (!closed_) return 0;
  for (const char* p = cursor_; p < end_; ++p)
    if (std::isgraph(static_cast<unsigned char>(*p))) return LineAt(p);
  return 0;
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
        tokenStart_ = cursor_ - 1;
        quoted_ = c == '"' || c == '\'';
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
          closed_ = true;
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
  if (state == kDoubleQuoted || state == kEscape || state == kSingleQuoted) openQuote_ = tokenStart_;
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

// The range a value of each integer type may be written in: the type's
// signed range, and for int8 and int16 also the unsigned one, whose bit
// patterns they store (a colour byte may be written 255).
struct IntRange {
  int64_t min, max;
};

IntRange RangeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt8: return {INT8_MIN, UINT8_MAX};
    case ValueKind::kInt16: return {INT16_MIN, UINT16_MAX};
    default: return {INT32_MIN, INT32_MAX};
  }
}

bool IsIntKind(ValueKind kind) {
  return kind == ValueKind::kInt8 || kind == ValueKind::kInt16 || kind == ValueKind::kInt32;
}

// The faults ParseText finds, and how many statements they cost.
class TextFaults {
 public:
  explicit TextFaults(Array<KeywordTextFault>* out) : out_(out) {}

  void Add(int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    AddV(line, format, args);
    va_end(args);
  }
  // A statement that is not taken, and why.
  void Reject(int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    CountRejected();
    va_list args;
    va_start(args, format);
    AddV(line, format, args);
    va_end(args);
  }
  void CountRejected() { ++rejected_; }
  int32_t Rejected() const { return rejected_; }

 private:
  void AddV(int32_t line, const char* format, va_list args) {
    if (out_ == nullptr) return;
    char text[256];
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
    KeywordTextFault fault;
    fault.line = line;
    fault.what = String(text);
    out_->Add(fault);
  }

  Array<KeywordTextFault>* out_;
  int32_t rejected_ = 0;
};

// A token as a report shows it: printable characters only, and cut short.
struct Shown {
  char text[48];
  Shown(const char* token, int32_t length) {
    size_t n = 0;
    for (int32_t i = 0; i < length && n < sizeof text - 4; ++i) {
      const auto c = static_cast<unsigned char>(token[i]);
      text[n++] = std::isprint(c) ? static_cast<char>(c) : '?';
    }
    if (n < static_cast<size_t>(length)) text[n++] = '.', text[n++] = '.', text[n++] = '.';
    text[n] = 0;
  }
};

// Whole-number text: an optional sign and decimal digits, nothing else.
bool ReadWhole(const char* s, int32_t length, int64_t* out) {
  int32_t i = (length > 0 && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i == length) return false;
  int64_t value = 0;
  for (; i < length; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
    if (value > INT64_MAX / 100) value = INT64_MAX / 100;  // far out of every range: stays so
  }
  *out = s[0] == '-' ? -value : value;
  return true;
}

// The values of one statement, collected as the type word says.
struct StatementValues {
  Array<int8_t> int8s{kKeywordCategory};
  Array<int16_t> int16s{kKeywordCategory};
  Array<int32_t> int32s{kKeywordCategory};
  Array<float> floats{kKeywordCategory};
  Array<Symbol> symbols{kKeywordCategory};

  // Adds the scanner's current token; false with the fault told when it is
  // no value of the kind.
  bool Add(ValueKind kind, const KeywordScanner& scanner, const char* statement, TextFaults& faults) {
    const char* token = scanner.Token();
    const int32_t length = scanner.TokenLength();
    if (IsIntKind(kind)) {
      int64_t value = 0;
      const IntRange range = RangeOf(kind);
      if (!ReadWhole(token, length, &value)) {
        faults.Reject(scanner.TokenLine(), "%s: \"%s\" is not a whole number", statement, Shown(token, length).text);
        return false;
      }
      if (value < range.min || value > range.max) {
        faults.Reject(scanner.TokenLine(), "%s: %s is out of range (%lld to %lld)", statement, Shown(token, length).text,
                      static_cast<long long>(range.min), static_cast<long long>(range.max));
        return false;
      }
      if (kind == ValueKind::kInt8) int8s.Add(static_cast<int8_t>(value));
      if (kind == ValueKind::kInt16) int16s.Add(static_cast<int16_t>(value));
      if (kind == ValueKind::kInt32) int32s.Add(static_cast<int32_t>(value));
      return true;
    }
    if (kind == ValueKind::kFloat) {
      char* end = nullptr;
      const float value = std::strtof(token, &end);
      if (length == 0 || end != token + length || !std::isfinite(value)) {
        faults.Reject(scanner.TokenLine(), "%s: \"%s\" is not a number a float can hold", statement,
                      Shown(token, length).text);
        return false;
      }
      floats.Add(value);
      return true;
    }
    if (kind == ValueKind::kSymbol) symbols.Add(Symbol(token, true));
    return true;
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

bool IsTypeWord(const char* word) {
  return KindOf(word) != ValueKind::kNone || std::strcmp(word, "wstring") == 0;
}

// One statement whose type word is the scanner's current token. A statement
// the text may not hold (an unknown type word, no key or no value, a value
// that is no number of its type) is told to `faults` and stores nothing; so
// is one that runs on into the next line's type word, its ';' missing. An
// empty statement and a "wstring" one store nothing and are no fault.
void ParseStatement(KeywordScanner& scanner, KeywordSetData& data, TextFaults& faults) {
  const String typeWord(scanner.Token());
  const int32_t line = scanner.TokenLine();
  const ValueKind kind = KindOf(typeWord.CStr());
  if (typeWord.IsEmpty()) return;
  if (!IsTypeWord(typeWord.CStr())) {
    faults.Reject(line, "\"%s\" is not a type word (int8, int16, int32, float, string, symbol, wstring)",
                  Shown(scanner.Token(), scanner.TokenLength()).text);
    return;
  }
  if (!scanner.ScanToken()) {
    faults.Reject(line, "%s: no key and no value", typeWord.CStr());
    return;
  }
  const String keyText(scanner.Token());
  char statement[128];
  std::snprintf(statement, sizeof statement, "%s %s", typeWord.CStr(), Shown(keyText.CStr(), keyText.Length()).text);
  int32_t lastLine = scanner.TokenLine();
  if (!scanner.ScanToken()) {
    faults.Reject(line, "%s: no value", statement);
    return;
  }
  StatementValues values;
  bool ok = true;
  do {
    if (!scanner.TokenQuoted() && scanner.TokenLine() > lastLine && IsTypeWord(scanner.Token())) {
      // Told even after a bad value: the missing ';' is what made it.
      if (ok) faults.CountRejected();
      faults.Add(lastLine, "%s: no ';' at its end (the statement runs on into \"%s\" on line %d)", statement,
                    scanner.Token(), static_cast<int>(scanner.TokenLine()));
      return;
    }
    lastLine = scanner.TokenLine();
    ok = ok && values.Add(kind, scanner, statement, faults);
  } while (scanner.ScanToken());
  if (!ok || kind == ValueKind::kNone) return;
  const Symbol key(keyText);
  KeywordEntry* e = data.FindOrAdd(key);
  if (e == nullptr) return;
  if (!values.Store(kind, *e, key)) data.DropEmpty();
}

// Whether the text holds anything but blanks.
bool HasText(const char* text) {
  for (; text != nullptr && *text != 0; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return true;
  return false;
}

}  // namespace

bool KeywordSet::ParseText(const char* text, int32_t* rejected, Array<KeywordTextFault>* faults) {
  TextFaults found(faults);
  if (Unshare()) {
    KeywordScanner scanner(text);
    const bool braced = text != nullptr && std::strchr(text, '{') != nullptr;
    if (!braced && HasText(text)) found.Reject(1, "no '{' begins the statements");
    while (!scanner.AtEnd()) {
      ParseStatement(scanner, *data_, found);
      scanner.NextStatement();
    }
    if (braced) {
      if (const int32_t line = scanner.OpenQuoteLine()) {
        found.Add(line, "a quote opened on this line is never closed");
      } else if (!scanner.ClosedByBrace()) {
        found.Add(scanner.LastLine(), "the text ends without its closing '}'");
      }
      if (const int32_t line = scanner.TextAfterCloseLine()) found.Add(line, "text after the closing '}' is not read");
    }
    data_->Shrink();
  }
  if (rejected != nullptr) *rejected = found.Rejected();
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
