// Checking a stranger. "investigate_enemy" runs when the creature catches
// sight of a creature it has not recognised: it draws its weapon, watches
// the stranger and walks towards it. A stranger that comes near in sight
// is recognised (a bark and a pause) and reported to the creature's script
// (event 10, 19 or 21 by the creature's sighting reaction mode); it is
// reported at once when the creature is alert or the stranger moves off in
// sight; one lost from sight is given up (the weapon put away, a "_clear"
// bark) without a report.
//
// The recognition tune is the section at 0xAC8 of the class's tune; the
// approach distance and the watching times are the investigation tune's.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

namespace RecognitionTune {
inline constexpr uint32_t kSection = 0xAC8;
inline constexpr uint32_t kRange = 0x00;
inline constexpr uint32_t kEscalation = 0x04;
inline constexpr uint32_t kNearRelaxed = 0x08;
inline constexpr uint32_t kLaterRelaxed = 0x0C;
inline constexpr uint32_t kNearAlert = 0x10;
inline constexpr uint32_t kLaterAlert = 0x14;
}  // namespace RecognitionTune

struct InvestigateEnemyParams {
  AICore* core = nullptr;
  vrk::Creature* stranger = nullptr;
  vrk::String bark;
  float waitOverride = 0.0f;  // above 0: replaces the random watching time
};

class InvestigateEnemy : public AIBehavior {
 public:
  enum State : int32_t {
    kDrawing = 0,
    kWatching = 1,
    kApproaching = 2,
    kFacing = 3,
    kPausing = 4,
    kGivingUp = 5,
    kRecognising = 6,
    kReporting = 7,
  };
  static constexpr int32_t kWatchKind = 27;

  vrk::String GetTypeName() const override;  // "investigate_enemy"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  int32_t GetState() const { return state_; }
  // The event code it reported (0: none).
  int32_t GetReported() const { return reported_; }
  static int32_t ReportedBy(const vrk::Behavior* behaviour);

 private:
  float Tune(uint32_t at) const;
  float Recognition(uint32_t at) const;
  bool Alert() const;
  bool Sees(vrk::Creature* stranger) const;
  void Stand();
  void Recognise();
  void CheckRecognition(vrk::Creature* stranger);
  void GiveUp();
  void Escalate(vrk::Creature* stranger);
  void BarkWith(const char* suffix);
  void Step(float dt);

  vrk::Vector3 firstPosition_;
  vrk::WeakRef stranger_;
  int32_t state_ = kDrawing;
  float timer_ = 0.0f;
  vrk::String bark_;
  float watchingTime_ = 0.0f;
  float recognitionTime_ = 0.0f;
  uint8_t weaponDrawn_ = 0;
  int32_t reported_ = 0;
};

vrk::Behavior* InvestigateEnemyFactory(vrk::Creature* owner);

}  // namespace sp
