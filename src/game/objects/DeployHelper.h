// The presentation and blocking of a deployed wall: team colours, the
// "deploy" animation, a blocking volume for travellers, deploy, deployed
// and destroyed sounds, effects and light flashes, and a spark effect that
// jumps across the object's face every 0.2 s while it stands.
//
// Deploy parameters (56 bytes; the first part of a deployable's record,
// names are EE addresses inside the record): colour items {pointer to int32
// item indices, count}, three spare words, spark effect, deploy sound,
// deployed loop sound, destroyed sound, deploy effect, destroyed effect,
// and three light-flash blocks (deploy, deployed, destroyed; null for none)
// of the squib's flash layout.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/Squib.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class SoundInst;
}  // namespace vrk

class CreatureBlockingVolume;

namespace game {

struct DeployParams {
  console::Ptr32<const int32_t> colourItems;  // 0 entries are skipped
  int32_t colourItemCount;
  uint32_t spare[3];
  console::Ptr32<const char> sparkEffect;
  console::Ptr32<const char> deploySound;
  console::Ptr32<const char> deployedSound;  // loop, from the end of the animation
  console::Ptr32<const char> destroyedSound;
  console::Ptr32<const char> deployEffect;
  console::Ptr32<const char> destroyedEffect;
  console::Ptr32<const SquibFlash> deployFlash;
  console::Ptr32<const SquibFlash> deployedFlash;
  console::Ptr32<const SquibFlash> destroyedFlash;
};
static_assert(sizeof(DeployParams) == 56);

// The parameters, or null (reported) when they, the colour list, a name or
// a flash block do not lie where the record reaches.
const DeployParams* CheckDeployParams(const void* record, const vrk::RecordExtent& extent, const char* reader);

// What the game's presentation does for a deployable: a colour slot of the
// creature takes its team's colour (team -1: neutral), and a light flash
// is started. Without them nothing is coloured or flashed.
struct DeployServices {
  void (*colourSlot)(vrk::Creature* creature, int32_t item, int32_t team) = nullptr;
  void (*flash)(const vrk::Vector3& position, const vrk::Vector3& orientation, const SquibFlash& block) = nullptr;
};
void SetDeployServices(const DeployServices* services);
const DeployServices* GetDeployServices();

class DeployHelper {
 public:
  static constexpr float kSparkInterval = 0.2f;
  // Kind of traveller the wall blocks.
  static constexpr uint32_t kBlockedKinds = 2;
  static constexpr uint32_t kClearedCategory = 0x4 | 0x8 | 0x20;
  static constexpr uint32_t kSetCategory = 0x10 | 0x80 | 0x80000;

  // Deploys at once: colours, animation, collision, blocking volume,
  // presentation and the spark effect.
  DeployHelper(const DeployParams& params, vrk::Creature* creature, int32_t team);
  // Releases the loop sound, deletes the spark effect and the volume.
  ~DeployHelper();
  DeployHelper(const DeployHelper&) = delete;
  DeployHelper& operator=(const DeployHelper&) = delete;

  void Update(float dt);
  // The wall died: loop and sparks stop, destroyed sound, effect and flash.
  void Destroyed();

  bool IsDeployed() const { return deployed_ != 0; }
  bool HasSpark() const { return spark_.Get<vrk::RefObject>() != nullptr; }
  const vrk::Vector3& GetSparkPointA() const { return sparkA_; }
  const vrk::Vector3& GetSparkPointB() const { return sparkB_; }
  // The spark's ends in the world after the last update.
  const vrk::Vector3& GetSparkStart() const { return sparkStart_; }
  const vrk::Vector3& GetSparkEnd() const { return sparkEnd_; }

 private:
  void TakeTeamColour(int32_t team);
  void SetDeployCollision();
  void Flash(const console::Ptr32<const SquibFlash>& block);
  void MoveSpark();

  vrk::Vector3 sparkA_{0.0f, 0.0f, 0.0f, 1.0f};
  vrk::Vector3 sparkB_{0.0f, 0.0f, 0.0f, 1.0f};
  const DeployParams& params_;
  vrk::Creature* creature_;
  CreatureBlockingVolume* volume_ = nullptr;
  int32_t deployed_ = 0;
  vrk::WeakRef spark_;
  vrk::SoundInst* loopSound_ = nullptr;
  float sparkTimer_ = 0.0f;
  vrk::Vector3 sparkStart_;
  vrk::Vector3 sparkEnd_;
};

}  // namespace game
