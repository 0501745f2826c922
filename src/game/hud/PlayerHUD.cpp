#include "game/hud/PlayerHUD.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <new>
#include <cstring>
#include <string>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "game/hud/HUDUsePrompt.h"
#include "game/objects/SpreadBomb.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "platform/StringTable.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

PlayerHUD* PlayerHUD::s_instance = nullptr;
PlayerHUD::SegmentFactory PlayerHUD::s_factory = nullptr;

namespace {

const char* const kSegmentNames[PlayerHUD::kMaxSegments] = {
    "status", "weapon and item panel", "message", "item description", "vehicle and bot panel", "multiplayer"};
const uint32_t kSegmentSizes[PlayerHUD::kPlayerSegments] = {
    PlayerStatusSegment::kRecordSize, WeaponPanelSegment::kRecordSize, MessageSegment::kRecordSize,
    ItemDescriptionSegment::kRecordSize, VehiclePanelSegment::kRecordSize};
// The smallest multiplayer record read in place: its art name slot.
constexpr uint32_t kMultiplayerMinimum = 4;
// Opaque white: the caller leaves the colour to the message box.
const vrk::Vector4 kDefaultColour(1.0f, 1.0f, 1.0f, 1.0f);
// Display times at or below this keep the box's own.
constexpr float kMinimumTime = 0.001f;

bool IsOneOf(const vrk::Symbol& id, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (id == vrk::Symbol(name)) return true;
  }
  return false;
}

bool ShowsStatus(const vrk::Symbol& id) {
  return IsOneOf(id, {"hudfoot", "hudinventory", "hudcar", "hudspeeder", "hudturretmech", "hudturrettank",
                      "hudemplacement_chaingun", "hudemplacement_50cal"});
}
bool IsTurret(const vrk::Symbol& id) { return IsOneOf(id, {"hudturretmech", "hudturrettank"}); }
bool IsVehicle(const vrk::Symbol& id) {
  return IsTurret(id) ||
         IsOneOf(id, {"hudcar", "hudspeeder", "hudemplacement_chaingun", "hudemplacement_50cal",
                      "hudemplacement_missile", "hudemplacement_antitank", "hudbotdom", "hudbotdomcam",
                      "hudbotdom_combat", "hudbotdom_military", "hudbotdom_sentry", "hudbotdom_security",
                      "hudbotdom_spider"});
}

void Shown(HUDSegment* segment, bool shown) {
  if (segment == nullptr) return;
  if (shown) {
    if (segment->IsHidden()) segment->Show();
  } else {
    segment->Hide();
  }
}

}  // namespace

PlayerHUD& PlayerHUD::Instance() {
  if (s_instance == nullptr) {
    vrk::Alloc::EnsureInit();
    void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(PlayerHUD), vrk::kMemUI);
    s_instance = ::new (p) PlayerHUD();
  }
  return *s_instance;
}

void PlayerHUD::Destroy() {
  PlayerHUD* hud = s_instance;
  if (hud == nullptr) return;
  hud->~PlayerHUD();
  s_instance = nullptr;
  vrk::Alloc::s_defAllocator->Free(hud);
}

void PlayerHUD::SetMultiplayerSegmentFactory(SegmentFactory factory) { s_factory = factory; }

PlayerHUD::~PlayerHUD() { Shutdown(); }

void PlayerHUD::Shutdown() {
  if (GetPlayerHUDLink() == this) {
    SetPlayerHUDLink(nullptr);
  }
  if (HUDManager* hud = HUDManager::Get(); hud != nullptr && hud->GetGameLayer() == this) {
    hud->SetGameLayer(nullptr);
    hud->SetAnnouncementHandler(nullptr);
  }
  for (HUDSegment*& segment : segments_) {
    delete segment;
    segment = nullptr;
  }
  count_ = 0;
  initialised_ = false;
  mode_ = vrk::Symbol();
  modeArgument_ = nullptr;
  for (vrk::RefPtr<vrk::TuneData>& held : segmentRecords_) held.Reset();
  for (vrk::WeakRef& tracked : tracked_) tracked.Reset();
  record_.Reset();
  for (vrk::RefPtr<vrk::StringTable>& table : tables_) table.Reset();
  hudAlphaFactor = 1.0f;
}

