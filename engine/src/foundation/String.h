// vrk::String: the engine's 8-bit text. A string is one 4-byte slot holding
// the address of a reference-counted buffer {int32 length, uint16 count,
// characters, NUL}; copies share the buffer, and every change either builds a
// new buffer or first makes the buffer private (copy on write). A string is
// never null: default-constructed strings, and those built from null or "",
// share one empty buffer.
//
// Positions, counts and limits are unsigned 32-bit; kAll (0xFFFFFFFF) means
// "to the end" or "no limit". Searches return -1 when nothing is found.
// Strings are used from one thread at a time; counts are plain fields.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "console/core/Address.h"

namespace vrk {

class Symbol;
class WString;

class String {
 public:
  static constexpr uint32_t kAll = 0xFFFFFFFFu;

  // The shared record behind a string. It lies in EE memory; the characters
  // start right after the count, so a buffer for n characters takes n + 7
  // bytes.
  struct Buffer {
    int32_t length;
    uint16_t refs;
    char* Text() { return reinterpret_cast<char*>(this) + kTextOffset; }
    const char* Text() const { return reinterpret_cast<const char*>(this) + kTextOffset; }
  };
  static constexpr uint32_t kTextOffset = 6;
  static constexpr uint32_t kOverhead = 7;  // length, count, terminator

  // Construction.
  String();                                    // the shared empty buffer
  String(const char* s);                       // NOLINT: null or "" share the empty buffer
  String(int n, char c);                       // n copies of c
  String(const char* begin, const char* end);  // the characters of [begin, end)
  String(const char* a, uint32_t na, const char* b, uint32_t nb);  // a[0..na) then b[0..nb)
  explicit String(const Symbol& sym);          // the symbol's name
  explicit String(const WString& w);           // two-byte text converted to ASCII
  String(const String& s);
  ~String();

  // min(length - pos, n) characters of s from pos, or the shared empty
  // string when pos is not below s's length.
  static String SubString(const String& s, uint32_t pos, uint32_t n = kAll);

  // Assignment. Assign and AssignSubString accept text inside this string.
  String& operator=(const String& s);
  String& operator=(const char* s);  // null and "" give a fresh zero-length buffer
  void Assign(const char* p, uint32_t n);
  void AssignSubString(const String& s, uint32_t pos, uint32_t n = kAll);

  // Access.
  int32_t Length() const { return buffer_->length; }
  bool IsEmpty() const { return buffer_->length == 0; }
  const char* CStr() const { return buffer_->Text(); }
  char operator[](uint32_t i) const { return buffer_->Text()[i]; }
  uint16_t RefCount() const { return buffer_->refs; }

  // Comparison: strcmp of the text and s (null reads as ""); CompareAt is
  // strncmp of the text from pos (clamped to the end) and s over n characters.
  int Compare(const char* s) const;
  int CompareAt(uint32_t pos, uint32_t n, const char* s) const;

  // Appending; each builds one new buffer. The text may lie inside this string.
  void Append(const char* p, uint32_t n);
  void Append(int n, char c);
  String& operator+=(const char* s);

  // Searching.
  int32_t Find(const char* s, uint32_t pos, uint32_t n) const;
  int32_t Find(const char* s, uint32_t pos = 0) const;
  int32_t ReverseFind(char c, uint32_t limit = kAll) const;
  int32_t FindFirstOf(const char* set, uint32_t pos, uint32_t n) const;
  int32_t FindFirstOf(const char* set, uint32_t pos = 0) const;
  int32_t FindLastOf(const char* set, uint32_t limit, uint32_t n) const;
  int32_t FindLastOf(const char* set, uint32_t limit = kAll) const;
  int32_t FindLastNotOf(const char* set, uint32_t limit, uint32_t n) const;
  int32_t FindLastNotOf(const char* set, uint32_t limit = kAll) const;

  // Editing.
  void Replace(uint32_t pos, uint32_t n, const char* p, uint32_t np);
  void Resize(uint32_t n, char fill);
  void TrimRight(const char* set);
  void MakeLower();
  void ReplaceChar(char from, char to);
  void Unescape(const String& source);  // appends source with its escapes resolved

  // Replaces the text with printf-style output. limit 0 leaves the string
  // alone and returns 0. The text is formatted into max(256, limit) bytes of
  // the scratch stack; longer output is cut to fit. Returns the formatter's
  // count: the characters the whole output has (more than are stored when it
  // was cut), or its negative result on error (the string is then left empty).
  int Printf(uint32_t limit, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int VPrintf(uint32_t limit, const char* format, va_list args);

  // Gives this string a private copy of its buffer.
  void Unshare();

  // The buffer store: n characters in a block from the pool for n + 7 bytes
  // (category "String"), length n and count 1, characters left to the caller.
  static Buffer* AllocBuffer(uint32_t n);
  static void FreeBuffer(Buffer* b);

 private:
  void Take(Buffer* b);    // share b (or copy it when its count is full)
  void Release();          // drop this string's reference
  void Adopt(Buffer* b);   // release the old buffer and keep b (count already 1)
  void AppendFill(uint32_t count, char c);
  static Buffer* Empty();  // the shared empty buffer

  console::Ptr32<Buffer> buffer_;
};

static_assert(sizeof(String) == 4, "a string is one 4-byte slot");

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);

// Lower-cases s in place (A-Z to a-z), unsharing first.
void ToLower(String& s);

}  // namespace vrk
