#include "world/models/BendyWave.h"

#include <cmath>

#include "anim/ClipNoise.h"
#include "foundation/Random.h"
#include "render/device/RenderDevice.h"
#include "world/creatures/Creature.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSwing = 0.15f;

float BendySin(float x) { return kSwing * std::sin(kTwoPi * x); }
float BendyCos(float x) { return kSwing * std::cos(kTwoPi * x); }

}  // namespace

void BendyWaveKind0(const BendyWave& wave, const BendyWaves& waves, Vector3* out) {
  const float t = waves.GetClockB() * 960.0f * wave.p2;
  const float a = wave.p1;
  const float u = (t + 4000.0f) * (1.0f / 8500.0f);
  const float v = (t + 3000.0f) * (1.0f / 6500.0f);
  const float w = (t - 10.0f) * (1.0f / 7000.0f);
  const float z = (t + 4000.0f) * (1.0f / 7200.0f);
  out[0] = Vector3(5.0f * a * BendySin(t * 0.0002f), 50.0f * a * BendyCos(t * 0.0002f), 0.0f);
  out[1] = Vector3(0.0f, 0.0f, 100.0f * a * BendyCos((t + 2000.0f) * (1.0f / 5500.0f)));
  out[2] = Vector3(0.0f, 100.0f * a * BendySin((t + 5.0f) * (1.0f / 8000.0f)), 0.0f);
  out[3] = Vector3(0.0f, -100.0f * a * BendyCos(u), 100.0f * a * BendyCos(u));
  out[4] = Vector3(100.0f * a * BendyCos(t * (1.0f / 6000.0f)), 0.0f, 0.0f);
  out[5] = Vector3(-100.0f * a * BendySin(v), 0.0f, 100.0f * a * BendySin(v));
  out[6] = Vector3(-100.0f * a * BendyCos(w), 100.0f * a * BendyCos(w), 0.0f);
  out[7] = Vector3(100.0f * a * BendySin(z), -100.0f * a * BendySin(z), -100.0f * a * BendySin(z));
}

void BendyWaveKind1(const BendyWave& wave, const BendyWaves& waves, Vector3* out) {
  for (int j = 0; j < BendyWaves::kVectorsPerSlot; ++j) {
    const float time = waves.GetClockA() + static_cast<float>(j) * wave.p6;
    const float w = NoiseGenerator::ComponentValue(wave.p1, wave.p5, wave.p3, wave.p4, wave.p2, time);
    out[j] = Vector3(wave.direction.x * w, wave.direction.y * w, wave.direction.z * w);
  }
}

void BendyWaves::Create() {
  if (BendyWaves* waves = Singleton<BendyWaves>::Create()) waves->Reset();
}

void BendyWaves::Reset() {
  clockA_ = 0.0f;
  clockB_ = 0.0f;
  for (BendyWave& slot : slots_) slot = BendyWave();
  slots_[0].function = &BendyWaveKind0;
  for (int i = 0; i < kSlots * kVectorsPerSlot; ++i) WriteBendVector(i, Vector3(0.0f, 0.0f, 0.0f));
}

void BendyWaves::Tick(float dt) {
  if (!(dt > 0.0f)) return;
  const uint32_t r = GetRandom().Next();
  clockA_ += dt;
  clockB_ += dt + (static_cast<float>(r) * 2.3283064e-10f * 0.00625f - 0.003125f);
  for (int i = 0; i < kSlots; ++i) {
    const BendyWave& wave = slots_[i];
    if (wave.function == nullptr) continue;
    Vector3 vectors[kVectorsPerSlot];
    wave.function(wave, *this, vectors);
    for (int j = 0; j < kVectorsPerSlot; ++j) WriteBendVector(i * kVectorsPerSlot + j, vectors[j]);
  }
}

// The generator keeps what it wrote; a device that is not there yet (early
// start-up) takes nothing.
void BendyWaves::WriteBendVector(int i, const Vector3& v) {
  table_[i] = v;
  if (PS2RenderDevice* device = GetRenderDevice()) device->SetDisplacementVector(i, v);
}

void BendyWaves::SetWave(int32_t slot, const BendyWave& wave) {
  if (slot < 0 || slot >= kSlots) return;
  slots_[slot] = wave;
}

void BendyHelperBehavior::Initialise(const void* parameters) {
  const auto* params = static_cast<const BendyHelperParams*>(parameters);
  BendyWaves* waves = BendyWaves::Get();
  if (params != nullptr && waves != nullptr && params->count > 0) {
    const BendyWaveRecord* records = CheckedRecords(params->records, params->count, GetParametersExtent(), "bendyhelper", "wave records");
    for (int32_t i = 0; records != nullptr && i < params->count; ++i) {
      const BendyWaveRecord& r = records[i];
      BendyWave wave;
      wave.function = r.kind == 0 ? &BendyWaveKind0 : r.kind == 1 ? &BendyWaveKind1 : nullptr;
      wave.p1 = r.p[0];
      wave.p2 = r.p[1];
      wave.p3 = r.p[2];
      wave.p4 = r.p[3];
      wave.p5 = r.p[4];
      wave.p6 = r.p[5];
      wave.direction = Vector3(r.direction[0], r.direction[1], r.direction[2]);
      waves->SetWave(r.slot, wave);
    }
  }
  static const Symbol processHook("process_msg");
  if (Creature* owner = GetOwner()) owner->DisableMessageHook(processHook);
}

}  // namespace vrk