bool PlayerHUD::Init(const char* recordName) {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type != nullptr && recordName != nullptr ? vrk::FindTuneData(type, vrk::Symbol(recordName))
                                                                   : nullptr;
  if (record == nullptr) {
    vrk::ReportError("PlayerHUD : no segment description \"%s\"\n", recordName ? recordName : "");
    Shutdown();
    return false;
  }
  return Init(record, std::strcmp(recordName, "hudsegment_mp") == 0);
}

HUDSegment* PlayerHUD::Make(int32_t index, const UIRecord& record) const {
  switch (index) {
    case kStatus:
      return new PlayerStatusSegment(record);
    case kWeaponPanel:
      return new WeaponPanelSegment(record);
    case kMessage:
      return new MessageSegment(record);
    case kItemDescription:
      return new ItemDescriptionSegment(record);
    case kVehiclePanel:
      return new VehiclePanelSegment(record);
    default:
      return s_factory != nullptr ? s_factory(record) : new HUDSegment(record);
  }
}

// Segment i's record: one of the five pointers of the header, or the
// multiplayer segment's place; false when it is null or does not fit.
static bool FindSegmentRecord(const UIRecord& block, int32_t i, UIRecord& out) {
  if (i < PlayerHUD::kPlayerSegments) {
    const uint32_t slot = static_cast<uint32_t>(i) * 4;
    uint32_t address = 0;
    return block.Word(slot, address) && address != 0 && block.Array(slot, 1, kSegmentSizes[i], out);
  }
  if (block.GetRemaining() < PlayerHUD::kMultiplayerRecordAt + kMultiplayerMinimum) return false;
  out = block.Element(1, PlayerHUD::kMultiplayerRecordAt);
  return out.IsValid();
}

bool PlayerHUD::Init(vrk::TuneData* record, bool multiplayer) {
  Shutdown();
  record_ = vrk::RefPtr<vrk::TuneData>(record);
  const UIRecord block = UIRecord::Of(record);
  const int32_t count = multiplayer ? kMaxSegments : kPlayerSegments;
  for (int32_t i = 0; i < count; ++i) {
    UIRecord segment;
    const bool found = FindSegmentRecord(block, i, segment);
    if (!found || !segment.IsValid()) {
      vrk::ReportError("PlayerHUD : the %s segment's record is missing or lies outside the description\n",
                       kSegmentNames[i]);
      Shutdown();
      return false;
    }
    segments_[i] = Make(i, segment);
    segmentRecords_[i] = record_;
    count_ = i + 1;
    if (segments_[i] == nullptr || !segments_[i]->LoadSegment()) {
      vrk::ReportError("PlayerHUD : the %s segment does not load\n", kSegmentNames[i]);
      Shutdown();
      return false;
    }
  }
  HoldTables();
  initialised_ = true;
  return true;
}

