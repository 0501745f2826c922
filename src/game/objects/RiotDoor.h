// The riot door ("riotdoor"): a team door of the multiplayer maps, an
// energy barrier between two door panels. Its own team passes while the
// other team is blocked until the door opens. The barrier is tinted in the
// team's colour and fades out when the door opens and back in when it
// closes; the open flag of the session's door object drives every
// station's door. Without a network game the door stays closed and blocks
// everyone.
#pragma once
#include <cstdint>
#include <memory>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/TimedRamp.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class SoundInst;
}

namespace game {

// The class's tune record (64 bytes).
struct RiotDoorParams {
  console::Ptr32<const int32_t> teamItems;  // colour slots tinted in the team colour
  int32_t teamItemCount;
  console::Ptr32<const int32_t> fadeItems;  // colour slots that fade with the barrier
  int32_t fadeItemCount;
  float openTime;
  console::Ptr32<const char> openStart;
  console::Ptr32<const char> openHold;
  console::Ptr32<const char> openEnd;
  float closeTime;
  console::Ptr32<const char> closeStart;
  console::Ptr32<const char> closeHold;
  console::Ptr32<const char> closeEnd;
  console::Ptr32<const char> promptClosed;  // use-prompt text ids
  console::Ptr32<const char> promptOpen;
  console::Ptr32<const char> panelClass;  // null: no panels
  float hackTime;                         // answered while the door bars the local team
};
static_assert(sizeof(RiotDoorParams) == 64);

// The record at p when it, its slot lists and its names lie in the extent;
// null (reported) otherwise.
const RiotDoorParams* CheckRiotDoorParams(const void* p, const vrk::RecordExtent& extent);

class RiotDoor : public vrk::Behavior {
 public:
  enum State : int32_t { kUnset = 0, kClosed = 1, kOpening = 2, kOpen = 3, kClosing = 4 };
  enum Collision : int32_t { kNone = 0, kOff = 1, kFriendly = 2, kHostile = 3 };
  // The first collision word of a closed door for its own team and for
  // everyone else.
  static constexpr uint32_t kFriendlyCategory = 0x180020;
  static constexpr uint32_t kHostileCategory = 0x180460;

  ~RiotDoor() override;
  vrk::String GetTypeName() const override;  // "riotdoor"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  void SetOpen(bool open);
  void SetCollision(bool open, bool friendly);

  State GetState() const { return state_; }
  Collision GetCollisionMode() const { return collision_; }
  int32_t GetTeam() const { return team_; }
  uint16_t GetDoorId() const { return doorId_; }
  vrk::Creature* GetPanel(int i) const;
  const vrk::TimedRamp* GetRamp() const { return ramp_.get(); }

 private:
  void MakePanels();
  void Sync();
  void Update(float dt);
  void EndFade();
  void Apply(int32_t mode, const vrk::Vector4& colour);
  void Play(const console::Ptr32<const char>& name);
  bool UsePrompt(const vrk::CreatureMessage& message) const;
  bool BarsLocalTeam() const;
  vrk::Vector4 ClosedColour() const;

  const RiotDoorParams* params_ = nullptr;
  uint16_t doorId_ = 0;
  int32_t team_ = 0;
  State state_ = kUnset;
  Collision collision_ = kNone;
  vrk::WeakRef panels_[2];
  std::unique_ptr<vrk::TimedRamp> ramp_;
  vrk::SoundInst* hold_ = nullptr;
};

vrk::Behavior* RiotDoorFactory(vrk::Creature* owner);

}  // namespace game
