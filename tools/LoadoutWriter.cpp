#include "tools/LoadoutWriter.h"

namespace tools {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> LoadoutBody(const LoadoutDefinition& loadout) {
  std::vector<uint8_t> body(88, 0);
  for (size_t i = 0; i < loadout.biomods.size(); ++i) {
    body[2 * i] = loadout.biomods[i][0];
    body[2 * i + 1] = loadout.biomods[i][1];
  }
  for (size_t i = 0; i < loadout.weapons.size(); ++i) {
    body[10 + 2 * i] = loadout.weapons[i][0];
    body[11 + 2 * i] = loadout.weapons[i][1];
  }
  for (size_t i = 0; i < loadout.ammo.size(); ++i) PutU32(body, 32 + 4 * i, static_cast<uint32_t>(loadout.ammo[i]));
  for (size_t i = 0; i < 2; ++i) PutU32(body, 80 + 4 * i, loadout.minUpgradeLevels[i]);
  return body;
}

ChunkFileResource LoadoutResource(const std::string& name, const LoadoutDefinition& loadout) {
  ChunkFileResource r;
  r.tag = "loadout";
  r.name = name;
  r.body = LoadoutBody(loadout);
  return r;
}

}  // namespace tools
