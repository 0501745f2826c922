// vrk::SymbolTable: an ordered list of distinct symbols with a reverse
// lookup (symbol -> position). Chunk files carry their names as such a list;
// the readers below take its binary form from a resource input:
//
//   [chunk header, when the list has its own chunk]
//   uint16 count (2-aligned), uint16 reserved,
//   count names, each NUL-terminated text, packed.
//
// The local list in front of each chunk holds uint16 indexes into the input's
// current table instead of names (always in its own chunk; a count of 0x8000
// or more reads nothing).
//
// Malformed lists (a count that runs past the data, a name without its
// terminator, a name longer than vrk::Symbol::kMaxNameLength) are reported;
// the table keeps the names read before the fault and the rest of the list is
// skipped. Nothing is ever read past the current limit.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Symbol.h"

namespace vrk {

class ResourceInput;
class String;

// Rewrites names read from a list before they are interned.
class SymbolNameMapper {
 public:
  virtual ~SymbolNameMapper() = default;
  virtual void Map(String& name) = 0;
};

// Lower-cases names (A-Z to a-z).
class LowerCaseNameMapper : public SymbolNameMapper {
 public:
  void Map(String& name) override;
};

class SymbolTable {
 public:
  static constexpr MemCategory kCategory = kMemSymbol;

  SymbolTable();

  // The position of sym: its first position when it is already present,
  // otherwise it is appended (counted) at the end. -1 when the table
  // cannot grow.
  int Add(const Symbol& sym);
  // The symbol at position i; the empty symbol for any i outside the table.
  const Symbol& GetAt(int i) const;
  // The position of sym, or -1 when the table does not hold it.
  int IndexOf(const Symbol& sym) const;
  int GetCount() const { return symbols_.GetCount(); }
  // Empties the table, releasing its symbols.
  void Clear();

  // Reads a list of names and adds them in order. ownChunk: the list sits in
  // a chunk of its own (header first; the rest of the chunk is skipped).
  void Read(ResourceInput& input, SymbolNameMapper* mapper, bool ownChunk);
  void ReadNames(ResourceInput& input, bool ownChunk, bool lowerCase);
  // Reads a local list: indexes into the input's current symbol table.
  void ReadIndexed(ResourceInput& input);

 private:
  bool ReadNameList(ResourceInput& input, SymbolNameMapper* mapper);

  Map<Symbol, int32_t, SymbolIndexLess> positions_;
  Array<Symbol> symbols_;
};

}  // namespace vrk
