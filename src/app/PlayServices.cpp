#include "app/PlayServices.h"

#include "app/AttachmentSpawn.h"
#include "app/ProgramParts.h"
#include "app/PowerOffHandler.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/CommandLine.h"
#include "foundation/Symbol.h"
#include "game/core/GameSounds.h"
#include "game/objects/RandomSpawn.h"
#include "game/objects/Rubble.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanRegion.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerStates.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureProcess.h"

namespace {

void StopEverySound() {
  if (vrk::SoundManager* sounds = vrk::GetSoundManager()) sounds->StopAll(true);
}

int32_t SessionCarriedFlag() {
  const game::NetSession* session = game::GetNetSession();
  return session != nullptr ? session->CarriedFlagTeam() : -1;
}

// The running cinematic stops with the scene it plays in.
void StopSceneCinematics() {
  if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->StopAll();
}

void SpawnAround(const char* className, vrk::Creature* around, int32_t, int32_t, int32_t skipTest) {
  if (className != nullptr && className[0] != '\0') SpawnCreatureNear(vrk::Symbol(className), around, skipTest != 0);
}

// The end of a life: the program brings the player back.
void AskForRespawn() {
  if (program::MapState* map = program::Installed().mapState) map->RequestRespawn();
}

bool OptionSet(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol(name), 0) != 0;
}

}  // namespace

void InstallPlayHooks() {
  SetPowerOffSoundStop(&StopEverySound);
  SetCarriedFlagQuery(&SessionCarriedFlag);
  vrk::SetSceneResetSteps({&ResetScenePlanners, &StopSceneCinematics});
  game::SetRandomSpawner(&SpawnAround);
  game::SetPlayerLifeEndedHook(&AskForRespawn);
}

void StartPlayServices() {
  // Every start searches from the first stamp: runs repeat exactly.
  SetSearchStamp(1);
  game::Rubble::SetDisabled(OptionSet("norubble"));
}

void StopPlayServices() { game::Rubble::SetDisabled(false); }