int32_t PlayerHUD::ReloadSegments(vrk::TuneData* description) {
  if (!initialised_ || description == nullptr) return 0;
  vrk::RefPtr<vrk::TuneData> held(description);
  const UIRecord block = UIRecord::Of(description);
  int32_t replaced = 0;
  for (int32_t i : {kWeaponPanel, kStatus, kMessage, kVehiclePanel}) {
    if (i == kVehiclePanel) Status()->SetDisplayState(kReloadDisplayState, kReloadDisplayTime);
    UIRecord record;
    if (!FindSegmentRecord(block, i, record) || !record.IsValid()) {
      vrk::ReportError("PlayerHUD : the new description has no %s segment; the old one stays\n", kSegmentNames[i]);
      continue;
    }
    HUDSegment* made = Make(i, record);
    if (made == nullptr || !made->LoadSegment()) {
      vrk::ReportError("PlayerHUD : the new %s segment does not load; the old one stays\n", kSegmentNames[i]);
      delete made;
      continue;
    }
    HUDSegment* old = segments_[i];
    segments_[i] = made;
    segmentRecords_[i] = held;
    // The new segment takes the old one's place in the current mode.
    if (!old->IsHidden()) {
      if (i == kVehiclePanel) VehiclePanel()->SetVehicle(mode_, modeArgument_, IsTurret(mode_));
      made->Show();
      if (i == kWeaponPanel && static_cast<WeaponPanelSegment*>(old)->IsInventoryLayout())
        Panel()->SetInventoryLayout(true);
    }
    delete old;
    ++replaced;
  }
  return replaced;
}

// The texts come with the HUD's bigfile, which a level's bigfile replaces:
// the HUD holds its tables as it holds its record and art.
void PlayerHUD::HoldTables() {
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  const char* const names[kTextTables] = {kMessageTable, kItemTable};
  for (int32_t i = 0; i < kTextTables; ++i)
    tables_[i] = vrk::RefPtr<vrk::StringTable>(tables != nullptr ? vrk::FindStringTable(tables, vrk::Symbol(names[i])) : nullptr);
}

namespace {

// The HUD manager's announcements go to the multiplayer segment.
void Announce(const vrk::WString& text, int32_t colourIndex, float seconds) {
  PlayerHUD::Instance().ShowAnnouncement(text, colourIndex, seconds);
}

}  // namespace

void PlayerHUD::Install() {
  SetPlayerHUDLink(this);
  if (HUDManager* hud = HUDManager::Get()) {
    hud->SetGameLayer(this);
    hud->SetAnnouncementHandler(&Announce);
  }
}

PlayerStatusSegment* PlayerHUD::Status() const { return static_cast<PlayerStatusSegment*>(GetSegment(kStatus)); }
WeaponPanelSegment* PlayerHUD::Panel() const { return static_cast<WeaponPanelSegment*>(GetSegment(kWeaponPanel)); }
MessageSegment* PlayerHUD::Messages() const { return static_cast<MessageSegment*>(GetSegment(kMessage)); }
ItemDescriptionSegment* PlayerHUD::ItemDescription() const {
  return static_cast<ItemDescriptionSegment*>(GetSegment(kItemDescription));
}
VehiclePanelSegment* PlayerHUD::VehiclePanel() const {
  return static_cast<VehiclePanelSegment*>(GetSegment(kVehiclePanel));
}

// ---- modes ----

bool PlayerHUD::SetMode(const vrk::Symbol& id, void* context) {
  if (!initialised_) {
    if (id.IsEmpty()) mode_ = vrk::Symbol();
    return false;
  }
  if (id == mode_) return !id.IsEmpty();
  modeArgument_ = context;
  const vrk::Symbol inventory("hudinventory"), foot("hudfoot");
  if (mode_ == inventory) Panel()->SetInventoryLayout(false);
  Shown(Status(), ShowsStatus(id));
  if (id == foot) {
    Shown(Panel(), true);
    Shown(Messages(), true);
    mode_ = id;
  }
  if (id == inventory) {
    Shown(ItemDescription(), true);
    Shown(Panel(), true);
    Panel()->SetInventoryLayout(true);
    mode_ = id;
  } else {
    Shown(ItemDescription(), false);
    if (id != foot) Shown(Panel(), false);
  }
  if (IsVehicle(id)) {
    VehiclePanel()->SetVehicle(id, context, IsTurret(id));
    Shown(VehiclePanel(), true);
    Shown(Messages(), true);
    mode_ = id;
  } else {
    Shown(VehiclePanel(), false);
    if (id != foot) Shown(Messages(), false);
  }
  if (id.IsEmpty()) mode_ = vrk::Symbol();
  for (int32_t i = kPlayerSegments; i < count_; ++i) Shown(segments_[i], !id.IsEmpty());
  return !id.IsEmpty() && mode_ == id;
}

