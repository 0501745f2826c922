#include "sp/ui/SoldierName.h"

#include "foundation/Symbol.h"
#include "platform/StringTable.h"

namespace sp {

namespace {

const vrk::StringTable* Table(const char* name) {
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  return tables != nullptr ? vrk::FindStringTable(tables, vrk::Symbol(name)) : nullptr;
}

vrk::UTF8String Entry(const char* table, uint32_t index) {
  const vrk::StringTable* names = Table(table);
  if (names == nullptr || index >= static_cast<uint32_t>(names->GetCount())) return vrk::UTF8String("");
  return names->GetEntry(static_cast<int>(index)).text;
}

}  // namespace

vrk::UTF8String SoldierName::Text(uint32_t packedId) {
  vrk::UTF8String space(" ");
  if (const vrk::StringTable* hud = Table("ui/hud")) hud->Lookup(vrk::Symbol("name_space"), space);
  vrk::UTF8String text = Entry("rank_names", packedId >> 16);
  text += space;
  text += Entry("first_names", (packedId >> 8) & 0xFF);
  text += space;
  text += Entry("last_names", packedId & 0xFF);
  return text;
}

}  // namespace sp
