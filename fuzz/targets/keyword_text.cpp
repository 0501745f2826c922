// Keyword text (KeywordSet::ParseText), as settings files hold it.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(keyword_text) {
  const std::string text(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
  vrk::KeywordSet set = vrk::KeywordSet::Create();
  set.ParseText(text.c_str());
  for (const vrk::KeywordEntry& e : set.GetData()->entries) {
    vrk::String s;
    float color[4];
    set.GetString(e.GetKey(), s, e.GetCount() - 1);
    set.GetColor(e.GetKey(), color);
  }
}
