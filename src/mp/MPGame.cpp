#include "mp/MPGame.h"

namespace {

bool s_spawnSetUp = false;

}  // namespace

void InitSpawnSetUp() { s_spawnSetUp = true; }
void ShutdownSpawnSetUp() { s_spawnSetUp = false; }
bool IsSpawnSetUp() { return s_spawnSetUp; }
