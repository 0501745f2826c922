#include "sp/save/SaveTexts.h"

#include <string>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "platform/StringTable.h"
#include "render/textures/TextMacros.h"

namespace sp {

vrk::String LookupSaveText(const char* id) {
  vrk::StringTableType* type = vrk::StringTableType::s_instance;
  const vrk::RefPtr<vrk::StringTable> table(type ? vrk::FindStringTable(type, vrk::Symbol("ui/savegame")) : nullptr);
  vrk::UTF8String text;
  if (!table || !table->Lookup(vrk::Symbol(id), text)) return vrk::String();
  return ExpandTextEscapes(text.Bytes());
}

vrk::String FormatSaveCount(const vrk::String& text, int32_t number) {
  std::string out;
  bool placed = false;
  for (const char* p = text.CStr(); *p != 0; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && !placed) {
      out += std::to_string(number);
      placed = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return vrk::String(out.c_str());
}

}  // namespace sp
