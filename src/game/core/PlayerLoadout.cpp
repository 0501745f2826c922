#include "game/core/PlayerLoadout.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace {

LoadoutType* g_loadoutType = nullptr;

int32_t GetI32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

void* AllocIn(size_t size, vrk::MemCategory category) {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

}  // namespace

const int32_t PlayerLoadout::s_biomodTranslation[kBiomodSlots] = {0, 1, 3, 2, 8};
const int32_t PlayerLoadout::s_weaponTranslation[kWeaponSlots] = {1, 2, 4, 5, 6, 7, 8, 105, 3, 301};
const int32_t PlayerLoadout::s_ammoTranslation[kAmmoSlots] = {2, 3, 4, 6, 7, 8, 102, 103, 104, 105, 106, 108};

PlayerLoadout::PlayerLoadout(const vrk::Symbol& name) : name_(name) {}

PlayerLoadout::~PlayerLoadout() {
  if (LoadoutType* type = LoadoutType::Get()) type->Remove(this);
}

void* PlayerLoadout::operator new(size_t size) noexcept { return RefObject::operator new(size, kCategory); }

bool PlayerLoadout::Load(vrk::ResourceInput& input) {
  uint8_t body[kBodyBytes];
  if (input.Read(body, kBodyBytes) != kBodyBytes) {
    vrk::ReportError("ERROR: loadout %s: the body is cut short\n", name_.GetText());
    return false;
  }
  // Flags are stored as 0 or 1; a biomod's level as read.
  for (int i = 0; i < kBiomodSlots; ++i) {
    biomods[i].enabled = body[2 * i] != 0 ? 1 : 0;
    biomods[i].level = body[2 * i + 1];
  }
  for (int i = 0; i < kWeaponSlots; ++i) {
    weapons[i].enabled = body[10 + 2 * i] != 0 ? 1 : 0;
    weapons[i].level = body[11 + 2 * i] != 0 ? 1 : 0;
  }
  for (int i = 0; i < kAmmoSlots; ++i) ammo[i] = GetI32(body + kAmmoOffset + 4 * i);
  for (int i = 0; i < 2; ++i) minUpgradeLevels[i] = static_cast<uint32_t>(GetI32(body + kUpgradeOffset + 4 * i));
  return true;
}

void* LoadoutType::operator new(size_t size) noexcept { return AllocIn(size, kCategory); }

void LoadoutType::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

LoadoutType::LoadoutType() : ResourceType("loadout") { g_loadoutType = this; }

LoadoutType::~LoadoutType() {
  loadouts_.clear();
  if (g_loadoutType == this) g_loadoutType = nullptr;
}

LoadoutType* LoadoutType::Get() { return g_loadoutType; }

void LoadoutType::Create() {
  if (g_loadoutType == nullptr) new LoadoutType;
}

void LoadoutType::Destroy() { delete g_loadoutType; }

vrk::RefObject* LoadoutType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  if (PlayerLoadout* loaded = FindLoadout(name)) return loaded;
  auto* loadout = new PlayerLoadout(name);
  if (loadout == nullptr) return nullptr;
  if (!loadout->Load(input)) {
    delete loadout;
    return nullptr;
  }
  loadouts_.emplace(loadout->GetName(), loadout);
  return loadout;
}

PlayerLoadout* LoadoutType::FindLoadout(const vrk::Symbol& name) {
  auto it = loadouts_.find(name);
  return it == loadouts_.end() ? nullptr : it->second;
}

void LoadoutType::Remove(PlayerLoadout* loadout) {
  auto it = loadouts_.find(loadout->GetName());
  if (it != loadouts_.end() && it->second == loadout) loadouts_.erase(it);
}

PlayerLoadout* FindLoadout(const vrk::Symbol& name) {
  LoadoutType* type = LoadoutType::Get();
  return type != nullptr && name.GetIndex() != 0 ? type->FindLoadout(name) : nullptr;
}
