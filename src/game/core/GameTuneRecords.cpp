#include "game/core/GameTuneRecords.h"

#include "foundation/Symbol.h"
#include "platform/TuneData.h"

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

// Layout 0 of the list, or an empty layout.
void ReadFirstLayout(const vrk::TuneData* record, ControllerLayoutList list) {
  ControllerLayout& layout = Layout(list);
  if (!record || CountControllerLayouts(*record, list) == 0 || !ReadControllerLayout(*record, list, 0, layout))
    layout = ControllerLayout();
}

}  // namespace

void ControllerConfig::Load() {
  ControllerRecord().Load();
  ReadFirstLayout(ControllerRecord().Get(), kLayoutsOnFoot);
  ReadFirstLayout(ControllerRecord().Get(), kLayoutsVehicle);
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
