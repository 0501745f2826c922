#include "game/core/GameTuneRecords.h"

#include "foundation/Symbol.h"
#include "game/core/GameOptions.h"
#include "platform/TuneData.h"
#include "ui/UIDataStore.h"

namespace {

// A tune record held by a global counted reference.
class HeldRecord {
 public:
  explicit HeldRecord(const char* name) : name_(name) {}
  void Load() {
    vrk::TuneDataType* type = vrk::GetTuneDataType();
    record_ = type ? vrk::FindTuneData(type, vrk::Symbol(name_)) : nullptr;
  }
  void Release() { record_ = nullptr; }
  vrk::TuneData* Get() const { return record_.Get(); }

 private:
  const char* name_;
  vrk::RefPtr<vrk::TuneData> record_;
};

HeldRecord& ControllerRecord() {
  static HeldRecord record("controller_configuration");
  return record;
}

HeldRecord& AmmoRecord() {
  static HeldRecord record("gunammolist_net");
  return record;
}

int s_applied = 0;

game::WeaponTable& HeldTable() {
  static game::WeaponTable table;
  return table;
}

ControllerLayout& Layout(ControllerLayoutList list) {
  static ControllerLayout layouts[2];
  return layouts[list];
}

// The layout of the list that the option chooses, read into the list's
// held layout; null (the held layout emptied) when there is none.
const ControllerLayout* ReadChosenLayout(ControllerLayoutList list, uint32_t option) {
  ControllerLayout& layout = Layout(list);
  const vrk::TuneData* record = ControllerRecord().Get();
  const int32_t count = record ? CountControllerLayouts(*record, list) : 0;
  if (count == 0) {
    layout = ControllerLayout();
    return nullptr;
  }
  const UIDataStore* store = UIDataStore::Get();
  const UIIntValue* chosen = store ? store->GetValue(option) : nullptr;
  int32_t index = chosen ? chosen->current : 0;
  if (index < 0 || index >= count) index = 0;
  if (!ReadControllerLayout(*record, list, index, layout)) {
    layout = ControllerLayout();
    return nullptr;
  }
  return &layout;
}

}  // namespace

void ControllerConfig::Load() {
  ControllerRecord().Load();
  GetActiveOnFootLayout();
  GetActiveVehicleLayout();
}

const ControllerLayout* ControllerConfig::GetActiveOnFootLayout() {
  return ReadChosenLayout(kLayoutsOnFoot, kOptionOnFootLayout);
}

const ControllerLayout* ControllerConfig::GetActiveVehicleLayout() {
  return ReadChosenLayout(kLayoutsVehicle, kOptionVehicleLayout);
}

bool ControllerConfig::Apply() {
  if (!ControllerRecord().Get()) return false;
  ++s_applied;
  return true;
}

void ControllerConfig::Unload() {
  ControllerRecord().Release();
  Layout(kLayoutsOnFoot) = ControllerLayout();
  Layout(kLayoutsVehicle) = ControllerLayout();
}

const ControllerLayout& ControllerConfig::GetStickLayout() { return Layout(kLayoutsOnFoot); }
const ControllerLayout& ControllerConfig::GetButtonLayout() { return Layout(kLayoutsVehicle); }
vrk::RefObject* ControllerConfig::GetRecord() { return ControllerRecord().Get(); }
int ControllerConfig::GetApplyCount() { return s_applied; }

void GunAmmoList::Load() {
  AmmoRecord().Load();
  HeldTable() = game::WeaponTable::Read(AmmoRecord().Get());
}

void GunAmmoList::Release() {
  HeldTable() = game::WeaponTable();
  AmmoRecord().Release();
}

const game::WeaponTable& GunAmmoList::GetTable() { return HeldTable(); }
game::WeaponRecord GunAmmoList::FindWeapon(int32_t id) { return HeldTable().Find(id); }
vrk::RefObject* GunAmmoList::GetRecord() { return AmmoRecord().Get(); }
