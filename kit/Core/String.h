// Kit text: one owned NUL-terminated copy, or none. A null text reads as the
// empty text everywhere (length 0, equal to "", sorted as "").
#pragma once
#include <cstdarg>
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class String : public RootObject {
 public:
  String() = default;
  String(const char* text);  // null stays null
  String(const String& other);
  String& operator=(const String& other);
  String& operator=(const char* text);
  ~String();

  // The text, or "" when null.
  const char* CStr() const { return text_ ? text_ : ""; }
  bool IsNull() const { return text_ == nullptr; }
  uint32_t GetLength() const;

  // Replaces the text by an empty buffer of n bytes.
  void Reserve(uint32_t n);
  void Concatenate(const char* text);
  // printf rules; the text is sized to the result, never cut.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);

  bool operator==(const String& other) const;
  bool operator==(const char* text) const;
  bool operator<(const String& other) const;

 private:
  void Assign(const char* text);
  void Release();

  char* text_ = nullptr;
};

}  // namespace Kit
