#include "sp/ai/Watchables.h"

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

vrk::List<Watchables::Entry>* g_list = nullptr;

// Callers check Exists first; without the list every operation is empty.
vrk::List<Watchables::Entry>& List() {
  static vrk::List<Watchables::Entry> none{vrk::kMemGame};
  return g_list != nullptr ? *g_list : none;
}

}  // namespace

void Watchables::Create() {
  if (g_list == nullptr) g_list = new vrk::List<Watchables::Entry>(vrk::kMemGame);
}

void Watchables::Destroy() {
  if (g_list == nullptr) return;
  // Only creatures that still exist were left behind.
  g_list->remove_if([](const Entry& e) { return e.creature.Get<vrk::Creature>() == nullptr; });
  const vrk::String report = ReportRemaining();
  if (!report.IsEmpty()) vrk::GetDebugStream().Printf("%s\n", report.CStr());
  delete g_list;
  g_list = nullptr;
}

bool Watchables::Exists() { return g_list != nullptr; }

void Watchables::Add(vrk::Creature* creature, int32_t value) {
  if (g_list == nullptr || creature == nullptr) return;
  // Entries of creatures that are gone are dropped on the way.
  g_list->remove_if([](const Entry& e) { return e.creature.Get<vrk::Creature>() == nullptr; });
  if (Find(creature) != nullptr) return;
  Entry entry;
  entry.creature = creature->GetWeakRef();
  entry.value = value;
  entry.name = creature->GetName();
  List().push_back(entry);
}

void Watchables::Remove(const vrk::Creature* creature) {
  if (creature == nullptr) return;
  List().remove_if([creature](const Entry& e) { return e.creature.Get<vrk::Creature>() == creature; });
}

const Watchables::Entry* Watchables::Find(const vrk::Creature* creature) {
  for (const Entry& e : List())
    if (e.creature.Get<vrk::Creature>() == creature) return &e;
  return nullptr;
}

void Watchables::Gather(vrk::List<const Entry*>& out, const vrk::Creature* observer, uint32_t sideMask, float range) {
  if (observer == nullptr) return;
  const vrk::Vector4& from = observer->GetPosition();
  const float rangeSquared = range * range;
  for (const Entry& e : List()) {
    const auto* candidate = e.creature.Get<vrk::Creature>();
    if (candidate == nullptr || candidate == observer) continue;
    if (observer->GetRegion() != nullptr && candidate->GetRegion() != nullptr &&
        observer->GetRegion() != candidate->GetRegion()) {
      continue;
    }
    const vrk::Vector4& at = candidate->GetPosition();
    const float dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
    if (!(dx * dx + dy * dy + dz * dz < rangeSquared)) continue;
    if (!SideMaskHas(sideMask, e.value)) continue;
    out.push_back(&e);
  }
}

vrk::String Watchables::ReportRemaining() {
  if (List().empty()) return vrk::String();
  vrk::String text("Watchables ");
  for (const Entry& e : List()) {
    text += "\"";
    text += e.name.GetText();
    text += "\" ";
  }
  text += "remain at exit.";
  return text;
}

int32_t Watchables::GetCount() { return static_cast<int32_t>(List().size()); }

}  // namespace sp
