#include "kit/Core/String.h"

#include <cstdio>
#include <cstring>

namespace Kit {
namespace {

char* NewText(size_t bytes) {
  return static_cast<char*>(MemoryManager::Allocate(nullptr, bytes, "../Core/String", 0, kAllocArray));
}

}  // namespace

String::String(const char* text) { Assign(text); }
String::String(const String& other) { Assign(other.text_); }
String::~String() { Release(); }

String& String::operator=(const String& other) {
  if (this != &other) {
    // Copy before releasing: other may share nothing with us, but its text
    // may be our own.
    String copy(other);
    Release();
    text_ = copy.text_;
    copy.text_ = nullptr;
  }
  return *this;
}

String& String::operator=(const char* text) {
  String copy(text);
  Release();
  text_ = copy.text_;
  copy.text_ = nullptr;
  return *this;
}

void String::Assign(const char* text) {
  if (!text) return;
  const size_t n = std::strlen(text);
  text_ = NewText(n + 1);
  if (text_) std::memcpy(text_, text, n + 1);
}

void String::Release() {
  MemoryManager::Free(nullptr, text_, kAllocArray);
  text_ = nullptr;
}

uint32_t String::GetLength() const { return text_ ? static_cast<uint32_t>(std::strlen(text_)) : 0; }

void String::Reserve(uint32_t n) {
  Release();
  if (n == 0) return;
  text_ = NewText(n);
  if (text_) text_[0] = '\0';
}

void String::Concatenate(const char* text) {
  if (!text || !*text) return;
  const size_t a = GetLength();
  const size_t b = std::strlen(text);
  char* joined = NewText(a + b + 1);
  if (!joined) return;
  std::memcpy(joined, CStr(), a);
  std::memcpy(joined + a, text, b + 1);
  Release();
  text_ = joined;
}

void String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void String::FormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) {
    Release();
    return;
  }
  // Format before the old text goes: an argument may be this string's own.
  char* text = NewText(static_cast<size_t>(n) + 1);
  if (text) std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
  Release();
  text_ = text;
}

bool String::operator==(const String& other) const { return std::strcmp(CStr(), other.CStr()) == 0; }
bool String::operator==(const char* text) const { return std::strcmp(CStr(), text ? text : "") == 0; }
bool String::operator<(const String& other) const { return std::strcmp(CStr(), other.CStr()) < 0; }

}  // namespace Kit
