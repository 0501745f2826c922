// The rail laser's beam as it is shown: a beam effect drawn from a node of
// the firing model to the end of the shot, with a phase that runs along it.
// The rail laser shows it on the first-person model; a puppet shows a
// remote player's beam with the same object.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/core/WeaponRecord.h"

namespace vrk {
class Creature;
class EffectInstance;
}  // namespace vrk

namespace game {

// The beam part that may follow the rail record's three floats (record
// 432): at +12 the phase speed, at +16 the name of the beam effect type.
// A record without it (or whose word at +16 names no text in the list)
// draws its beam without an effect.
namespace RailBeamOffset {
inline constexpr uint32_t kPhaseSpeed = 12;
inline constexpr uint32_t kEffect = 16;
}  // namespace RailBeamOffset

// One drawn beam between two points. The phase runs on by the phase speed
// times a rate drawn once in [0.9, 1.1) and keeps only its fraction.
class BeamSegment {
 public:
  // Starts the effect type (none when unknown or null) between the points.
  BeamSegment(float phaseSpeed, const char* effectType, const vrk::Vector3& start, const vrk::Vector3& end);
  // The beam ends at once.
  ~BeamSegment();
  BeamSegment(const BeamSegment&) = delete;
  BeamSegment& operator=(const BeamSegment&) = delete;

  void SetPoints(const vrk::Vector3& start, const vrk::Vector3& end);
  void SetIntensity(float value) { intensity_ = value; }
  void Advance(float dt);

  float GetPhase() const { return phase_; }
  float GetRate() const { return rate_; }
  float GetIntensity() const { return intensity_; }
  const vrk::Vector3& GetStart() const { return start_; }
  const vrk::Vector3& GetEnd() const { return end_; }
  vrk::EffectInstance* GetEffect() const;

 private:
  void Place();

  float phaseSpeed_;
  vrk::WeakRef effect_;
  vrk::Vector3 start_;
  vrk::Vector3 end_;
  float phase_ = 0.0f;
  float scale_ = 1.0f;
  float rate_ = 1.0f;
  float intensity_ = 1.0f;
};

class RailBeamEffect {
 public:
  enum State : int32_t { kStopped = 1, kRunning = 2 };

  RailBeamEffect() = default;
  ~RailBeamEffect() { Stop(); }
  RailBeamEffect(const RailBeamEffect&) = delete;
  RailBeamEffect& operator=(const RailBeamEffect&) = delete;

  // A new beam from the source's node to the end point (the old one goes);
  // rail is the weapon's rail record. Nothing without a rail record or a
  // source.
  void Fire(const WeaponRecordView& rail, vrk::Creature* source, int32_t node, const vrk::Vector3& end);
  void Stop();
  // The beam's start follows the source's node; the phase runs on by dt.
  void Update(float dt);

  int32_t GetState() const { return state_; }
  const BeamSegment* GetSegment() const { return segment_; }

 private:
  int32_t state_ = kStopped;
  BeamSegment* segment_ = nullptr;
  vrk::WeakRef source_;
  int32_t node_ = 0;
};

}  // namespace game
