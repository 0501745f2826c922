// The bendy wave generator: plants, cloth and other bendy geometry sway by a
// table of 64 bend vectors that the render device applies while drawing.
// Eight wave slots fill eight vectors each, once per frame. A level sets the
// slots up through a placed "bendyhelper" creature whose parameters list wave
// records.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class BendyWaves;

// One slot's wave. Its function fills the slot's eight vectors from the
// generator's clocks; a wave without a function is silent (its table
// entries keep their last values).
struct BendyWave {
  using Function = void (*)(const BendyWave& wave, const BendyWaves& waves, Vector3* out);

  Function function = nullptr;
  float p1 = 1.0f, p2 = 1.0f, p3 = -10000.0f, p4 = -10000.0f, p5 = 0.0f, p6 = 0.0f;
  Vector3 direction{1.0f, 0.0f, 0.0f};
};

// The two wave functions: a fixed set of slow sines and cosines of clock B,
// and the animation system's noise along the wave's direction over clock A.
void BendyWaveKind0(const BendyWave& wave, const BendyWaves& waves, Vector3* out);
void BendyWaveKind1(const BendyWave& wave, const BendyWaves& waves, Vector3* out);

class BendyWaves : public Singleton<BendyWaves> {
 public:
  static constexpr MemCategory kCategory = kMemGame;
  static constexpr int kSlots = 8;
  static constexpr int kVectorsPerSlot = 8;

  // The generator lives from start-up (made and reset) to shutdown.
  static void Create();
  static void Destroy() { Singleton<BendyWaves>::Destroy(); }

  // Both clocks 0, every slot the default wave with slot 0 running kind 0,
  // and the render device's bend vectors all zero.
  void Reset();
  // Advances the clocks by dt (clock B with a jitter of at most 1/320 s) and
  // writes every slot that has a function to the render device's table.
  // Nothing for a step that is not positive.
  void Tick(float dt);
  // Copies the wave into slot 0..7; other slots are ignored.
  void SetWave(int32_t slot, const BendyWave& wave);

  const BendyWave& GetWave(int i) const { return slots_[i]; }
  // The bend vector last written to entry i (0..63) of the device's table.
  const Vector3& GetBendVector(int i) const { return table_[i]; }
  float GetClockA() const { return clockA_; }
  float GetClockB() const { return clockB_; }

 private:
  void WriteBendVector(int i, const Vector3& v);

  BendyWave slots_[kSlots];
  Vector3 table_[kSlots * kVectorsPerSlot];
  float clockA_ = 0.0f;
  float clockB_ = 0.0f;
};

// One wave record of a "bendyhelper" creature's parameters (11 words).
struct BendyWaveRecord {
  int32_t slot = 0;
  int32_t kind = 0;  // 0 and 1 choose the function; anything else is silent
  float p[6] = {};
  float direction[3] = {};
};
static_assert(sizeof(BendyWaveRecord) == 44, "a bendy wave record is 11 words");

// The parameters of "bendyhelper": the records and their count.
struct BendyHelperParams {
  console::Ptr32<const BendyWaveRecord> records;
  int32_t count = 0;
};

// "bendyhelper": copies its records into the generator's slots in order
// (the creature initialised last wins a slot) and takes its creature off the
// process list. It keeps no state and keeps the base type name.
class BendyHelperBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

}  // namespace vrk
