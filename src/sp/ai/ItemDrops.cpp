#include "sp/ai/ItemDrops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/Wire.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "platform/TuneData.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AITune.h"
#include "sp/ai/AIWeaponSet.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/LevelRecordChecks.h"

namespace sp {

namespace {

constexpr const char* kReader = "AI drops";
constexpr int32_t kMostDrops = 3;
constexpr int32_t kKeptWeapons = 19;
constexpr float kTwoPi = 6.2831855f;
constexpr float kLargest = 3.4028235e38f;
constexpr float kLongestThrow = 1.0e5f;

// The weapons dropped into the world, oldest first (room for 20).
std::vector<vrk::WeakRef>& DroppedWeapons() {
  static std::vector<vrk::WeakRef> list = [] {
    std::vector<vrk::WeakRef> v;
    v.reserve(20);
    return v;
  }();
  return list;
}

float InRange(const float range[2], float r) { return range[0] + r * (range[1] - range[0]); }

bool SeenLately(const vrk::Creature* c) {
  const uint32_t drawn = c->GetLastDrawnFrame();
  return drawn != vrk::Creature::kNeverDrawn && drawn + 1 >= vrk::GetCreatureFrame();
}

// Keeps at most 19 dropped weapons before another one is added.
void TrimDroppedWeapons() {
  std::vector<vrk::WeakRef>& list = DroppedWeapons();
  if (static_cast<int32_t>(list.size()) <= kKeptWeapons) return;
  std::erase_if(list, [](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == nullptr; });
  while (static_cast<int32_t>(list.size()) > kKeptWeapons) {
    std::vector<DroppedWeapon> entries;
    for (const vrk::WeakRef& r : list) {
      const vrk::Creature* c = r.Get<vrk::Creature>();
      const vrk::CreatureFactory* factory = c->GetFactory();
      entries.push_back(DroppedWeapon{factory != nullptr ? factory->GetClassName().GetText() : nullptr, SeenLately(c)});
    }
    const int32_t gone = ChooseDroppedWeaponToRemove(entries);
    if (gone < 0) return;
    vrk::QueueCreatureDeletion(list[static_cast<size_t>(gone)].Get<vrk::Creature>());
    list.erase(list.begin() + gone);
  }
}

}  // namespace

DropRecord DropRecord::Of(const vrk::Creature* creature) {
  DropRecord r;
  vrk::TuneData* resource = creature != nullptr ? creature->GetBirthParameters().GetShared() : nullptr;
  if (resource == nullptr || resource->GetData() == nullptr || resource->GetSize() < kOffset + 24) return r;
  const uint8_t* at = static_cast<const uint8_t*>(resource->GetData()) + kOffset;
  const vrk::RecordExtent extent(resource);
  namespace w = console::wire;
  r.weapon = vrk::CheckedText(console::Ptr32<const char>::FromRaw(w::GetU32(at)), extent, kReader);
  r.item = vrk::CheckedText(console::Ptr32<const char>::FromRaw(w::GetU32(at + 4)), extent, kReader);
  r.ammunition = w::GetI32(at + 8);
  for (int i = 0; i < 3; ++i) r.extras[i] = w::GetI32(at + 12 + 4 * i);
  return r;
}

DropTune DropTune::Read(const AITune& tune) {
  DropTune t;
  t.ammunitionClass = tune.Name(kOffset);
  t.extraClass = tune.Name(kOffset + 4);
  for (int i = 0; i < 2; ++i) {
    t.distance[i] = tune.Bounded(kOffset + 8 + 4 * i, 0.0f, kLongestThrow);
    t.height[i] = tune.Bounded(kOffset + 16 + 4 * i, 0.0f, kLongestThrow);
    t.apex[i] = tune.Bounded(kOffset + 24 + 4 * i, 0.0f, kLongestThrow);
  }
  return t;
}

vrk::Vector3 DropVelocity(float h, float a, float d, float angle, bool spread) {
  const float up = std::sqrt(2.0f * kDropGravity * a);
  if (!spread || !(h > 0.0f)) return vrk::Vector3(0.0f, 0.0f, up);
  const float ratio = a / h;
  const float speed = d * std::sqrt(kDropGravity / (2.0f * h) * (std::sqrt(ratio + 1.0f) - std::sqrt(ratio)));
  return vrk::Vector3(speed * std::cos(angle), speed * std::sin(angle), up);
}

vrk::Creature* SpawnDroppedItem(const char* className, vrk::Creature* creature, int32_t& index, int32_t count,
                                const DropTune& tune) {
  if (className == nullptr || className[0] == '\0' || creature == nullptr) return nullptr;
  const float h = InRange(tune.height, vrk::RandomFloat(0.0f, 1.0f));
  const float a = InRange(tune.apex, vrk::RandomFloat(0.0f, 1.0f));
  const vrk::Vector4& at = creature->GetPosition();
  const vrk::Vector3 position(at.x, at.y, at.z + h);
  const float d = InRange(tune.distance, vrk::RandomFloat(0.0f, 1.0f));
  const float angle =
      count > 0 ? kTwoPi / static_cast<float>(count) * (static_cast<float>(index) + vrk::RandomFloat(-0.4f, 0.4f)) : 0.0f;
  const vrk::Vector3 velocity = DropVelocity(h, a, d, angle, count > 0);
  ++index;
  const vrk::Vector3 orientation(0.0f, 0.0f, vrk::RandomFloat(0.0f, kTwoPi));
  // The pickup takes its own class record (the amounts it gives).
  vrk::Creature* item = vrk::CreateCreature(className, position, orientation, vrk::Vector3::kOne, nullptr,
                                            vrk::String(), nullptr, creature);
  if (item == nullptr) return nullptr;
  game::PhysicalPropertiesQuery mass;
  mass.mass = kLargest;
  if (item->SendMessage(vrk::CreatureMessage(game::PhysicalPropertiesQuery::kId, vrk::CreatureMessage::kModeTargeted, &mass))) {
    game::MotionSet motion;
    motion.set = 1;
    motion.position = vrk::Vector4(position.x, position.y, position.z, 1.0f);
    motion.rotation = vrk::Vector4(orientation.x, orientation.y, orientation.z, 0.0f);
    motion.velocity = vrk::Vector4(velocity.x, velocity.y, velocity.z, 0.0f);
    item->SendMessage(vrk::CreatureMessage(game::MotionSet::kId, game::MotionSet::kMode, &motion));
  }
  int16_t reservation = -1;
  if (!item->SendMessage(vrk::CreatureMessage(aimsg::kPickupQuery, vrk::CreatureMessage::kModeTargeted, &reservation))) {
    vrk::QueueCreatureDeletion(item);
    return item;
  }
  vrk::GetDebugStream().Printf("AI %s: drops %s\n", creature->GetName().GetText(), className);
  return item;
}

int32_t DropCreatureItems(AIWeaponSet* weapons, vrk::Creature* creature, const DropRecord& record,
                          const DropTune& tune) {
  if (creature == nullptr) return 0;
  const bool ammunition = record.ammunition != 0;
  const bool extras = record.extras[0] != 0 || record.extras[1] != 0 || record.extras[2] != 0;
  std::vector<const char*> names;
  if (record.weapon != nullptr) names.push_back(record.weapon);
  if (record.item != nullptr) names.push_back(record.item);
  int32_t count = (ammunition ? 1 : 0) + (extras ? 1 : 0) + static_cast<int32_t>(names.size());
  // The weapon in hand is dropped too when there is room for it.
  int32_t inHand = -1;
  vrk::Array<vrk::Symbol> held;
  if (count <= 2 && weapons != nullptr && weapons->DropWeapons(held) && held.GetCount() > 0) {
    inHand = static_cast<int32_t>(names.size());
    names.push_back(held[0].GetText());
    ++count;
  }
  count = std::min(count, kMostDrops);
  int32_t index = 0;
  int32_t made = 0;
  if (ammunition && SpawnDroppedItem(tune.ammunitionClass, creature, index, count, tune) != nullptr) ++made;
  if (extras && SpawnDroppedItem(tune.extraClass, creature, index, count, tune) != nullptr) ++made;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool weapon = static_cast<int32_t>(i) == inHand;
    if (weapon) TrimDroppedWeapons();
    vrk::Creature* item = SpawnDroppedItem(names[i], creature, index, count, tune);
    if (item == nullptr) continue;
    ++made;
    if (weapon) DroppedWeapons().push_back(item->GetWeakRef());
  }
  return made;
}

