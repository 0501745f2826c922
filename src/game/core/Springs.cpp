#include "game/core/Springs.h"

#include <cmath>
#include <cstring>

#include "platform/TuneData.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

// The single-precision float just below 120: a frame of exactly 1/60 s
// takes two sub-steps, not three.
constexpr float kStepRate = 119.99999f;
// Longer frames are not springs' business: they would only mean more steps.
constexpr float kMaxTime = 60.0f;

float LengthSquared(const vrk::Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void ScaleTo(vrk::Vector3& v, float length) {
  const float scale = length / std::sqrt(LengthSquared(v));
  v = vrk::Vector3(v.x * scale, v.y * scale, v.z * scale);
}

float ReadFloatAt(const uint8_t* p) {
  uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

void StepSpring(SpringOffsetState& state, const vrk::Vector3& force, const SpringParams& params, float h) {
  vrk::Vector3& x = state.offset;
  vrk::Vector3& v = state.velocity;
  const vrk::Vector3 a(force.x - params.stiffness * x.x - params.damping * v.x,
                       force.y - params.stiffness * x.y - params.damping * v.y,
                       force.z - params.stiffness * x.z - params.damping * v.z);
  v = vrk::Vector3(v.x + a.x * h, v.y + a.y * h, v.z + a.z * h);
  if (params.maxSpeed > 0.0f && LengthSquared(v) > params.maxSpeed * params.maxSpeed) ScaleTo(v, params.maxSpeed);
  x = vrk::Vector3(x.x + v.x * h, x.y + v.y * h, x.z + v.z * h);
  if (params.maxOffset != 0.0f && LengthSquared(x) > params.maxOffset * params.maxOffset) {
    ScaleTo(x, std::fabs(params.maxOffset));
    v = vrk::Vector3(0.0f, 0.0f, 0.0f);
  }
}

int32_t SpringStepCount(float dt) {
  if (!(dt > 0.0f) || !(dt <= kMaxTime)) return 1;
  // The product is taken exactly (in double) and then truncated: rounded to
  // a float, 1/60 x 119.99999 becomes 2.0 and the frame would take three
  // steps instead of two.
  return static_cast<int32_t>(static_cast<double>(dt) * static_cast<double>(kStepRate)) + 1;
}

void IntegrateSpring(SpringOffsetState& state, const vrk::Vector3& force, const SpringParams& params, float dt) {
  const int32_t n = SpringStepCount(dt);
  const float h = (dt > 0.0f && dt <= kMaxTime) ? dt / static_cast<float>(n) : 0.0f;
  for (int32_t i = 0; i < n; ++i) StepSpring(state, force, params, h);
}

bool ReadMotionKeyTable(const vrk::TuneData& record, uint32_t offset, MotionKeyTable& out) {
  const uint8_t* data = record.GetData();
  if (data == nullptr || offset > record.GetSize() || record.GetSize() - offset < MotionKeyTable::kSize) return false;
  const uint8_t* p = data + offset;
  for (MotionKeyTable::Key& key : out.keys) {
    std::memcpy(&key.word, p, 4);
    key.x = ReadFloatAt(p + 4);
    key.y = ReadFloatAt(p + 8);
    key.z = ReadFloatAt(p + 12);
    p += 16;
  }
  return true;
}

void SetCreatureMotionKeys(vrk::Creature* creature, const MotionKeyTable& table) {
  if (creature == nullptr) return;
  auto* params = new vrk::MotionParams();  // no keys, 0.5 and 4.0
  for (const MotionKeyTable::Key& key : table.keys) {
    vrk::MotionParams::SensePoint point;
    point.node = key.word;
    point.offset = vrk::Vector3(key.x, key.y, key.z);
    params->points.Add(point);
  }
  creature->SetMotionParams(params);
}

}  // namespace game
