#include "mp/objects/GameObjectSweeps.h"

namespace sweeps {

void RefreshAllDuplicaDataSets() {
  RefreshDuplicaDataSets<DOSession>();
  RefreshDuplicaDataSets<DOAssaultBase>();
  RefreshDuplicaDataSets<DOAssaultPoints>();
  RefreshDuplicaDataSets<DOFlag>();
  RefreshDuplicaDataSets<DOHunterToken>();
  RefreshDuplicaDataSets<DOBomb>();
  RefreshDuplicaDataSets<DOPersona>();
  RefreshDuplicaDataSets<DOPlayer>();
  RefreshDuplicaDataSets<DOProjectile>();
  RefreshDuplicaDataSets<DOAttackDrones>();
  RefreshDuplicaDataSets<DORiotWall>();
  RefreshDuplicaDataSets<DOMine>();
  RefreshDuplicaDataSets<DOHerfBarb>();
  RefreshDuplicaDataSets<DOVehicle>();
  // With the driver, tank, turret and walker seats.
  RefreshDuplicaDataSets<DOVehicleSeat>();
  RefreshDuplicaDataSets<DODoor>();
}

void UpdateAllMasterDataSets() {
  UpdateMasterDataSets<DOSession>();
  UpdateMasterDataSets<DOAssaultBase>();
  UpdateMasterDataSets<DOAssaultPoints>();
  UpdateMasterDataSets<DOFlag>();
  UpdateMasterDataSets<DOHunterToken>();
  UpdateMasterDataSets<DOBomb>();
  UpdateMasterDataSets<DOPersona>();
  UpdateMasterDataSets<DOPlayer>();
  UpdateMasterDataSets<DOProjectile>();
  UpdateMasterDataSets<DOAttackDrones>();
  UpdateMasterDataSets<DORiotWall>();
  UpdateMasterDataSets<DOMine>();
  UpdateMasterDataSets<DOHerfBarb>();
  UpdateMasterDataSets<DOVehicle>();
  // With the driver, tank, turret and walker seats.
  UpdateMasterDataSets<DOVehicleSeat>();
  UpdateMasterDataSets<DODoor>();
}

void CreateAllDuplicaGameObjects() {
  CreateDuplicaGameObjects<DOPlayer, IGOPlayer>();
  CreateDuplicaGameObjects<DOProjectile, IGOProjectile>();
  CreateDuplicaGameObjects<DOAttackDrones, IGOAttackDrones>();
  CreateDuplicaGameObjects<DORiotWall, IGORiotWall>();
  CreateDuplicaGameObjects<DOMine, IGOMine>();
  CreateDuplicaGameObjects<DOHerfBarb, IGOHerfBarb>();
  DropDepartedDuplicaObjects<IGOPlayer>();
  DropDepartedDuplicaObjects<IGOProjectile>();
  DropDepartedDuplicaObjects<IGOAttackDrones>();
  DropDepartedDuplicaObjects<IGORiotWall>();
  DropDepartedDuplicaObjects<IGOMine>();
  DropDepartedDuplicaObjects<IGOHerfBarb>();
  CreateMissingGameObjects<DODoor, IGODoor>();
  CreateMissingGameObjects<DOFlag, IGOFlag>();
  CreateMissingGameObjects<DOHunterToken, IGOHunterToken>();
  CreateMissingGameObjects<DOBomb, IGOBomb>();
  CreateMissingGameObjects<DOAssaultBase, IGOAssaultBase>();
}

void UpdateAllGameObjects(float dt) {
  UpdateGameObjects<IGOFlag>(dt);
  UpdateGameObjects<IGOHunterToken>(dt);
  UpdateGameObjects<IGOBomb>(dt);
  UpdateGameObjects<IGOAssaultBase>(dt);
  UpdateGameObjects<IGOPlayer>(dt);
  UpdateGameObjects<IGOProjectile>(dt);
  UpdateGameObjects<IGOAttackDrones>(dt);
  UpdateGameObjects<IGORiotWall>(dt);
  UpdateGameObjects<IGOMine>(dt);
  UpdateGameObjects<IGOHerfBarb>(dt);
  UpdateGameObjects<IGOVehicle>(dt);
  UpdateGameObjects<IGODoor>(dt);
}

void ReleaseAfterMap() {
  ReleaseGameObjectAvatars<IGOFlag>();
  ReleaseGameObjectAvatars<IGOHunterToken>();
  ReleaseGameObjectAvatars<IGOBomb>();
  ReleaseGameObjectAvatars<IGOAssaultBase>();
  DestroyGameObjects<IGOPlayer>();
  DestroyGameObjects<IGOProjectile>();
  DestroyGameObjects<IGOAttackDrones>();
  DestroyGameObjects<IGORiotWall>();
  DestroyGameObjects<IGOMine>();
  DestroyGameObjects<IGOHerfBarb>();
  DestroyGameObjects<IGOVehicle>();
  DestroyGameObjects<IGODoor>();
}

Kit::DOHandle FindHandleOfAvatar(const vrk::Creature* creature) {
  if (creature == nullptr) return Kit::DOHandle();
  Kit::DOHandle h = FindHandleByAvatar<IGOPlayer>(creature);
  if (h.IsNull()) h = FindHandleByAvatar<IGOVehicle>(creature);
  if (h.IsNull()) h = FindHandleByAvatar<IGOAssaultBase>(creature);
  return h;
}

}  // namespace sweeps
