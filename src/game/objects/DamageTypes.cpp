#include "game/objects/DamageTypes.h"

#include <initializer_list>

namespace game {

namespace {

const char* const kNames[kDamageTypeCount] = {"Bash",  "Pierce", "Frag",  "Impact",    "Hazard",
                                              "Laser", "ElectroMagnetic", "Magic", "GasHazard", "kicker"};

// Slot of each type 1-10: the stored order puts GasHazard (9) sixth.
const int kSlotOfType[kDamageTypeCount] = {0, 1, 2, 3, 4, 6, 7, 8, 5, 9};

}  // namespace

const char* DamageTypeName(int32_t type) {
  return type >= 1 && type <= kDamageTypeCount ? kNames[type - 1] : "Unknown";
}

bool DamageKindMatches(int32_t kind, int32_t other) {
  if (kind == other) return true;
  return kind == 4 && (other == 3 || other == 14 || other == 17);
}

bool IsDamageTypeInRange16To19(int32_t value) { return value >= 16 && value <= 19; }

bool IsObjectKindInRange16To19(int32_t kind) { return kind >= 16 && kind <= 19; }

bool ObjectKindsMatch(int32_t own, int32_t other) {
  if (own == other) return true;
  auto in = [](int32_t k, std::initializer_list<int32_t> set) {
    for (int32_t s : set) {
      if (k == s) return true;
    }
    return false;
  };
  switch (own) {
    case 4: return in(other, {3, 14, 17});
    case 3: return in(other, {4, 14, 17});
    case 14: return in(other, {3, 4, 17});
    case 0:
    case 1:
    case 7:
    case 15: return in(other, {0, 1, 7, 13, 15, 18});
    default: return false;
  }
}

int DamageTypeSlot(int32_t type) { return type >= 1 && type <= kDamageTypeCount ? kSlotOfType[type - 1] : -1; }

const ImpactEffectEntry* SelectDamageTypeEntry(int32_t type, const DamageTypeTable* table, float a, float b) {
  const int slot = DamageTypeSlot(type);
  if (table == nullptr || slot < 0) return nullptr;
  const DamageTypeSlotRecord& s = table->slots[slot];
  if (s.count <= 0 || s.entries.raw() == 0) return nullptr;
  const float sum = a + b;
  const ImpactEffectEntry* rows = s.entries.get();
  for (int32_t i = s.count - 1; i >= 0; --i) {
    if (sum * rows[i].threshold <= a) return &rows[i];
  }
  return nullptr;
}

bool CheckDamageTypeTable(const DamageTypeTable& table, const vrk::RecordExtent& extent, const char* reader) {
  if (!extent.IsKnown()) return true;
  for (const DamageTypeSlotRecord& slot : table.slots) {
    if (slot.count <= 0) continue;
    const ImpactEffectEntry* rows = vrk::CheckedRecords(slot.entries, slot.count, extent, reader, "impact effect rows");
    if (rows == nullptr) return false;
    for (int32_t i = 0; i < slot.count; ++i) {
      const ImpactEffectEntry& row = rows[i];
      if (!vrk::ListFits(row.effectsAtPosition, row.effectsAtPositionCount, extent, reader, "position effects") ||
          !vrk::ListFits(row.effectsWithFrame, row.effectsWithFrameCount, extent, reader, "framed effects") ||
          !vrk::ListFits(row.nodes, row.nodeCount, extent, reader, "effect nodes")) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace game
