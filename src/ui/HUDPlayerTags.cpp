#include "ui/HUDPlayerTags.h"

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

HUDPlayerTagSource* s_source = nullptr;

}  // namespace

bool PlayerListQuery::Append(const vrk::Vector3& head, uint32_t persona) {
  if (count >= kCapacity) return false;
  entries[count].head = head;
  entries[count].persona = persona;
  ++count;
  return true;
}

void HUDPlayerTagSource::Ask(vrk::Creature* creature, PlayerListQuery& query) const {
  creature->SendMessage(vrk::CreatureMessage(PlayerListQuery::kMessageId, vrk::CreatureMessage::kModeTargeted, &query));
}

void HUDPlayerTagSource::Install(HUDPlayerTagSource* source) { s_source = source; }
HUDPlayerTagSource* HUDPlayerTagSource::Get() { return s_source; }

HUDPlayerTagsGroup::HUDPlayerTagsGroup(const UIRecord& record) : record_(record) {}

// One marker per tag the display can show, made from the record's marker.
bool HUDPlayerTagsGroup::Load(UIPackage* package) {
  if (record_.GetRemaining() < kRecordSize || !record_.Word(0, maximum_)) {
    vrk::ReportError("hudplayertagsgroup: record outside its block\n");
    return false;
  }
  if (maximum_ > kMaxTags) {
    vrk::ReportError("hudplayertagsgroup: %u tags, %u taken\n", maximum_, kMaxTags);
    maximum_ = kMaxTags;
  }
  for (uint32_t j = 0; j < maximum_; ++j) {
    if (markers_[j] != nullptr) continue;
    markers_[j] = new UIModelItem(0, UIRecord(), record_.Element(1, 4));
    markers_[j]->SetFlag(kHidden, true);
    AddChild(markers_[j], true);
  }
  return UIContainer::Load(package);
}

void HUDPlayerTagsGroup::Place(const PlayerListQuery& answer, const HUDPlayerTagSource& source) {
  for (uint32_t e = 0; e < answer.count && e < PlayerListQuery::kCapacity && placed_ < maximum_; ++e) {
    if (!PlaceHUDMarker(*markers_[placed_], source, answer.entries[e].head)) continue;
    personas_[placed_++] = answer.entries[e].persona;
  }
}

void HUDPlayerTagsGroup::Update(float seconds) {
  placed_ = 0;
  if (const HUDPlayerTagSource* source = HUDPlayerTagSource::Get()) {
    const int32_t tags = source->GetTagCount();
    for (int32_t i = 0; i < tags && placed_ < maximum_; ++i) {
      float timer = 0.0f;
      vrk::Creature* creature = source->GetTag(i, timer);
      if (creature == nullptr || !(timer > 0.0f)) continue;
      PlayerListQuery answer;
      source->Ask(creature, answer);
      Place(answer, *source);
    }
  }
  for (uint32_t j = placed_; j < maximum_; ++j) markers_[j]->SetFlag(kHidden, true);
  UIContainer::Update(seconds);
}

vrk::Vector3 HUDPlayerTagsGroup::GetPlacedPosition(uint32_t j) const {
  return j < placed_ ? markers_[j]->GetPosition() : vrk::Vector3();
}

namespace {

UIElement* MakePlayerTagsGroup(void*, void*, const UIRecord& record) { return new HUDPlayerTagsGroup(record); }

}  // namespace

bool RegisterPlayerTagsGroupType() {
  return HUDManager::AddHUDType(vrk::Symbol("hudplayertagsgroup"), &MakePlayerTagsGroup);
}
