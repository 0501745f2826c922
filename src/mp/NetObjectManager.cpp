#include "mp/NetObjectManager.h"

namespace {

uint32_t s_frames = 0;
uint32_t s_endedFrames = 0;
float s_duplicaTime = 0.0f;

}  // namespace

void NetObjectManager::Update() { ++s_frames; }
void NetObjectManager::RefreshDuplicas(float dt) { s_duplicaTime += dt; }
void NetObjectManager::EndOfFrame() { ++s_endedFrames; }
uint32_t NetObjectManager::GetFrameCount() { return s_frames; }
float NetObjectManager::GetDuplicaTime() { return s_duplicaTime; }
