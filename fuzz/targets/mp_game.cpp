// The multiplayer record "mpgame": a symbol list and a tune-record body,
// read as tune data, then taken as the game's layout; a record that is
// taken has every name it holds read, and its map list built.
#include "app/MapList.h"
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"

VX_FUZZ_TARGET(mp_game) {
  CreateStreamManager();
  vrk::CreateTuneDataType();
  MapList::Create();
  {
    fuzz::BodyInput body(data, size);
    vrk::RefPtr<vrk::RefObject> held(vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol("mpgame")));
    MPGame::LoadGameData();
    if (const MPGameData* game = MPGame::GetGameData()) {
      for (const MPName& name : game->avatarClasses[0]) (void)MPGame::GetGameDataText(name);
      for (const MPName& name : game->loadoutTables) (void)MPGame::GetGameDataText(name);
      (void)MPGame::GetGameDataText(game->mapList);
      (void)MPGame::GetGameDataText(game->herfBarbClass);
      for (int32_t clan = 0; clan < 2; ++clan) (void)MPGame::GetPuppetClassName(clan);
      for (int32_t i = 0; i < game->projectileCount; ++i)
        (void)MPGame::GetGameDataText(game->projectiles.get()[i].record);
      if (const MPMapList* list = MPGame::GetMapList()) (void)list->GetCount();
    }
    MPGame::UnloadGameData();
  }
  MapList::Destroy();
  vrk::DestroyTuneDataType();
  DestroyStreamManager();
}