int32_t ChooseDroppedWeaponToRemove(const std::vector<DroppedWeapon>& entries) {
  if (static_cast<int32_t>(entries.size()) <= kKeptWeapons) return -1;
  // Counts per class, in order of first appearance, up to the first entry
  // without a class.
  std::vector<const char*> classes;
  std::vector<int32_t> counts;
  for (const DroppedWeapon& e : entries) {
    if (e.className == nullptr) break;
    size_t k = 0;
    while (k < classes.size() && std::strcmp(classes[k], e.className) != 0) ++k;
    if (k == classes.size()) {
      classes.push_back(e.className);
      counts.push_back(0);
    }
    ++counts[k];
  }
  if (classes.empty()) return -1;
  size_t most = 0;
  for (size_t k = 1; k < classes.size(); ++k)
    if (counts[k] > counts[most]) most = k;
  int32_t first = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].className == nullptr || std::strcmp(entries[i].className, classes[most]) != 0) continue;
    if (first < 0) first = static_cast<int32_t>(i);
    if (!entries[i].seenLately) return static_cast<int32_t>(i);
  }
  return first;
}

int32_t DroppedWeaponCount() {
  std::vector<vrk::WeakRef>& list = DroppedWeapons();
  std::erase_if(list, [](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == nullptr; });
  return static_cast<int32_t>(list.size());
}

void ClearDroppedWeapons() { DroppedWeapons().clear(); }

}  // namespace sp
