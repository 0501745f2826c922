// String-table bodies ("strtable"): a symbol list, then the body; the
// table's texts are looked up by every local name.
#include "fuzz/FuzzTarget.h"
#include "foundation/RefObject.h"
#include "foundation/SymbolTable.h"
#include "foundation/UTF8String.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(string_table) {
  CreateStreamManager();
  vrk::StringTableType::Create();
  {
    fuzz::BodyInput body(data, size);
    vrk::RefPtr<vrk::RefObject> held(vrk::StringTableType::s_instance->Read(body.Input(), vrk::Symbol("fuzzed")));
    if (auto* table = static_cast<vrk::StringTable*>(held.Get())) {
      const vrk::SymbolTable* names = body.Input().GetSymbolTable();
      for (int i = 0; names && i < names->GetCount(); ++i) {
        vrk::UTF8String text;
        table->Lookup(names->GetAt(i), text);
      }
    }
  }
  vrk::StringTableType::Destroy();
  DestroyStreamManager();
}