void PlayerHUD::Update(float dt) {
  if (!initialised_) return;
  UpdateStatus();
  UpdateUsePrompt();
  UpdateTrackedPoints();
  for (int32_t i = 0; i < count_; ++i) {
    if (!segments_[i]->IsHidden()) segments_[i]->Update(dt);
  }
}

void PlayerHUD::Draw() {
  if (!initialised_) return;
  for (int32_t i = 0; i < count_; ++i) {
    if (segments_[i]->IsHidden()) continue;
    segments_[i]->Draw();
    segments_[i]->DrawOverlay();
  }
}

void PlayerHUD::UpdateStatus() {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr) return;
  const PlayerData* data = GetPlayerData(player->GetMainBehavior());
  if (data == nullptr) return;
  // Health over its scale; a player without a health scale (no upgradable
  // stat given) measures against the health every player starts with.
  const float max = data->GetMaxHealth();
  const float scale = max > 0.0f ? max : kStartingHealth;
  const float health = std::clamp(data->health / scale, 0.0f, 1.0f);
  // Bio-energy over its maximum, the same way (0 without a maximum).
  const float energyMax = data->biomods.GetEnergyMax();
  const float energy = energyMax > 0.0f ? std::clamp(data->biomods.energy / energyMax, 0.0f, 1.0f) : 0.0f;
  Status()->SetValues(health, energy);
  // The selected weapon's rounds: a weapon without a clip shows its
  // reserve alone; no weapon shows none.
  const InventoryWeapon* weapon = GetSelectedPrimary(data->inventory);
  const AmmoEntry* ammo = nullptr;
  for (const AmmoEntry& entry : data->inventory.ammo)
    if (weapon != nullptr && entry.type == weapon->ammoType) ammo = &entry;
  if (WeaponPanelSegment* panel = Panel()) {
    panel->SetAmmunition(weapon != nullptr && weapon->clipSize > 0 ? weapon->clip : -1,
                         ammo != nullptr ? ammo->current : 0);
  }
}

// The target is asked only while the prompt can be seen: a hidden message
// segment shows nothing and drops what it showed.
void PlayerHUD::UpdateUsePrompt() {
  MessageSegment* segment = Messages();
  if (segment == nullptr) return;
  vrk::UTF8String text;
  if (!segment->IsHidden()) {
    const vrk::Symbol id = CurrentUsePrompt();
    if (!id.IsEmpty()) Text(id, kMessageTable, text);
  }
  if (!segment->ShowUsePrompt(text)) return;
  if (text.Count() > 0)
    vrk::GetDebugStream().Printf("PlayerHUD: use prompt \"%s\"\n", text.CStr());
  else
    vrk::GetDebugStream().Printf("PlayerHUD: use prompt gone\n");
}

// ---- texts ----

void PlayerHUD::Text(const vrk::Symbol& id, const char* table, vrk::UTF8String& out) const {
  out = vrk::UTF8String(id.GetText());
  vrk::StringTableType* tables = vrk::StringTableType::s_instance;
  if (tables == nullptr || id.IsEmpty()) return;
  const vrk::Symbol name(table);
  for (const vrk::RefPtr<vrk::StringTable>& held : tables_) {
    if (held && held->GetName() == name) {
      held->Lookup(id, out);
      return;
    }
  }
  vrk::RefPtr<vrk::StringTable> found(vrk::FindStringTable(tables, name));
  if (found) found->Lookup(id, out);
}

void PlayerHUD::ShowMessage(const vrk::Symbol& id) { ShowMessage(id, kDefaultColour, 0.0f); }

void PlayerHUD::ShowMessage(const vrk::Symbol& id, const vrk::Vector4& colour) { ShowMessage(id, colour, 0.0f); }

