// Keyword text: the tokenizer behind vrk::KeywordSet::ParseText.
//
// Everything up to and including the first '{' is skipped. Then come
// statements, each ended by ';' (the last may be ended by '}'), and a '}' ends
// the text. A statement is a type word ("int8", "int16", "int32", "float",
// "string", "symbol"), a key and one or more values. Tokens are separated by
// blanks, commas and '='. A bare word is lower-cased; double-quoted tokens
// keep their case and resolve backslash escapes (\n \t \r \0 \xHH \XHHHH);
// single-quoted tokens are taken literally ('' stores one quote, and 'a' 'b'
// is one token).
//
// The scanner also keeps what a report of a fault needs: the line each token
// begins on, whether a '}' closed the text, a quote left open at its end and
// text after the closing '}'.
//
// The binary keyword chunk reader (KeywordSet::Read, KeywordEntry::Read) lives
// beside the scanner in KeywordFormat.cpp.
#pragma once
#include <cstdint>

#include "foundation/Array.h"

namespace vrk {

class KeywordScanner {
 public:
  // Skips to after the first '{' and readies the first token of the first
  // statement; without a '{' the scanner is at its end at once.
  explicit KeywordScanner(const char* text);

  // The next token of the current statement; false at its end (';'), at the
  // text's end ('}' or the end of the characters) and while stopped.
  bool ScanToken();
  // Skips what remains of the current statement and readies the first token
  // of the next; false when the text has ended.
  bool NextStatement();

  // The text has ended (a '}' was met, or its characters ran out).
  bool AtEnd() const { return ended_; }

  // The current token, NUL-terminated (it may hold NUL bytes of its own from
  // \0 escapes), and its length.
  const char* Token() const;
  int32_t TokenLength() const { return length_; }

  // The line (from 1) the current token begins on, and whether it was quoted.
  int32_t TokenLine() const { return LineAt(tokenStart_); }
  bool TokenQuoted() const { return quoted_; }
  // The line of the text's last visible character.
  int32_t LastLine() const;
  // A '}' ended the text (not the end of its characters).
  bool ClosedByBrace() const { return closed_; }
  // The line a quote opened on that the text's end left open; 0 when none.
  int32_t OpenQuoteLine() const { return openQuote_ != nullptr ? LineAt(openQuote_) : 0; }
  // The line of the first visible character after the closing '}'; 0 when
  // none follows it.
  int32_t TextAfterCloseLine() const;

 private:
  void Store(char c) { token_.Add(c); }
  bool Finish();    // terminates the token and answers true
  bool EndText();   // discards the token, stops and ends: false

  int32_t LineAt(const char* p) const;

  const char* begin_;
  const char* cursor_;
  const char* end_;
  const char* tokenStart_;
  const char* openQuote_ = nullptr;
  bool ended_ = false;
  bool stopped_ = true;
  bool closed_ = false;
  bool quoted_ = false;
  // LineAt counts from the last position it was asked for.
  mutable const char* linePos_;
  mutable int32_t line_ = 1;
  Array<char> token_;
  int32_t length_ = 0;
};

// The hexadecimal value of [begin, end): for each character the value is
// multiplied by 16 and the digit added; a non-digit stops after the
// multiplication.
int ParseHexDigits(const char* begin, const char* end);

}  // namespace vrk
