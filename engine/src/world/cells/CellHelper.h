// Per-cell full-screen effects. The "cellhelper" behaviour of a placed
// creature gives every loaded cell its list of {full-screen effect, weight}
// from the level's cell records (cells without a record of their own get
// the default pairs). At start-up the tune record "cellhelper" may name the
// engine-wide default effect that cells without effects of their own use.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class TuneData;

struct CellEffectPair {
  float weight = 0.0f;
  console::Ptr32<const char> path;  // full-screen effect path
};
static_assert(sizeof(CellEffectPair) == 8, "a cell effect pair is two words");

struct CellEffectRecord {
  console::Ptr32<const char> cell;
  console::Ptr32<const CellEffectPair> pairs;
  int32_t count = 0;
};
static_assert(sizeof(CellEffectRecord) == 12, "a cell effect record is three words");

// The instance parameters of "cellhelper" (the first word is not read).
struct CellHelperParams {
  int32_t reserved = 0;
  console::Ptr32<const CellEffectPair> defaults;
  int32_t defaultCount = 0;
  console::Ptr32<const CellEffectRecord> cells;
  int32_t cellCount = 0;
};

// The tune record "cellhelper": its fourth word points at the default
// effect {path, weight}, or is null.
struct CellHelperDefault {
  console::Ptr32<const char> path;
  float weight = 0.0f;
};
static_assert(sizeof(CellHelperDefault) == 8, "the default effect is two words");
inline constexpr uint32_t kCellHelperDefaultOffset = 12;

class CellHelper : public Behavior {
 public:
  void Initialise(const void* parameters) override;

  // Game start-up: keeps the tune record "cellhelper" and makes the
  // effect it names the default full-screen effect. A record too short to
  // hold the default, or whose default lies outside memory, is refused with
  // a report and leaves no default.
  static void LevelStart();
  // Game shutdown: clears the default effect and lets the record go.
  static void LevelEnd();
  // The kept record, or null.
  static TuneData* GetRecord();
};

inline void CreateCellHelper() { CellHelper::LevelStart(); }
inline void DestroyCellHelper() { CellHelper::LevelEnd(); }

}  // namespace vrk