void PlayerHUD::ShowMessage(const vrk::Symbol& id, const vrk::Vector4& colour, float seconds) {
  MessageSegment* segment = Messages();
  HUDMessageBox* box = segment != nullptr ? segment->GetMessages() : nullptr;
  if (box == nullptr) return;
  vrk::UTF8String text;
  Text(id, kMessageTable, text);
  const bool own = colour.x == kDefaultColour.x && colour.y == kDefaultColour.y && colour.z == kDefaultColour.z &&
                   colour.w == kDefaultColour.w;
  // NaN fails the comparison and keeps the box's time too.
  const float time = seconds > kMinimumTime ? seconds : 0.0f;
  box->AddMessage(text, own ? box->GetStyleColour() : colour, time);
}

void PlayerHUD::ShowPrompt(const vrk::Symbol& title, const vrk::Symbol& text, const vrk::Symbol& body,
                           const vrk::Symbol& icon) {
  MessageSegment* segment = Messages();
  if (segment == nullptr) return;
  vrk::UTF8String lines[4];
  int32_t n = 0;
  for (const vrk::Symbol* id : {&title, &text, &body, &icon}) {
    if (!id->IsEmpty()) Text(*id, kMessageTable, lines[n++]);
  }
  segment->ShowLines(lines, n);
}

void PlayerHUD::ShowPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text) {
  MessageSegment* segment = Messages();
  if (segment == nullptr) return;
  vrk::UTF8String lines[3];
  Text(title, kMessageTable, lines[0]);
  Text(text, kMessageTable, lines[1]);
  lines[2] = vrk::UTF8String(std::to_string(value).c_str());
  segment->ShowLines(lines, 3);
}

vrk::String PlayerHUD::ObjectDisplayName(const char* objectName) {
  if (objectName == nullptr) return vrk::String("");
  const char* slash = std::strrchr(objectName, '/');
  std::string name(slash != nullptr ? slash + 1 : objectName);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return vrk::String(name.c_str());
}

void PlayerHUD::ShowObjectPopup(int32_t value, const vrk::Symbol& title, const char* objectName) {
  ShowPopup(value, title, vrk::Symbol(ObjectDisplayName(objectName)));
}

void PlayerHUD::ShowIconPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text,
                              const vrk::Symbol& icon) {
  MessageSegment* segment = Messages();
  if (segment == nullptr) return;
  vrk::UTF8String lines[4];
  Text(title, kMessageTable, lines[0]);
  Text(text, kMessageTable, lines[1]);
  lines[2] = vrk::UTF8String(std::to_string(value).c_str());
  Text(icon, kMessageTable, lines[3]);
  segment->ShowLines(lines, 4);
}

void PlayerHUD::ShowMenuPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text,
                              const vrk::Symbol& menu) {
  ShowIconPopup(value, title, text, menu);
}

void PlayerHUD::ShowObjectiveRevealed() { ShowMessage(vrk::Symbol("objectives_updated"), kDefaultColour); }

void PlayerHUD::ShowObjectiveCompleted(bool wasRevealed) {
  if (wasRevealed) ShowMessage(vrk::Symbol("objective_completed"), kDefaultColour);
}

void PlayerHUD::ShowInventoryItem(const vrk::Symbol& item) {
  ItemDescriptionSegment* segment = ItemDescription();
  if (segment == nullptr) return;
  vrk::UTF8String text;
  Text(item, kItemTable, text);
  segment->ShowItem(text);
}

void PlayerHUD::ShowAnnouncement(const vrk::WString& text, int32_t colourIndex, float seconds) {
  if (HUDSegment* segment = GetSegment(kMultiplayer)) segment->ShowAnnouncement(text, colourIndex, seconds);
}

// ---- markers and indicators ----

