#include "kit/Product/KitComponents.h"

#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

SystemComponent* MakeStationManager() { return new ("DOCore", 33) StationManager; }

}  // namespace

void KitComponents::CreateDOCore(SystemComponentGroup* group) {
  auto* core = new ("ProductFacade", 0) DOCore(&MakeStationManager);
  if (group != nullptr) group->Add(core);
  core->ReleaseRef();  // the group holds it
}

TransportTable* KitComponents::GetTransportTable() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? core->GetTransportTable() : nullptr;
}

uint32_t KitComponents::GetLocalStation() { return LocalStationHandle::Get().GetValue(); }

void KitComponents::SetTerminating() {
  if (DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance()) store->SetTerminating();
}

}  // namespace Kit
