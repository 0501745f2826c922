// Damped springs and creature motion keys, shared by game objects: the
// spring gives view and weapon motion a springy lag; the motion keys turn a
// four-entry table of tune data into a creature's motion record.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
class TuneData;
}  // namespace vrk

namespace game {

// A spring's displacement and velocity (x, y and z used).
struct SpringOffsetState {
  vrk::Vector3 offset;
  vrk::Vector3 velocity;
};

// Four floats in tune data, in this order.
struct SpringParams {
  float stiffness = 0.0f;
  float damping = 0.0f;
  float maxOffset = 0.0f;  // 0: no limit
  float maxSpeed = 0.0f;   // applied only above 0
};

// One semi-implicit Euler step of h seconds.
void StepSpring(SpringOffsetState& state, const vrk::Vector3& force, const SpringParams& params, float h);
// dt in equal sub-steps of at most 1/120 s (a frame of 1/60 s is two). A
// dt that is negative, not a number or beyond a minute is taken as 0 (one
// step of no length), so the count of sub-steps stays bounded.
void IntegrateSpring(SpringOffsetState& state, const vrk::Vector3& force, const SpringParams& params, float dt);
// The number of sub-steps IntegrateSpring takes for dt.
int32_t SpringStepCount(float dt);

// A motion-key table in tune data: 64 bytes, four entries of a 32-bit word
// and three floats.
struct MotionKeyTable {
  static constexpr uint32_t kSize = 64;
  static constexpr int kKeyCount = 4;
  struct Key {
    int32_t word = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
  };
  Key keys[kKeyCount];
};
// The table at offset inside the record; false (nothing read) when the
// record does not hold 64 bytes there.
bool ReadMotionKeyTable(const vrk::TuneData& record, uint32_t offset, MotionKeyTable& out);
// Replaces the creature's motion record by one with the table's four keys,
// in table order, and the record's defaults 0.5 and 4.0.
void SetCreatureMotionKeys(vrk::Creature* creature, const MotionKeyTable& table);

}  // namespace game
