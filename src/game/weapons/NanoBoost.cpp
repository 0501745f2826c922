#include "game/weapons/NanoBoost.h"

#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerTune.h"

namespace game {

namespace T = PlayerTuneOffset;

namespace {

void ShowNotice(const PlayerTune& tune, const char* id) {
  PlayerHUDLink* hud = GetPlayerHUDLink();
  if (hud == nullptr) return;
  const vrk::Vector4 colour(tune.F(T::kNanoboostColour), tune.F(T::kNanoboostColour + 4),
                            tune.F(T::kNanoboostColour + 8), tune.F(T::kNanoboostColour + 12));
  hud->ShowMessageInColour(vrk::Symbol(id), colour);
}

}  // namespace

bool ApplyNanoboost(AmmoEntry* entry, vrk::Creature*, PlayerData& pd, const PlayerTune* tune) {
  if (pd.seated || tune == nullptr || !tune->IsValid()) return false;
  const bool started = pd.nanoboostTime == 0.0f;
  if (started) {
    pd.nanoboostTime = tune->F(T::kNanoboostTime);
    pd.nanoboostDamageScale = tune->F(T::kNanoboostDamageScale);
    pd.biomodCostFactor = tune->F(T::kNanoboostBiomodCost);
    // A tune without a duration gives the restore but no lasting scales.
    if (!(pd.nanoboostTime > 0.0f)) ResetNanoboost(pd);
    pd.health = pd.GetMaxHealth();
    for (const char* id : {"fully_operational", "damage_reduced", "bioenergy_use_reduced"}) ShowNotice(*tune, id);
  }
  if (entry != nullptr) entry->current -= 1;
  return started;
}

void UpdateNanoboost(PlayerBehavior& player) {
  PlayerData& pd = player.Data();
  if (!(pd.nanoboostTime > 0.0f)) return;
  pd.nanoboostTime -= pd.frameTime;
  if (pd.nanoboostTime > 0.0f) return;
  ShowNotice(player.Tune(), "return_normal");
  ResetNanoboost(pd);
}

void ResetNanoboost(PlayerBehavior& player) { ResetNanoboost(player.Data()); }

void ResetNanoboost(PlayerData& pd) {
  pd.nanoboostTime = 0.0f;
  pd.nanoboostDamageScale = 1.0f;
  pd.biomodCostFactor = 1.0f;
}

}  // namespace game
