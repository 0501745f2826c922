#include "game/core/GameFrame.h"

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace {

constexpr int kMaxHits = 64;
FrameHit s_hits[kMaxHits];
int s_hitCount = 0;
uint32_t s_gameFrames = 0;

class LoadoutModelTable : public vrk::Singleton<LoadoutModelTable> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};

}  // namespace

bool RecordHit(uint32_t target, float damage) {
  if (s_hitCount >= kMaxHits) return false;
  s_hits[s_hitCount++] = {target, damage};
  return true;
}

void ClearHitTable() { s_hitCount = 0; }

int EvaluateHitTable() { return s_hitCount; }
int GetHitCount() { return s_hitCount; }

void GameEndOfFrame() { ++s_gameFrames; }
uint32_t GetGameFrameCount() { return s_gameFrames; }

void CreateLoadoutModelTable() { LoadoutModelTable::Create(); }
void DestroyLoadoutModelTable() { LoadoutModelTable::Destroy(); }
bool HasLoadoutModelTable() { return LoadoutModelTable::Get() != nullptr; }
// Loadout models draw once their models exist.
void DrawLoadoutModels(PS2RenderDevice*) {}

namespace {
PlayerViewPass s_playerViewPass = nullptr;
}  // namespace

void SetPlayerViewPass(PlayerViewPass pass) { s_playerViewPass = pass; }
PlayerViewPass GetPlayerViewPass() { return s_playerViewPass; }
void DrawPlayerView(PS2RenderDevice* device) {
  if (s_playerViewPass != nullptr) s_playerViewPass(device);
}
