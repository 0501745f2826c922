#include "world/creatures/CreatureFactoryType.h"

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/TuneData.h"
#include "world/creatures/CreatureFactory.h"

namespace vrk {

CreatureFactoryType::CreatureFactoryType() : ::ResourceType("cretrfac") {}

CreatureFactoryType::~CreatureFactoryType() {
  // Factories still referenced elsewhere outlive the map; they no longer
  // find the type (Destroy has cleared the global first).
  default_ = nullptr;
  factories_.clear();
  missing_.clear();
}

RefObject* CreatureFactoryType::Read(ResourceInput& input, const Symbol& name) { return GetFactory(input, name); }

RefObject* CreatureFactoryType::Find(const Symbol& name) { return FindFactory(name); }

CreatureFactory* CreatureFactoryType::GetFactory(ResourceInput& input, const Symbol& name) {
  auto it = factories_.find(name);
  if (it != factories_.end()) return it->second;

  auto refuse = [&](const char* why) -> CreatureFactory* {
    ReportError("cretrfac %s: %s\n", name.GetText(), why);
    return nullptr;
  };
  if (name.IsEmpty()) return refuse("the record has no class name");
  if (input.GetLimitRemaining() < 2) return refuse("record cut short");
  // The record's symbol index is not used, but it must name a symbol of the
  // chunk.
  const uint16_t index = input.ReadU16();
  const SymbolTable* symbols = input.GetSymbolTable();
  if (!symbols || index >= symbols->GetCount()) return refuse("symbol index outside the chunk's list");

  auto* factory = new (CreatureFactory::kCategory) CreatureFactory(name);
  if (!factory) return refuse("out of memory");
  factories_[name] = factory;
  if (EtpData* classTemplate = FindEtpData(GetEtpDataType(), name)) factory->Build(classTemplate);
  return factory;
}

CreatureFactory* CreatureFactoryType::FindFactory(const Symbol& name) const {
  auto it = factories_.find(name);
  if (it != factories_.end()) return it->second;
  return IsMissing(name) ? default_.Get() : nullptr;
}

CreatureFactory* CreatureFactoryType::FindWithDefault(const Symbol& name) {
  if (CreatureFactory* found = FindFactory(name)) return found;
  const Symbol loadingError(kLoadingError);
  if (!default_ && name != loadingError) default_ = FindWithDefault(loadingError);
  missing_[name] = true;
  return default_.Get();
}

void CreatureFactoryType::RemoveFactory(const CreatureFactory* factory) {
  auto it = factories_.find(factory->GetClassName());
  if (it != factories_.end() && it->second == factory) factories_.erase(it);
}

RefObject* FindCreatureFactoryBySymbol(const Symbol& name) {
  CreatureFactoryType* type = CreatureFactoryType::Get();
  return type ? type->FindWithDefault(name) : nullptr;
}

CreatureFactory* FindExistingCreatureFactory(const Symbol& name) {
  CreatureFactoryType* type = CreatureFactoryType::Get();
  return type ? type->FindFactory(name) : nullptr;
}

}  // namespace vrk