bool PlayerHUD::AddTracked(vrk::Creature* creature) {
  if (!initialised_) return false;
  if (creature == nullptr) {
    vrk::ReportError("PlayerHUD : AddTracked of no creature ignored\n");
    return false;
  }
  vrk::WeakRef* free = nullptr;
  for (vrk::WeakRef& tracked : tracked_) {
    vrk::Creature* held = tracked.Get<vrk::Creature>();
    if (held == creature) return false;
    if (held == nullptr && free == nullptr) free = &tracked;
  }
  if (free == nullptr) return false;
  *free = creature->GetWeakRef();
  UpdateTrackedPoints();
  return true;
}

void PlayerHUD::RemoveTracked(vrk::Creature* creature) {
  if (!initialised_ || creature == nullptr) return;
  for (vrk::WeakRef& tracked : tracked_) {
    if (tracked.Get<vrk::Creature>() == creature) tracked.Reset();
  }
  UpdateTrackedPoints();
}

void PlayerHUD::ResetPlayerSegment() {
  if (!initialised_) return;
  for (vrk::WeakRef& tracked : tracked_) tracked.Reset();
  UpdateTrackedPoints();
}

int32_t PlayerHUD::GetTrackedCount() const {
  int32_t n = 0;
  for (const vrk::WeakRef& tracked : tracked_) n += tracked.Get<vrk::Creature>() != nullptr ? 1 : 0;
  return n;
}

void PlayerHUD::UpdateTrackedPoints() {
  PlayerStatusSegment* status = Status();
  if (status == nullptr) return;
  HUDTrackedPoints& points = status->GetTrackedPoints();
  points.count = 0;
  for (vrk::WeakRef& tracked : tracked_) {
    vrk::Creature* creature = tracked.Get<vrk::Creature>();
    // A creature that died loses its marker and frees its place.
    if (creature == nullptr) {
      tracked.Reset();
      continue;
    }
    const vrk::Vector4& p = creature->GetPosition();
    points.points[points.count++] = vrk::Vector3(p.x, p.y, p.z);
  }
}

void PlayerHUD::SetReticleColour(const vrk::Vector4& colour) {
  if (WeaponPanelSegment* panel = Panel()) panel->SetReticleColour(colour);
}

void PlayerHUD::SetWeaponSlotState(int32_t slot, int32_t state) {
  WeaponPanelSegment* panel = Panel();
  if (panel == nullptr) return;
  if (!panel->SetSlotState(slot, state)) {
    vrk::ReportError("PlayerHUD : no highlight slot %d; its state is ignored\n", static_cast<int>(slot));
  }
}

void PlayerHUD::ShowBombWarning(bool on, const vrk::Vector3& direction) {
  if (PlayerStatusSegment* status = Status()) status->ShowBombWarning(on, direction);
}

void PlayerHUD::SetBiomodsHidden(bool hidden) {
  if (!initialised_) return;
  Panel()->SetBiomodsHidden(hidden);
  ItemDescription()->SetBiomodsHidden(hidden);
}

void PlayerHUD::PlayStrongEmpAnimation() {
  if (!initialised_) return;
  for (HUDSegment* segment : {static_cast<HUDSegment*>(Status()), static_cast<HUDSegment*>(Panel())}) {
    // A transition already running is left to finish.
    if (!segment->IsHidden() && segment->GetState() == UIScreen::kActive)
      segment->PlayTransition(vrk::Symbol(kStrongEmpAnimation), true, false);
  }
}

void PlayerHUD::FlashUpgrade(bool health) {
  if (PlayerStatusSegment* status = Status()) status->FlashUpgrade(health);
}

void PlayerHUD::ShowDamageDirection(vrk::Creature*, const vrk::Vector3& direction) {
  if (PlayerStatusSegment* status = Status()) status->ShowDamageDirection(direction);
}

void PlayerHUD::ShowRevivePrompt(const RevivePrompt& prompt) {
  ShowPrompt(prompt.title, prompt.text, prompt.body, prompt.icon);
}

}  // namespace game
