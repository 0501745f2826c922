#include "tools/MPGameWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

TuneRecord MPGameRecord(const MPGameSource& source) {
  TuneBlockBuilder block;
  block.Reserve(kMPGameSize);
  for (uint32_t i = 0; i < 3; ++i) {
    block.PutI32(i * 8, source.onlineRates[i][0]);
    block.PutI32(i * 8 + 4, source.onlineRates[i][1]);
    block.PutI32(24 + i * 8, source.lanRates[i][0]);
    block.PutI32(24 + i * 8 + 4, source.lanRates[i][1]);
  }
  block.PutName(52, source.mapList);
  block.PutName(56, source.mapListClosedBeta);
  block.PutName(60, source.mapListPressDemo);
  block.PutName(64, source.puppetClasses[0]);
  block.PutName(68, source.puppetClasses[1]);
  block.PutName(72, source.spectatorCameraClass);
  block.PutF32(76, source.spectatorSwitchSeconds);
  for (uint32_t i = 0; i < 4; ++i) block.PutF32(80 + i * 4, source.talk[i]);
  for (uint32_t t = 0; t < 4; ++t)
    for (uint32_t c = 0; c < 4; ++c) {
      block.PutF32(104 + t * 16 + c * 4, source.tints[t][c]);
      block.PutF32(168 + t * 16 + c * 4, source.tints[t][c]);
    }
  for (uint32_t clan = 0; clan < 2; ++clan)
    for (uint32_t type = 0; type < 6; ++type) block.PutName(232 + clan * 24 + type * 4, source.avatarClasses[clan][type]);
  for (uint32_t clan = 0; clan < 3; ++clan) block.PutName(280 + clan * 4, source.clanNames[clan]);
  block.PutI32(292, source.flagWeight);
  block.PutName(296, source.flagClass);
  block.PutF32(300, source.flagReturnSeconds);
  block.PutI32(304, source.hunterTokenValue);
  block.PutName(308, source.hunterTokenClass);
  block.PutF32(312, source.hunterTokenReturnSeconds);
  block.PutI32(316, source.bombWeight);
  block.PutName(320, source.bombClass);
  block.PutF32(324, source.bombDisarmSeconds);
  block.PutF32(328, source.bombDisarmSecondsHot);
  block.PutF32(332, source.bombFuseSeconds);
  block.PutI32(336, source.bombHotCountdown);
  block.PutF32(340, source.bombExplodedReturnSeconds);
  block.PutF32(344, source.bombDroppedReturnSeconds);
  static constexpr uint32_t kTypeOfSlot[6] = {4, 5, 0, 1, 2, 3};
  for (uint32_t slot = 0; slot < 6; ++slot) block.PutName(360 + slot * 4, source.loadoutTables[kTypeOfSlot[slot]]);
  block.PutName(384, source.commonLoadout);
  block.PutName(396, source.droneClass);
  block.PutName(400, source.riotWallClass);
  block.PutName(404, source.mineClass);
  block.PutName(408, source.herfBarbClass);
  block.PutF32(412, source.freeSpawnClearance);
  block.PutF32(416, source.teamSpawnSurvey);
  block.PutF32(420, source.teamMateWeight);
  block.PutF32(424, source.opponentWeight);
  block.PutF32(428, source.lowestSpawnWeight);
  if (!source.projectiles.empty()) {
    const uint32_t table = block.Reserve(static_cast<uint32_t>(source.projectiles.size()) * 8);
    for (size_t i = 0; i < source.projectiles.size(); ++i) {
      block.PutI32(table + static_cast<uint32_t>(i) * 8, source.projectiles[i].first);
      block.PutName(table + static_cast<uint32_t>(i) * 8 + 4, source.projectiles[i].second);
    }
    block.PutPointer(388, table);
    block.PutI32(392, static_cast<int32_t>(source.projectiles.size()));
  }
  return block.Record();
}

ChunkFileResource MPGameResource(const MPGameSource& source) {
  return TuneRecordResource("tunedata", "mpgame", MPGameRecord(source));
}

}  // namespace tools
