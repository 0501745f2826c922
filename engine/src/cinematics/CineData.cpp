#include "cinematics/CineData.h"

#include "cinematics/CineDataType.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "world/regions/Region.h"

namespace vrk {
namespace {

void ResolveCineData(const Symbol& name, RefPtr<RefObject>& out) {
  StreamManager* manager = GetStreamManager();
  out = FindCineData(manager ? manager->FindType("cinedata") : nullptr, name);
}

}  // namespace

CinematicData::CinematicData(const Symbol& name, Cinematic* cinematic, CineDataType* owner)
    : name_(name), cinematic_(cinematic), owner_(owner) {
  if (owner_ != nullptr) owner_->Add(this);
}

CinematicData::~CinematicData() {
  if (owner_ != nullptr) owner_->Remove(this);
  delete cinematic_;
}

RefObject* FindCineData(ResourceType* type, const Symbol& name) {
  StreamManager* manager = GetStreamManager();
  return manager && type ? manager->DemandLoad(name, type) : nullptr;
}

void InstallCinematicsTuneLookups() { SetTuneReferenceResolver(kTuneRefCineData, ResolveCineData); }

// ---- the cinematics of regions ----

namespace {

Cinematic* CinematicOf(RefObject* object) {
  auto* data = dynamic_cast<CinematicData*>(object);
  return data != nullptr ? data->GetCinematic() : nullptr;
}

// A region's cinematic belongs to the region alone: no type finds it.
RefObject* ReadRegionCinematic(ResourceInput& input, const Symbol& name) {
  auto* cinematic = new Cinematic(name);
  if (cinematic == nullptr) {
    ReportError("cinematic \"%s\": no memory\n", name.GetText());
    return nullptr;
  }
  if (!ReadCinematic(input, *cinematic)) {
    delete cinematic;
    return nullptr;
  }
  auto* data = new (CinematicData::kCategory) CinematicData(name, cinematic, nullptr);
  if (data == nullptr) {
    ReportError("cinematic \"%s\": no memory\n", name.GetText());
    delete cinematic;
  }
  return data;
}

void PrepareRegionCinematic(RefObject* object) {
  if (Cinematic* cinematic = CinematicOf(object)) cinematic->Prepare();
}

void StopRegionCinematic(RefObject* object) {
  Cinematic* cinematic = CinematicOf(object);
  if (CinematicPlayer* player = GetCinematicPlayer(); player != nullptr && cinematic != nullptr) {
    player->Stop(cinematic);
  }
}

void CollectRegionCinematicClasses(RefObject* object, Array<Symbol>& out) {
  Cinematic* cinematic = CinematicOf(object);
  if (cinematic == nullptr) return;
  for (int32_t i = 0; i < cinematic->GetTrackCount(); ++i) {
    const Symbol& creatureClass = cinematic->GetTrack(i)->GetCreatureClass();
    if (!creatureClass.IsEmpty()) out.Add(creatureClass);
  }
}

const Region::CinematicHooks kRegionCinematics = {&ReadRegionCinematic, &PrepareRegionCinematic,
                                                  &StopRegionCinematic, &CollectRegionCinematicClasses};

}  // namespace

// ---- CineDataType ----

// Regions read their cinematics while the cinematic reader is there.
CineDataType::CineDataType() : ::ResourceType("cinedata") { Region::SetCinematicHooks(&kRegionCinematics); }

CineDataType::~CineDataType() {
  if (Region::GetCinematicHooks() == &kRegionCinematics) Region::SetCinematicHooks(nullptr);
  for (auto& [index, data] : loaded_) data->DropOwner();
  loaded_.clear();
}

RefObject* CineDataType::Read(ResourceInput& input, const Symbol& name) {
  if (CinematicData* loaded = FindData(name)) return loaded;
  auto* cinematic = new Cinematic(name);
  if (cinematic == nullptr) {
    ReportError("cinematic \"%s\": no memory\n", name.GetText());
    return nullptr;
  }
  // A cinematic whose data is bad is not kept: ReadCinematic has said why.
  if (!ReadCinematic(input, *cinematic)) {
    delete cinematic;
    return nullptr;
  }
  cinematic->Prepare();
  auto* data = new (CinematicData::kCategory) CinematicData(name, cinematic, this);
  if (data == nullptr) {
    ReportError("cinematic \"%s\": no memory\n", name.GetText());
    delete cinematic;
  }
  return data;
}

RefObject* CineDataType::Find(const Symbol& name) { return FindData(name); }

CinematicData* CineDataType::FindData(const Symbol& name) const {
  auto it = loaded_.find(name.GetIndex());
  return it == loaded_.end() ? nullptr : it->second;
}

void CineDataType::Add(CinematicData* data) { loaded_[data->GetName().GetIndex()] = data; }

void CineDataType::Remove(CinematicData* data) {
  auto it = loaded_.find(data->GetName().GetIndex());
  if (it != loaded_.end() && it->second == data) loaded_.erase(it);
}

}  // namespace vrk
