// Helpers for keyword-set tests: a set's entries as the writer's host-side
// description (so sets compare with ==), and reading a written chunk back.
#pragma once
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/KeywordSet.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "tools/KeywordWriter.h"

namespace tools {

inline void PrintTo(const KeywordItem& it, std::ostream* os) {
  *os << "{" << '"' << it.key << '"' << " type " << int(it.type) << ":";
  for (int32_t v : it.ints) *os << ' ' << v;
  for (float f : it.floats) *os << ' ' << f;
  for (const std::string& s : it.symbols) *os << " '" << s << "'";
  for (const auto& w : it.wstrings) *os << " w[" << w.size() << "]";
  *os << "}";
}

inline void PrintTo(const KeywordList& list, std::ostream* os) {
  *os << "[";
  for (const KeywordItem& it : list.items) PrintTo(it, os);
  *os << "]";
}

}  // namespace tools

namespace kwtest {

template <class T>
T Element(const vrk::KeywordEntry& e, int i) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(e.GetElements()) + sizeof(T) * i, sizeof(T));
  return v;
}

// The set's entries in their order, as the writer describes them.
inline tools::KeywordList ToList(const vrk::KeywordSet& set) {
  tools::KeywordList list;
  for (const vrk::KeywordEntry& e : set.GetData()->entries) {
    tools::KeywordItem it;
    it.key = e.GetKey().GetText();
    it.type = e.GetType();
    for (int i = 0; i < e.GetCount(); ++i) {
      switch (e.GetType()) {
        case vrk::kKeywordFloat: it.floats.push_back(Element<float>(e, i)); break;
        case vrk::kKeywordInt8: it.ints.push_back(Element<int8_t>(e, i)); break;
        case vrk::kKeywordInt16: it.ints.push_back(Element<int16_t>(e, i)); break;
        case vrk::kKeywordInt32: it.ints.push_back(Element<int32_t>(e, i)); break;
        case vrk::kKeywordSymbol:
          it.symbols.push_back(static_cast<const vrk::Symbol*>(e.GetElements())[i].GetText());
          break;
        case vrk::kKeywordWString: {
          const vrk::WString& w = static_cast<const vrk::WString*>(e.GetElements())[i];
          it.wstrings.emplace_back(w.Chars(), w.Chars() ? w.Chars() + w.Length() : w.Chars());
          break;
        }
        default: break;
      }
    }
    list.items.push_back(it);
  }
  return list;
}

// Reads one chunk from bytes through a memory input whose symbol table holds
// names (the list the writer built). `after`, when given, receives the
// 32-bit word that follows the chunk in the stream.
inline bool ReadChunk(vrk::KeywordSet& set, const std::vector<uint8_t>& bytes,
                      const std::vector<std::string>& names, int32_t* after = nullptr) {
  vrk::SymbolTable table;
  for (const std::string& n : names) table.Add(vrk::Symbol(n.c_str()));
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  input.SetSymbolTable(&table);
  const bool ok = set.Read(input);
  if (after) *after = input.ReadI32();
  input.SetSymbolTable(nullptr);
  return ok;
}

// What fn reports on the console (errors go to standard output).
template <class F>
std::string Reported(F fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace kwtest
