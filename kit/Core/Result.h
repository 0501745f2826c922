// Kit result codes: a 32-bit code (success while bit 31 is clear) with the
// source position that produced it.
#pragma once
#include <cstdint>

namespace Kit {

class Result {
 public:
  static constexpr uint32_t kSuccess = 0x00010001u;
  static constexpr uint32_t kFailure = 0x80010001u;
  static constexpr uint32_t kUnknownMethod = 0x80010002u;

  Result() = default;
  Result(uint32_t code, const char* file = nullptr, int line = 0) : code_(code), file_(file), line_(line) {}
  explicit Result(bool success) : code_(success ? kSuccess : kFailure) {}

  bool IsSuccess() const { return (code_ & 0x80000000u) == 0; }
  // The code, after passing the result to the (empty) result trace.
  uint32_t GetCode() const;
  const char* GetFile() const { return file_; }
  int GetLine() const { return line_; }

  bool CompareWithBool(bool b) const { return IsSuccess() == b; }
  bool operator==(bool b) const { return CompareWithBool(b); }
  bool operator==(uint32_t code) const { return code_ == code; }
  bool operator==(const Result& other) const { return code_ == other.code_; }

 private:
  uint32_t code_ = kFailure;
  const char* file_ = nullptr;
  int line_ = 0;
};

// The kit's result trace (a result and a level): nothing is traced.
void TraceResult(const Result& result, int level);

}  // namespace Kit
