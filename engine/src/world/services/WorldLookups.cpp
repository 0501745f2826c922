#include "world/services/WorldLookups.h"

#include "platform/StreamManager.h"
#include "platform/TuneData.h"

namespace vrk {
namespace {

int32_t g_loadFlag = 0;

ResourceType* TypeByTag(const char* tag) {
  StreamManager* manager = GetStreamManager();
  return manager ? manager->FindType(tag) : nullptr;
}

RefObject* DemandLoad(ResourceType* type, const Symbol& name) {
  StreamManager* manager = GetStreamManager();
  return manager && type ? manager->DemandLoad(name, type) : nullptr;
}

void ResolveCreatureFactory(const Symbol& name, RefPtr<RefObject>& out) { out = FindCreatureFactoryBySymbol(name); }
void ResolveModel(const Symbol& name, RefPtr<RefObject>& out) {
  out = ModelManager::GetModel(TypeByTag("model"), name);
}
void ResolveCellGroup(const Symbol& name, RefPtr<RefObject>& out) {
  LookupResourceRef(out, TypeByTag("cellgrup"), name, 1);
}

}  // namespace

RefObject* LookupResourceRef(RefPtr<RefObject>& out, ResourceType* type, const Symbol& name,
                             int32_t loadFlag) {
  const int32_t saved = g_loadFlag;
  g_loadFlag = loadFlag;
  out = DemandLoad(type, name);
  g_loadFlag = saved;
  return out.Get();
}

int32_t GetResourceLoadFlag() { return g_loadFlag; }

void SetResourceLoadFlag(int32_t flag) { g_loadFlag = flag; }

void InstallWorldTuneLookups() {
  SetTuneReferenceResolver(kTuneRefCreatureFactory, ResolveCreatureFactory);
  SetTuneReferenceResolver(kTuneRefModel, ResolveModel);
  SetTuneReferenceResolver(kTuneRefCellGroup, ResolveCellGroup);
}

}  // namespace vrk
