// Binary keyword chunks (KeywordSet::Read): a symbol list, then the chunk.
#include "fuzz/FuzzTarget.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(keyword_binary) {
  fuzz::BodyInput body(data, size);
  vrk::KeywordSet set = vrk::KeywordSet::Create();
  set.Read(body.Input());
  // Every value the set took in, read back through the typed getters.
  for (const vrk::KeywordEntry& e : set.GetData()->entries) {
    for (int i = 0; i < e.GetCount(); ++i) {
      vrk::String s;
      float f;
      int32_t n;
      set.GetString(e.GetKey(), s, i);
      set.GetFloat(e.GetKey(), f, i);
      set.GetInt(e.GetKey(), n, i);
    }
  }
}
