#include "foundation/String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/CharCodes.h"
#include "foundation/Symbol.h"
#include "foundation/WString.h"

namespace vrk {
namespace {

constexpr MemCategory kStringCategory = kMemString;
constexpr uint32_t kMaxLength = 0x7FFFFFFFu - String::kOverhead;
constexpr uint32_t kMinFormatBuffer = 256;

[[noreturn]] void TooLong() {
  fprintf(stderr, "String: text longer than %u characters\n", kMaxLength);
  abort();
}

uint32_t Len(const char* s) { return s ? static_cast<uint32_t>(strlen(s)) : 0; }

bool InSet(char c, const char* set, uint32_t n) {
  return set != nullptr && memchr(set, c, n) != nullptr;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters of an \x escape as one byte. Like the keyword reader's hex
// parse, a character that is not a hex digit stops the digits (after the
// shift), so "4g" gives 0x40 and "g4" gives 0.
char HexByte(char hi, char lo) {
  int value = 0;
  for (char c : {hi, lo}) {
    value *= 16;
    int d = HexDigit(c);
    if (d < 0) break;
    value += d;
  }
  return static_cast<char>(value);
}

}  // namespace

// ---- buffers ---------------------------------------------------------------

String::Buffer* String::AllocBuffer(uint32_t n) {
  if (n > kMaxLength) TooLong();
  uint32_t bytes = n + kOverhead;
  Alloc::s_allocFile = Alloc::s_contAllocFile;
  Alloc::s_allocLine = Alloc::s_contAllocLine;
  MemCategory category = kStringCategory;
  auto* b = static_cast<Buffer*>(Alloc::GetFixed(bytes)->Alloc(bytes, category));
  if (b == nullptr) {
    // A string is never null; there is nothing sensible to hand back.
    fprintf(stderr, "String: out of memory allocating %u bytes\n", bytes);
    abort();
  }
  b->length = static_cast<int32_t>(n);
  b->refs = 1;
  return b;
}

void String::FreeBuffer(Buffer* b) {
  Alloc::GetFixed(static_cast<uint32_t>(b->length) + kOverhead)->Free(b);
}

String::Buffer* String::Empty() {
  // Made on first use so that it lies in EE memory; its own count of 1 is
  // never released, so it lives for the whole run.
  static Buffer* empty = nullptr;
  if (empty == nullptr) {
    empty = AllocBuffer(0);
    empty->Text()[0] = '\0';
  }
  return empty;
}

void String::Take(Buffer* b) {
  buffer_ = b;
  if (++b->refs == 0) Unshare();  // 65535 holders already: take a copy instead
}

void String::Release() {
  Buffer* b = buffer_;
  if (--b->refs == 0) FreeBuffer(b);
}

void String::Adopt(Buffer* b) {
  Release();
  buffer_ = b;
}

void String::Unshare() {
  Buffer* old = buffer_;
  Buffer* copy = AllocBuffer(static_cast<uint32_t>(old->length));
  memcpy(copy->Text(), old->Text(), static_cast<size_t>(old->length) + 1);
  Adopt(copy);
}

// ---- construction and assignment ---------------------------------------------

String::String() { Take(Empty()); }

String::String(const char* s) {
  uint32_t n = Len(s);
  if (n == 0) {
    Take(Empty());
    return;
  }
  Buffer* b = AllocBuffer(n);
  memcpy(b->Text(), s, n + 1);
  buffer_ = b;
}

String::String(int n, char c) {
  uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  Buffer* b = AllocBuffer(count);
  memset(b->Text(), c, count);
  b->Text()[count] = '\0';
  buffer_ = b;
}

String::String(const char* begin, const char* end)
    : String(begin, begin && end > begin ? static_cast<uint32_t>(end - begin) : 0, nullptr, 0) {}

String::String(const char* a, uint32_t na, const char* b, uint32_t nb) {
  if (a == nullptr) na = 0;
  if (b == nullptr) nb = 0;
  if (na > kMaxLength || nb > kMaxLength - na) TooLong();
  Buffer* buf = AllocBuffer(na + nb);
  if (na) memcpy(buf->Text(), a, na);
  if (nb) memcpy(buf->Text() + na, b, nb);
  buf->Text()[na + nb] = '\0';
  buffer_ = buf;
}

String::String(const WString& w) {
  uint32_t n = static_cast<uint32_t>(std::max(w.Length(), 0));
  Buffer* b = AllocBuffer(n);
  if (n == 0) {
    b->Text()[0] = '\0';
  } else {
    WideToAscii(b->Text(), w.Chars(), static_cast<int>(n));
  }
  buffer_ = b;
}

String::String(const Symbol& sym) {
  Take(Empty());
  Symbol::GetName(sym, *this);
}

String::String(const String& s) { Take(s.buffer_); }

String::~String() { Release(); }

String String::SubString(const String& s, uint32_t pos, uint32_t n) {
  uint32_t length = static_cast<uint32_t>(s.Length());
  if (pos >= length) return String();
  return String(s.CStr() + pos, std::min(length - pos, n), nullptr, 0);
}

String& String::operator=(const String& s) {
  if (s.buffer_ == buffer_) return *this;
  Release();
  Take(s.buffer_);
  return *this;
}

String& String::operator=(const char* s) {
  Assign(s, Len(s));
  return *this;
}

void String::Assign(const char* p, uint32_t n) {
  if (p == nullptr) n = 0;
  Buffer* b = AllocBuffer(n);
  if (n) memcpy(b->Text(), p, n);  // p may lie in the old buffer, still alive here
  b->Text()[n] = '\0';
  Adopt(b);
}

void String::AssignSubString(const String& s, uint32_t pos, uint32_t n) {
  uint32_t length = static_cast<uint32_t>(s.Length());
  if (pos < length) {
    Assign(s.CStr() + pos, std::min(length - pos, n));
  } else {
    Assign(nullptr, 0);
  }
}

// ---- comparison ---------------------------------------------------------------

int String::Compare(const char* s) const { return strcmp(CStr(), s ? s : ""); }

int String::CompareAt(uint32_t pos, uint32_t n, const char* s) const {
  uint32_t start = std::min(pos, static_cast<uint32_t>(Length()));
  return strncmp(CStr() + start, s ? s : "", n);
}

// ---- appending ------------------------------------------------------------------

void String::Append(const char* p, uint32_t n) {
  if (p == nullptr) n = 0;
  String joined(CStr(), static_cast<uint32_t>(Length()), p, n);
  *this = joined;
}

void String::Append(int n, char c) { AppendFill(n > 0 ? static_cast<uint32_t>(n) : 0, c); }

void String::AppendFill(uint32_t count, char c) {
  uint32_t length = static_cast<uint32_t>(Length());
  if (count > kMaxLength - length) TooLong();
  Buffer* b = AllocBuffer(length + count);
  memcpy(b->Text(), CStr(), length);
  memset(b->Text() + length, c, count);
  b->Text()[length + count] = '\0';
  Adopt(b);
}

String& String::operator+=(const char* s) {
  Append(s, Len(s));
  return *this;
}

String operator+(const String& a, const String& b) {
  return String(a.CStr(), static_cast<uint32_t>(a.Length()), b.CStr(), static_cast<uint32_t>(b.Length()));
}

String operator+(const String& a, const char* b) {
  return String(a.CStr(), static_cast<uint32_t>(a.Length()), b, b ? static_cast<uint32_t>(strlen(b)) : 0);
}

String operator+(const char* a, const String& b) {
  return String(a, a ? static_cast<uint32_t>(strlen(a)) : 0, b.CStr(), static_cast<uint32_t>(b.Length()));
}

// ---- searching ------------------------------------------------------------------

int32_t String::Find(const char* s, uint32_t pos, uint32_t n) const {
  uint32_t length = static_cast<uint32_t>(Length());
  if (n == 0) return pos <= length ? static_cast<int32_t>(pos) : -1;
  if (s == nullptr || length < n || pos > length - n) return -1;
  const char* text = CStr();
  for (uint32_t i = pos; i <= length - n; ++i) {
    if (text[i] == s[0] && memcmp(text + i, s, n) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t String::Find(const char* s, uint32_t pos) const { return Find(s, pos, Len(s)); }

int32_t String::ReverseFind(char c, uint32_t limit) const {
  uint32_t m = std::min(static_cast<uint32_t>(Length()), limit);
  const char* text = CStr();
  for (uint32_t i = m; i-- > 0;) {
    if (text[i] == c) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t String::FindFirstOf(const char* set, uint32_t pos, uint32_t n) const {
  if (n == 0) return 0;
  uint32_t length = static_cast<uint32_t>(Length());
  const char* text = CStr();
  for (uint32_t i = pos; i < length; ++i) {
    if (InSet(text[i], set, n)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t String::FindFirstOf(const char* set, uint32_t pos) const { return FindFirstOf(set, pos, Len(set)); }

int32_t String::FindLastOf(const char* set, uint32_t limit, uint32_t n) const {
  uint32_t m = std::min(static_cast<uint32_t>(Length()), limit);
  if (m == 0) return -1;
  if (n == 0) return static_cast<int32_t>(m - 1);
  const char* text = CStr();
  for (uint32_t i = m; i-- > 0;) {
    if (InSet(text[i], set, n)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t String::FindLastOf(const char* set, uint32_t limit) const { return FindLastOf(set, limit, Len(set)); }

int32_t String::FindLastNotOf(const char* set, uint32_t limit, uint32_t n) const {
  uint32_t m = std::min(static_cast<uint32_t>(Length()), limit);
  if (m == 0) return -1;
  if (n == 0) return static_cast<int32_t>(m - 1);
  const char* text = CStr();
  for (uint32_t i = m; i-- > 0;) {
    if (!InSet(text[i], set, n)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t String::FindLastNotOf(const char* set, uint32_t limit) const {
  return FindLastNotOf(set, limit, Len(set));
}

// ---- editing --------------------------------------------------------------------

void String::Replace(uint32_t pos, uint32_t n, const char* p, uint32_t np) {
  uint32_t length = static_cast<uint32_t>(Length());
  if (pos >= length) return;
  if (p == nullptr) np = 0;
  uint32_t k = std::min(length - pos, n);
  uint32_t tail = length - pos - k;
  if (np > kMaxLength - (pos + tail)) TooLong();
  Buffer* b = AllocBuffer(pos + np + tail);
  char* out = b->Text();
  memcpy(out, CStr(), pos);
  if (np) memcpy(out + pos, p, np);  // p may lie in the old buffer, still alive here
  memcpy(out + pos + np, CStr() + pos + k, tail + 1);
  Adopt(b);
}

void String::Resize(uint32_t n, char fill) {
  uint32_t length = static_cast<uint32_t>(Length());
  if (n < length) {
    Assign(CStr(), n);
  } else if (n > length) {
    AppendFill(n - length, fill);
  }
}

void String::TrimRight(const char* set) {
  int32_t i = FindLastNotOf(set, kAll);
  Replace(static_cast<uint32_t>(i + 1), kAll, nullptr, 0);
}

void String::MakeLower() {
  if (buffer_->refs >= 2) Unshare();
  char* text = buffer_->Text();
  for (int32_t i = 0; i < Length(); ++i) text[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
}

void ToLower(String& s) { s.MakeLower(); }

void String::ReplaceChar(char from, char to) {
  if (buffer_->refs >= 2) Unshare();
  char* text = buffer_->Text();
  for (int32_t i = 0; i < Length(); ++i) {
    if (text[i] == from) text[i] = to;
  }
}

void String::Unescape(const String& source) {
  const String src(source);  // keeps the old text when source is this string
  const char* s = src.CStr();
  uint32_t n = static_cast<uint32_t>(src.Length());
  uint32_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c != '\\') {
      Append(1, c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a trailing backslash is dropped
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case 'r': Append(1, '\r'); break;
      case 't': Append(1, '\t'); break;
      case 'n': Append(1, '\n'); break;
      case 'x':
        if (n - i >= 2) {
          Append(1, HexByte(s[i], s[i + 1]));
          i += 2;
        }
        break;  // too short: the backslash and the x are dropped
      default: Append(1, e); break;  // \\, \" and any other character stand for themselves
    }
  }
}

int String::Printf(uint32_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = VPrintf(limit, format, args);
  va_end(args);
  return r;
}

int String::VPrintf(uint32_t limit, const char* format, va_list args) {
  if (limit == 0) return 0;
  if (!Alloc::s_initialized) Alloc::Init();
  Stack* scratch = Alloc::s_scratchStack;
  bool marked = scratch->PushMark();
  uint32_t size = std::max(kMinFormatBuffer, limit);
  MemCategory category = kMemMisc;
  char* buffer = static_cast<char*>(scratch->Alloc(size, category));
  int r = -1;
  if (buffer != nullptr) r = vsnprintf(buffer, size, format ? format : "", args);
  Resize(0, 0);
  // Output beyond the buffer is cut, never written past it; the result stays
  // the formatter's count.
  if (r > 0) Append(buffer, std::min(static_cast<uint32_t>(r), size - 1));
  if (marked) scratch->PopMark();
  return r;
}

}  // namespace vrk
