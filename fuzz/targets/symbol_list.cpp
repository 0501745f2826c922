// Symbol lists: the first byte picks the reader (a name list in its own
// chunk, a bare name list, a lower-cased one, or a local list of indexes
// into a file's list); the rest is the list.
#include "fuzz/FuzzTarget.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(symbol_list) {
  if (size == 0) return;
  const uint8_t mode = data[0] & 3;
  vrk::MemoryInputStream input(data + 1, fuzz::CappedSize(size - 1));
  vrk::SymbolTable file;
  for (const char* name : {"alpha", "beta", "gamma", "delta"}) file.Add(vrk::Symbol(name));
  vrk::SymbolTable table;
  switch (mode) {
    case 0: table.Read(input, nullptr, true); break;
    case 1: table.Read(input, nullptr, false); break;
    case 2: table.ReadNames(input, true, true); break;
    default:
      input.SetSymbolTable(&file);
      table.ReadIndexed(input);
      input.SetSymbolTable(nullptr);
      break;
  }
  for (int i = 0; i < table.GetCount(); ++i) table.IndexOf(table.GetAt(i));
}
